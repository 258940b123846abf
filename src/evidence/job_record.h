#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "evidence/sha256.h"

// The facts of a job as plain data (input, partitions, warnings, every file
// left with its SHA-256 and byte runs) and the report writers that print them.
namespace veskar::evidence {

// The facts of the jobs of one command, as plain data, for the report and
// the DFXML writers. Every path and text here is UTF-8.

// Bytes of a file that were copied from the input file: `length` bytes at
// `fileOffset` in the file came from `offset` in the input file. Zero
// padding and bytes read outside the input have no run.
struct ByteRun {
  std::uint64_t fileOffset = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;

  bool operator==(const ByteRun&) const = default;
};

// Appends a run to runs kept in file order, joining it to the last one when
// it continues that one both in the file and in the input; an empty run adds
// nothing. A file assembled block by block from consecutive blocks thus
// keeps one run.
void AppendRun(std::vector<ByteRun>& runs, ByteRun run);

// Where a file the job left came from.
enum class FileSource { C, A, Seem, Dump, Log, Hs, Version };
// "c", "a", "seem", "dump", "log", "hs", "version".
std::string_view SourceName(FileSource source);

// The header a partition /a/ file was written from.
struct AOrigin {
  std::uint32_t object = 0;
  std::int64_t stamp = 0;

  bool operator==(const AOrigin&) const = default;
};

struct FileRecord {
  std::string path;  // relative to the job's output folder, "/" between names
  std::uint64_t size = 0;
  Digest sha256{};
  FileSource source = FileSource::C;
  std::optional<AOrigin> origin;  // /a/ files and their versions
  std::vector<ByteRun> runs;      // in file order
};

struct PartitionC {
  std::uint64_t blocks = 0;  // blocks that belong to /c/
  std::uint64_t aStart = 0;  // where partition /a/ begins in the input file
};

struct PartitionA {
  std::uint64_t blockSize = 0;
  std::uint64_t logicalBlocks = 0;  // blocks that carry a logical number
};

struct Partitions {
  std::optional<PartitionC> c;
  std::optional<PartitionA> a;
};

enum class InputKind { Image, Hs };
// "image", "hs".
std::string_view KindName(InputKind kind);

enum class JobStatus { Completed, Error };
// "completed", "error".
std::string_view StatusName(JobStatus status);

struct JobRecord {
  std::string input;  // absolute path
  std::uint64_t size = 0;
  std::optional<Digest> sha256;  // none when the input could not be read
  InputKind kind = InputKind::Image;
  std::string output;  // absolute folder
  JobStatus status = JobStatus::Completed;
  std::string error;  // the error that ended the job
  Partitions partitions;
  std::vector<std::string> warnings;
  std::vector<FileRecord> files;
};

struct RunRecord {
  std::string program = "veskar";
  std::string version;
  std::string commandLine;
  std::vector<JobRecord> jobs;
};

// What a job left, counted: files and bytes over all files, then files per
// source (logs and ".hs" files count only among all files).
struct JobSummary {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t c = 0;
  std::uint64_t a = 0;
  std::uint64_t seem = 0;
  std::uint64_t dumps = 0;
  std::uint64_t versions = 0;
  std::uint64_t warnings = 0;

  bool operator==(const JobSummary&) const = default;
};

JobSummary Summarise(const JobRecord& job);

}  // namespace veskar::evidence
