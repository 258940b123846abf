#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/base/program_state.h"
#include "app/base/run_reporter.h"
#include "fdiold/file_info.h"
#include "fdiold/image.h"
#include "fdiold/units.h"
#include "folders/folder_registry.h"

namespace veskar::fdiold {

// Where log lines go: the job's log file, or a recorder in tests.
class LogSink {
 public:
  virtual ~LogSink() = default;
  // Writes the text, then CR LF, then flushes; raises IoError on failure.
  virtual void WriteLine(std::string_view text) = 0;
};

// The state of one partition /a/ job.
class FdiContext {
 public:
  FdiContext(app::ProgramState& program, app::RunReporter& reporter);

  app::ProgramState& program;
  app::RunReporter& reporter;

  platform::FileSystem& fs() const { return program.fs(); }
  platform::CodePage codePage() const { return program.fs().codePage(); }
  bool SaveAll() const { return program.options.SaveAll; }
  bool Verbose() const { return program.options.Verbose; }

  // Root of every output path of the job.
  std::string OutDir;
  FdiImage Image;
  TFDISystem FileUnits;
  TFDISystem SeemUnits;
  TFileChain MapList;
  TFileChain DataList;
  TFileInfoList WrittenFiles;
  // Position in WrittenFiles of each (Folder, Name) pair, so that a phase with
  // thousands of files does not search the list for every file. Kept in step
  // by RegisterWrittenFile; rebuilt whenever its size differs from the list's.
  std::unordered_map<std::string, std::size_t> WrittenIndex;
  folders::FolderRegistry Folders;
  std::uint16_t CurrentObject = 0;
  // A unit's data on its way to a file; kBufferSize bytes once first used.
  std::vector<std::uint8_t> UnitBuffer;
  // The unit's data as ReadUnitData yields them, in UnitBuffer (valid until
  // the next call).
  std::span<const std::uint8_t> ReadUnitBytes(const TFDIUnit& unit);
  // A file's bytes while they are assembled. Kept from file to file, so that
  // its memory is touched once per job rather than once per file.
  std::vector<std::uint8_t> FileBuffer;

  mutable HeaderRecordCache HeaderRecords;

  // The open log, or null when none is open.
  LogSink* Log = nullptr;
  // Writes a log line when Verbose is set and a log is open.
  void LogLine(std::string_view text);
};

}  // namespace veskar::fdiold
