#include "evidence/json_report.h"

#include "evidence/text_escape.h"

// The document is written field by field rather than built with a JSON
// library: its order and layout are fixed, a large image gives hundreds of
// thousands of runs that a library would first hold as a tree of values, and
// strings go through the one escaping function the trace uses as well.

namespace veskar::evidence {
namespace {

std::string Quoted(std::string_view text) {
  return JsonStringReplacingInvalidUtf8(text);
}

// Appends `"name": ` for the next field of an object.
void Key(std::string& out, std::string_view name) {
  out += Quoted(name);
  out += ": ";
}

void Number(std::string& out, std::string_view name, std::uint64_t value) {
  Key(out, name);
  out += std::to_string(value);
}

void AppendRuns(std::string& out, const std::vector<ByteRun>& runs) {
  out += '[';
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) out += ", ";
    out += '{';
    Number(out, "file_offset", runs[i].fileOffset);
    out += ", ";
    Number(out, "offset", runs[i].offset);
    out += ", ";
    Number(out, "length", runs[i].length);
    out += '}';
  }
  out += ']';
}

void AppendFile(std::string& out, const FileRecord& file) {
  out += '{';
  Key(out, "path");
  out += Quoted(file.path);
  out += ", ";
  Number(out, "size", file.size);
  out += ", ";
  Key(out, "sha256");
  out += Quoted(ToHex(file.sha256));
  out += ", ";
  Key(out, "source");
  out += Quoted(SourceName(file.source));
  if (file.origin) {
    out += ", ";
    Number(out, "object", file.origin->object);
    out += ", ";
    Key(out, "stamp");
    out += std::to_string(file.origin->stamp);
  }
  out += ", ";
  Key(out, "runs");
  AppendRuns(out, file.runs);
  out += '}';
}

void AppendPartitions(std::string& out, const Partitions& partitions) {
  out += '{';
  if (partitions.c) {
    Key(out, "c");
    out += '{';
    Number(out, "blocks", partitions.c->blocks);
    out += ", ";
    Number(out, "a_start", partitions.c->aStart);
    out += '}';
  }
  if (partitions.a) {
    if (partitions.c) out += ", ";
    Key(out, "a");
    out += '{';
    Number(out, "block_size", partitions.a->blockSize);
    out += ", ";
    Number(out, "logical_blocks", partitions.a->logicalBlocks);
    out += '}';
  }
  out += '}';
}

void AppendWarnings(std::string& out, const std::vector<std::string>& warnings) {
  out += '[';
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    if (i > 0) out += ", ";
    out += Quoted(warnings[i]);
  }
  out += ']';
}

void AppendJob(std::string& out, const JobRecord& job) {
  out += '{';
  Key(out, "input");
  out += Quoted(job.input);
  out += ", ";
  Number(out, "size", job.size);
  out += ", ";
  Key(out, "sha256");
  out += job.sha256 ? Quoted(ToHex(*job.sha256)) : "null";
  out += ", ";
  Key(out, "kind");
  out += Quoted(KindName(job.kind));
  out += ", ";
  Key(out, "output");
  out += Quoted(job.output);
  out += ", ";
  Key(out, "status");
  out += Quoted(StatusName(job.status));
  out += ", ";
  Key(out, "error");
  out += job.status == JobStatus::Error ? Quoted(job.error) : "null";
  out += ",\n  ";
  Key(out, "partitions");
  AppendPartitions(out, job.partitions);
  out += ",\n  ";
  Key(out, "warnings");
  AppendWarnings(out, job.warnings);
  out += ",\n  ";
  Key(out, "files");
  out += '[';
  for (std::size_t i = 0; i < job.files.size(); ++i) {
    out += i > 0 ? ",\n   " : "\n   ";
    AppendFile(out, job.files[i]);
  }
  out += "]}";
}

}  // namespace

std::string JsonReport(const RunRecord& run) {
  std::string out = "{";
  Key(out, "program");
  out += Quoted(run.program);
  out += ", ";
  Key(out, "version");
  out += Quoted(run.version);
  out += ", ";
  Key(out, "jobs");
  out += '[';
  for (std::size_t i = 0; i < run.jobs.size(); ++i) {
    out += i > 0 ? ",\n " : "\n ";
    AppendJob(out, run.jobs[i]);
  }
  out += "]}\n";
  return out;
}

std::string JsonSummaryEvent(const JobSummary& summary) {
  std::string out = "{";
  Key(out, "summary");
  out += '{';
  const std::pair<std::string_view, std::uint64_t> counts[] = {{"files", summary.files},
                                                               {"bytes", summary.bytes},
                                                               {"c", summary.c},
                                                               {"a", summary.a},
                                                               {"seem", summary.seem},
                                                               {"dumps", summary.dumps},
                                                               {"versions", summary.versions},
                                                               {"warnings", summary.warnings}};
  for (std::size_t i = 0; i < std::size(counts); ++i) {
    if (i > 0) out += ", ";
    Number(out, counts[i].first, counts[i].second);
  }
  out += "}}";
  return out;
}

}  // namespace veskar::evidence
