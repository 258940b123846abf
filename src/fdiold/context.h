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
#include "fdiold/log_sink.h"
#include "fdiold/older_versions.h"
#include "fdiold/units.h"
#include "fdiold/written_files.h"
#include "folders/folder_registry.h"

namespace veskar::fdiold {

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
  WrittenFiles Written;
  folders::FolderRegistry Folders;
  // The older versions of the file phase, kept with Options::Versions.
  OlderVersions Versions;
  // A unit's data on its way to a file; kBufferSize bytes once first used.
  std::vector<std::uint8_t> UnitBuffer;
  // The unit's data as ReadUnitData yields them, in UnitBuffer (valid until
  // the next call).
  std::span<const std::uint8_t> ReadUnitBytes(const TFDIUnit& unit);
  // Appends the unit's data to `bytes` as far as `limit` lets them grow
  // (AppendCapped) and, when `runs` is given, where in the image file the
  // appended bytes lie.
  void AppendUnitBytes(const TFDIUnit& unit, std::vector<std::uint8_t>& bytes, std::size_t limit,
                       std::vector<evidence::ByteRun>* runs);
  // Whether the job notes the files it writes (and so computes their runs).
  bool NotesFiles() const { return program.notes != nullptr; }
  // A file's bytes while they are assembled. Kept from file to file, so that
  // its memory is touched once per job rather than once per file.
  std::vector<std::uint8_t> FileBuffer;

  mutable HeaderRecordCache HeaderRecords;
  // What the stages that look at header records use of the job.
  HeaderReader headers() const { return {Image, HeaderRecords, codePage(), program}; }

  // The open log, or null when none is open.
  LogSink* Log = nullptr;
  // The log for the stages: open when Verbose is set and a log is open.
  JobLog log() const { return JobLog(Verbose() ? Log : nullptr); }
  // Writes a log line when Verbose is set and a log is open.
  void LogLine(std::string_view text) { log().Line(text); }
};

}  // namespace veskar::fdiold
