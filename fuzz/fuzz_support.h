#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/program_state.h"
#include "app/base/run_reporter.h"
#include "platform/file_system.h"
#include "platform/memory_file_system.h"

// What the fuzz targets share: the guarded in-memory disk and the checks that
// report a violation.
namespace veskar::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Stops the fuzzer with a finding: libFuzzer keeps the input that caused it.
[[noreturn]] void Violation(const std::string& what);

// A file system that lets a job touch nothing but its input file (read only)
// and the tree below its output folder. Any other path aborts the run at
// once, so a name that climbs out of its folder is caught before it acts.
// Its disk holds kDiskBytes in at most kDiskEntries files and folders: a
// job that needs more meets a full disk, as it would on a real one, instead
// of spending the fuzzer's time on writing (a job with "Save all data"
// writes a file per unit, and a small image can hold 80,000 units).
// The files live on `memory` when given, else on the real disk.
class GuardedFileSystem : public platform::FileSystem {
 public:
  static constexpr std::int64_t kDiskBytes = 16 << 20;
  static constexpr int kDiskEntries = 2000;

  GuardedFileSystem(std::string input, std::string output,
                    platform::MemoryFileSystem* memory = nullptr)
      : input_(std::move(input)), output_(std::move(output)), memory_(memory) {}

  // Takes `bytes` from the free space; false when they do not fit.
  bool Take(std::size_t bytes);
  // Notes bytes that a file was extended by: a hole takes no space, but
  // counts as written.
  void NoteExtension(std::uint64_t bytes) { written_ += bytes; }
  // Every byte written so far, holes included.
  std::uint64_t Written() const { return written_; }

  std::unique_ptr<platform::ByteFile> OpenRead(const std::string& path) override;
  std::unique_ptr<platform::ByteFile> CreateReplace(const std::string& path) override;
  std::unique_ptr<platform::ByteFile> OpenAppend(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  bool CreateFolder(const std::string& path) override;
  bool CreateFolderTree(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  bool MoveFile(const std::string& from, const std::string& to) override;

 private:
  // Below the output folder, without a ".." component on the way.
  bool Inside(const std::string& path) const;
  void RequireInside(const char* operation, const std::string& path) const;
  // Takes one file or folder entry; false when the disk has none left.
  bool TakeEntry();

  // Whichever disk holds the files, for the unguarded calls, with this
  // layer's code page.
  platform::FileSystem& Disk();

  std::string input_;
  std::string output_;
  platform::FileSystem real_;
  platform::MemoryFileSystem* memory_;
  std::int64_t free_ = kDiskBytes;
  int freeEntries_ = kDiskEntries;
  std::uint64_t written_ = 0;
};

// The output limit the job targets give a job: far below the guarded disk's
// size, so that inputs reach it.
constexpr std::uint64_t OutputLimitFor(std::size_t inputSize) {
  return 4 * static_cast<std::uint64_t>(inputSize) + (std::uint64_t{1} << 20);
}
// Stops with a finding when the job of `program` wrote more than `limit`
// bytes into its output folder, holes included.
void CheckOutputWithin(app::ProgramState& program, std::uint64_t limit);

// Takes every call and checks only that progress stays within 0 to 100.
// Message boxes and warnings become the sandbox's notes.
class NullReporter : public app::RunReporter {
 public:
  void ShowStatus(std::string_view) override {}
  void ShowProgress(int percent) override;
  void SetProgressVisible(bool) override {}
  void ShowMessageBox(std::string_view text, std::string_view title, app::MessageIcon) override;
  void ShowWarning(std::string_view text) override;
};

// One input's workspace: <root>/in/<name> holds the input, <root>/out is
// the job's output folder. By default both are in a MemoryFileSystem, below the
// made-up root $TMPDIR/veskar-fuzz-memory that exists nowhere else; with
// FUZZ_REAL_DISK=1 in the environment they are real, below
// $TMPDIR/veskar-fuzz-XXXXXX (made once per process, removed at exit).
// Check() verifies after a job that the input is unchanged (and, on the
// real disk, that nothing else appeared beside "in" and "out"; on the
// memory disk nothing can), then empties "out" for the next input.
class Sandbox {
 public:
  // The process-wide sandbox.
  static Sandbox& Get();

  // Writes the input file and an empty output folder; returns the input path.
  const std::string& Prepare(std::string_view inputName, std::span<const std::uint8_t> bytes);
  void Check();

  // How the job ended (an error message, a message box), for ListOutput().
  void Note(std::string_view text);

  const std::string& InputPath() const { return inputPath_; }
  const std::string& OutputDir() const { return outputDir_; }
  // A program state whose file system is guarded for this input.
  std::unique_ptr<app::ProgramState> NewProgram();

  ~Sandbox();

 private:
  explicit Sandbox(bool realDisk);
  void PrepareReal();
  void CheckReal();
  // With FUZZ_LIST_OUTPUT=1, Check() prints every file and folder the job
  // left (name, size, hash) and its notes to stderr: the same inputs on the
  // memory disk and on the real one must print the same.
  void ListOutput();

  bool real_;
  bool list_;
  std::vector<std::string> notes_;
  std::string root_;
  std::string inputDir_;
  std::string outputDir_;
  std::string inputPath_;
  // The input as given, and the copy the memory disk serves. Both keep their
  // storage from input to input: a fresh large allocation per input costs
  // the sanitizer a mapping and its page faults.
  Bytes input_;
  Bytes served_;
  platform::MemoryFileSystem memory_;
};

// One line of an output listing: "name/" for a folder, "name size hash" for
// a file, `name` relative to the listed folder; the hash covers `head`, the
// first kListedBytes bytes (a file may be a hole of gigabytes).
constexpr std::int64_t kListedBytes = 1 << 20;
std::string ListingLine(const std::string& name, bool folder, std::int64_t size,
                        std::span<const std::uint8_t> head);

// The image encoding of the job targets: the input as it stands, except
// that the 4 bytes F1 11 F1 11 followed by a byte v and a 3-byte big-endian
// count n stand for n bytes of value v. Erased flash is mostly 0xFF, and a
// partition /a/ block is 0x20000 bytes or more, so this keeps realistic
// images a few hundred bytes long. The result is cut at kMaxImage bytes
// (a /c/ block and three small /a/ blocks, or two large ones).
constexpr std::size_t kMaxImage = 0x80000;
constexpr std::uint8_t kFillMark[4] = {0xF1, 0x11, 0xF1, 0x11};
Bytes ExpandImage(std::span<const std::uint8_t> input);
// The same into `image`, whose storage is reused.
void ExpandImage(std::span<const std::uint8_t> input, Bytes& image);
// The inverse, for seeds: runs of at least 16 equal bytes become fills.
Bytes CompactImage(std::span<const std::uint8_t> image);

}  // namespace veskar::fuzz
