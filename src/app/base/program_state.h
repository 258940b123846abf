#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/base/file_notes.h"
#include "platform/file_system.h"

namespace veskar::app {

struct Options {
  // "Save all data": partition /a/ jobs also dump every raw unit.
  bool SaveAll = false;
  // "Verbose (enable logging)": partition /a/ jobs write their logs.
  bool Verbose = false;
  // When not empty, output goes below this folder instead of the input's folder.
  std::string OutputDir;
  // The bytes a job may write (OutputBudget::kNoLimit: no limit); when not
  // set, DefaultOutputLimit of the input's size.
  std::optional<std::uint64_t> MaxOutput;
  // A partition /a/ file that cannot be created or written is a warning and
  // the job goes on; the job still ends with the first such error.
  bool KeepGoing = false;
  // Older versions of partition /a/ files are written beside them as
  // "NAME.~N~" instead of being lost.
  bool Versions = false;
};

struct JobOutput;

// Names for partition /c/ files whose entry is empty: one sequence for the
// whole life of the program, never seeded, so the first draw is always 0.
class UnnamedSequence {
 public:
  std::uint32_t Next() {
    state_ = state_ * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state_) * 32767u) >> 32);
  }

 private:
  std::uint32_t state_ = 0;
};

// Everything that lives as long as the program does.
class ProgramState {
 public:
  explicit ProgramState(
      std::unique_ptr<platform::FileSystem> fs = std::make_unique<platform::FileSystem>())
      : fs_(std::move(fs)) {}

  Options options;
  UnnamedSequence unnamed;

  platform::FileSystem& fs() { return *fs_; }
  // Returns the file system it replaces.
  std::unique_ptr<platform::FileSystem> setFileSystem(std::unique_ptr<platform::FileSystem> fs) {
    std::swap(fs_, fs);
    return fs;
  }

  // What the running job has written (see JobOutputScope); null between jobs.
  JobOutput* job = nullptr;
  // Where the notes of the running job's files go; null when no report is
  // asked for.
  FileNotes* notes = nullptr;
  // Passes the note on when notes are kept.
  void NoteFile(const std::string& path, FileNote note) {
    if (notes != nullptr) notes->Note(path, std::move(note));
  }

  // Where a job on `inputPath` writes: the -o folder, or the input's folder.
  std::string OutputFolderFor(const std::string& inputPath) const;
  // The same, told to the file system as the output folder of the job on
  // `inputPath`, below which nothing is written through a symbolic link.
  std::string StartJobOutput(const std::string& inputPath);

 private:
  std::unique_ptr<platform::FileSystem> fs_;
};

}  // namespace veskar::app
