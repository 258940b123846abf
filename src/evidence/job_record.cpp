/*
 * Merges byte runs as they are appended, maps the enums to their report strings, and counts what a
 * job left.
 */
#include "evidence/job_record.h"

namespace veskar::evidence {

void AppendRun(std::vector<ByteRun>& runs, ByteRun run) {
  if (run.length == 0) return;
  if (!runs.empty()) {
    ByteRun& last = runs.back();
    // Both offsets must continue: a 512-byte run at file 0 from input 1000 and one at file 512
    // from input 1512 merge to length 1024, while one at file 512 from input 4096 starts a new
    // run.
    if (last.fileOffset + last.length == run.fileOffset &&
        last.offset + last.length == run.offset) {
      last.length += run.length;
      return;
    }
  }
  runs.push_back(run);
}

std::string_view SourceName(FileSource source) {
  static constexpr std::string_view kNames[] = {"c", "a", "seem", "dump", "log", "hs", "version"};
  // Indexes by the enum's value, so this table must keep FileSource's order and length.
  return kNames[static_cast<std::size_t>(source)];
}

std::string_view KindName(InputKind kind) {
  return kind == InputKind::Hs ? "hs" : "image";
}

std::string_view StatusName(JobStatus status) {
  return status == JobStatus::Error ? "error" : "completed";
}

JobSummary Summarise(const JobRecord& job) {
  JobSummary summary;
  summary.files = job.files.size();
  summary.warnings = job.warnings.size();
  // The count of each source, in FileSource's order; logs and ".hs" files have none.
  std::uint64_t* const perSource[] = {&summary.c, &summary.a, &summary.seem,    &summary.dumps,
                                      nullptr,    nullptr,    &summary.versions};
  for (const FileRecord& file : job.files) {
    summary.bytes += file.size;
    // A null slot skips the per-source count; the file still counts in files and bytes.
    if (std::uint64_t* count = perSource[static_cast<std::size_t>(file.source)]) ++*count;
  }
  return summary;
}

}  // namespace veskar::evidence
