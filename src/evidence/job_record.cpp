#include "evidence/job_record.h"

namespace veskar::evidence {

void AppendRun(std::vector<ByteRun>& runs, ByteRun run) {
  if (run.length == 0) return;
  if (!runs.empty()) {
    ByteRun& last = runs.back();
    if (last.fileOffset + last.length == run.fileOffset &&
        last.offset + last.length == run.offset) {
      last.length += run.length;
      return;
    }
  }
  runs.push_back(run);
}

std::string_view SourceName(FileSource source) {
  switch (source) {
    case FileSource::C:
      return "c";
    case FileSource::A:
      return "a";
    case FileSource::Seem:
      return "seem";
    case FileSource::Dump:
      return "dump";
    case FileSource::Log:
      return "log";
    case FileSource::Hs:
      return "hs";
    case FileSource::Version:
      return "version";
  }
  return "";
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
  for (const FileRecord& file : job.files) {
    summary.bytes += file.size;
    switch (file.source) {
      case FileSource::C:
        ++summary.c;
        break;
      case FileSource::A:
        ++summary.a;
        break;
      case FileSource::Seem:
        ++summary.seem;
        break;
      case FileSource::Dump:
        ++summary.dumps;
        break;
      case FileSource::Version:
        ++summary.versions;
        break;
      case FileSource::Log:
      case FileSource::Hs:
        break;
    }
  }
  return summary;
}

}  // namespace veskar::evidence
