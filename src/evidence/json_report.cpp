#include "evidence/json_report.h"

#include <cstdio>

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

// One JSON object, field by field, with the separators between them.
class JsonObject {
 public:
  explicit JsonObject(std::string& out) : out_(out) { out_ += '{'; }
  ~JsonObject() { out_ += '}'; }
  JsonObject(const JsonObject&) = delete;
  JsonObject& operator=(const JsonObject&) = delete;

  // Starts the field `name`; the caller appends its value to the result.
  std::string& Field(std::string_view name, std::string_view before = ", ") {
    if (fields_++ > 0) out_ += before;
    out_ += Quoted(name);
    out_ += ": ";
    return out_;
  }
  JsonObject& Text(std::string_view name, std::string_view value) {
    Field(name) += Quoted(value);
    return *this;
  }
  JsonObject& Number(std::string_view name, std::int64_t value) {
    Field(name) += std::to_string(value);
    return *this;
  }
  JsonObject& Number(std::string_view name, std::uint64_t value) {
    Field(name) += std::to_string(value);
    return *this;
  }

 private:
  std::string& out_;
  int fields_ = 0;
};

// A JSON list of `items`, each written by `append`, with `separator` between
// them and `lead` before the first.
template <typename Items, typename Append>
void AppendList(std::string& out, const Items& items, std::string_view separator, Append append,
                std::string_view lead = "") {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += i > 0 ? separator : lead;
    append(out, items[i]);
  }
  out += ']';
}

void AppendByteRun(std::string& out, const ByteRun& run) {
  JsonObject(out)
      .Number("file_offset", run.fileOffset)
      .Number("offset", run.offset)
      .Number("length", run.length);
}

void AppendFile(std::string& out, const FileRecord& file) {
  JsonObject object(out);
  object.Text("path", file.path)
      .Number("size", file.size)
      .Text("sha256", ToHex(file.sha256))
      .Text("source", SourceName(file.source));
  if (file.origin) {
    object.Number("object", std::uint64_t{file.origin->object}).Number("stamp", file.origin->stamp);
  }
  AppendList(object.Field("runs"), file.runs, ", ", AppendByteRun);
}

void AppendPartitions(std::string& out, const Partitions& partitions) {
  JsonObject object(out);
  if (partitions.c) {
    JsonObject(object.Field("c"))
        .Number("blocks", partitions.c->blocks)
        .Number("a_start", partitions.c->aStart);
  }
  if (partitions.a) {
    JsonObject(object.Field("a"))
        .Number("block_size", partitions.a->blockSize)
        .Number("logical_blocks", partitions.a->logicalBlocks);
  }
}

void AppendJob(std::string& out, const JobRecord& job) {
  JsonObject object(out);
  object.Text("input", job.input).Number("size", job.size);
  object.Field("sha256") += job.sha256 ? Quoted(ToHex(*job.sha256)) : "null";
  object.Text("kind", KindName(job.kind))
      .Text("output", job.output)
      .Text("status", StatusName(job.status));
  object.Field("error") += job.status == JobStatus::Error ? Quoted(job.error) : "null";
  AppendPartitions(object.Field("partitions", ",\n  "), job.partitions);
  AppendList(object.Field("warnings", ",\n  "), job.warnings, ", ",
             [](std::string& to, const std::string& warning) { to += Quoted(warning); });
  AppendList(object.Field("files", ",\n  "), job.files, ",\n   ", AppendFile, "\n   ");
}

}  // namespace

std::string JsonReport(const RunRecord& run) {
  std::string out;
  {
    JsonObject object(out);
    object.Text("program", run.program).Text("version", run.version);
    AppendList(object.Field("jobs"), run.jobs, ",\n ", AppendJob, "\n ");
  }
  return out + "\n";
}

std::string JsonSummaryEvent(const JobSummary& summary, std::optional<double> elapsedSeconds) {
  std::string out;
  {
    JsonObject event(out);
    JsonObject counts(event.Field("summary"));
    counts.Number("files", summary.files)
        .Number("bytes", summary.bytes)
        .Number("c", summary.c)
        .Number("a", summary.a)
        .Number("seem", summary.seem)
        .Number("dumps", summary.dumps)
        .Number("versions", summary.versions)
        .Number("warnings", summary.warnings);
    if (elapsedSeconds) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.3f", *elapsedSeconds);
      counts.Field("elapsed") += seconds;
    }
  }
  return out;
}

}  // namespace veskar::evidence
