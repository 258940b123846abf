/*
 * Supports the fuzz targets by keeping each job inside a sandbox and checking it afterwards.
 * GuardedFileSystem sits between the job and either the sandbox's memory disk or the real disk: it
 * aborts through Violation on any path outside the output folder other than the input, and it
 * charges new entries and written bytes to a fixed budget, with BudgetFile charging each write.
 * Sandbox is one process-wide object used in a fixed order: Prepare places the input and an empty
 * output folder, NewProgram hands out a guarded ProgramState, the job runs, then Check verifies
 * the input and empties the output. ExpandImage and CompactImage convert between fuzzer inputs and
 * images.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/io_error.h"

namespace veskar::fuzz {
namespace fs = std::filesystem;
namespace {

// A file on the guarded disk: writes take their bytes from its free space.
class BudgetFile final : public platform::ByteFile {
 public:
  // Holds `disk` by reference, so the GuardedFileSystem must outlive every file it hands out.
  BudgetFile(GuardedFileSystem& disk, std::unique_ptr<platform::ByteFile> inner)
      : disk_(disk), inner_(std::move(inner)) {}
  using ByteFile::Write;
  std::size_t Read(std::span<std::uint8_t> out) override { return inner_->Read(out); }
  void Write(std::span<const std::uint8_t> bytes) override {
    // The whole write is charged before any byte reaches the inner file; when it does not fit,
    // Take also zeroes the free space, so every later write fails too. For example, with 10 bytes
    // free, a 16-byte write throws ENOSPC and leaves nothing free.
    if (!disk_.Take(bytes.size())) platform::ThrowIoError(inner_->Path(), ENOSPC);
    inner_->Write(bytes);
  }
  void Seek(std::int64_t position) override { inner_->Seek(position); }
  std::int64_t Position() override { return inner_->Position(); }
  std::int64_t Size() override { return inner_->Size(); }
  // Extending a file leaves a hole, which takes no space.
  void Truncate(std::int64_t length) override {
    // Only growth counts, as written bytes but not free space: truncating a 100-byte file to 1 GiB
    // adds 1073741724 to Written(); shrinking changes no count.
    const std::int64_t size = inner_->Size();
    if (length > size) disk_.NoteExtension(static_cast<std::uint64_t>(length - size));
    inner_->Truncate(length);
  }
  void Close() override { inner_->Close(); }
  const std::string& Path() const override { return inner_->Path(); }

 private:
  GuardedFileSystem& disk_;
  std::unique_ptr<platform::ByteFile> inner_;
};

}  // namespace

void Violation(const std::string& what) {
  std::fprintf(stderr, "==veskar-fuzz== VIOLATION: %s\n", what.c_str());
  // Flushed before abort so the message is not lost with the process.
  std::fflush(stderr);
  std::abort();
}

// The output folder itself and the output folder with only a trailing slash fail the length test,
// so callers that accept them compare against output_ first. The scan treats a trailing slash as
// an empty last component. With output "/t/out", "/t/out/a/../b" fails while "/t/out/..a" and
// "/t/out/./a" pass.
bool GuardedFileSystem::Inside(const std::string& path) const {
  if (path.size() <= output_.size() + 1 || path.compare(0, output_.size(), output_) != 0 ||
      path[output_.size()] != '/') {
    return false;
  }
  // Empty and "." components are harmless; ".." is the only way up.
  std::size_t start = output_.size() + 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

void GuardedFileSystem::RequireInside(const char* operation, const std::string& path) const {
  if (!Inside(path)) Violation(std::string(operation) + " outside the output folder: " + path);
}

platform::FileSystem& GuardedFileSystem::Disk() {
  // The code page is copied on each call, so a change made through this layer, such as a target's
  // switch to 1252, reaches the disk underneath.
  platform::FileSystem& disk = memory_ != nullptr ? *memory_ : real_;
  disk.setCodePage(codePage());
  return disk;
}

std::unique_ptr<platform::ByteFile> GuardedFileSystem::OpenRead(const std::string& path) {
  // The input path is the only one outside the output tree that may be opened.
  if (path != input_) RequireInside("OpenRead", path);
  return Disk().OpenRead(path);
}

std::unique_ptr<platform::ByteFile> GuardedFileSystem::CreateReplace(const std::string& path) {
  RequireInside("CreateReplace", path);
  // Only a new file costs an entry; replacing an existing one is free. The returned file is
  // wrapped so that its writes draw on the byte budget.
  if (!Disk().FileExists(path) && !TakeEntry()) platform::ThrowIoError(path, ENOSPC);
  return std::make_unique<BudgetFile>(*this, Disk().CreateReplace(path));
}

std::unique_ptr<platform::ByteFile> GuardedFileSystem::OpenAppend(const std::string& path) {
  RequireInside("OpenAppend", path);
  return std::make_unique<BudgetFile>(*this, Disk().OpenAppend(path));
}

bool GuardedFileSystem::TakeEntry() {
  if (freeEntries_ == 0) return false;
  --freeEntries_;
  return true;
}

bool GuardedFileSystem::Take(std::size_t bytes) {
  // free_ never goes below zero, because it is reduced only by amounts that fit and is set to zero
  // on failure, so the unsigned comparison is exact. written_ grows only when a take succeeds.
  if (static_cast<std::uint64_t>(free_) < bytes) {
    free_ = 0;
    return false;
  }
  free_ -= static_cast<std::int64_t>(bytes);
  written_ += bytes;
  return true;
}

void CheckOutputWithin(app::ProgramState& program, std::uint64_t limit) {
  // The cast confirms that the job did not swap its file system. The limit applies to Written(),
  // holes included; OutputLimitFor(1000) gives 4000 + 1048576 = 1052576 bytes.
  const auto* disk = dynamic_cast<const GuardedFileSystem*>(&program.fs());
  if (disk == nullptr) Violation("the job's file system is not the guarded one after the job");
  if (disk->Written() > limit) {
    Violation("the job wrote " + std::to_string(disk->Written()) + " bytes, over its limit of " +
              std::to_string(limit));
  }
}

bool GuardedFileSystem::FileExists(const std::string& path) {
  // The input and the output folder are named explicitly because Inside rejects both.
  if (path != input_ && path != output_) RequireInside("FileExists", path);
  return Disk().FileExists(path);
}

bool GuardedFileSystem::FolderExists(const std::string& path) {
  if (path != output_) RequireInside("FolderExists", path);
  return Disk().FolderExists(path);
}

bool GuardedFileSystem::CreateFolder(const std::string& path) {
  if (path != output_) RequireInside("CreateFolder", path);
  // An existing folder returns true before the budget is consulted, so creating it again costs
  // nothing.
  if (Disk().FolderExists(path)) return true;
  if (!TakeEntry()) return false;
  return Disk().CreateFolder(path);
}

bool GuardedFileSystem::CreateFolderTree(const std::string& path) {
  if (path != output_) RequireInside("CreateFolderTree", path);
  if (Disk().FolderExists(path)) return true;
  // A tree takes an entry per folder; one is enough to tell a full disk.
  if (!TakeEntry()) return false;
  return Disk().CreateFolderTree(path);
}

bool GuardedFileSystem::DeleteFile(const std::string& path) {
  RequireInside("DeleteFile", path);
  return Disk().DeleteFile(path);
}

bool GuardedFileSystem::MoveFile(const std::string& from, const std::string& to) {
  RequireInside("MoveFile (from)", from);
  RequireInside("MoveFile (to)", to);
  return Disk().MoveFile(from, to);
}

void NullReporter::ShowProgress(int percent) {
  // Any value outside 0 to 100 is a finding, so it aborts instead of being clamped.
  if (percent < 0 || percent > 100) Violation("progress " + std::to_string(percent));
}

namespace {

bool EnvironmentSays(const char* name) {
  const char* value = std::getenv(name);
  // Only the exact value "1" counts; "true" or "yes" leave the option off.
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace

void NullReporter::ShowMessageBox(std::string_view text, std::string_view title, app::MessageIcon) {
  Sandbox::Get().Note(std::string(title) + " box: " + std::string(text));
}

void NullReporter::ShowWarning(std::string_view text) {
  Sandbox::Get().Note("warning: " + std::string(text));
}

Sandbox& Sandbox::Get() {
  // Built on first use, so the environment is read once per process; the static is destroyed at
  // exit, which removes a real-disk root.
  static Sandbox sandbox(EnvironmentSays("FUZZ_REAL_DISK"));
  return sandbox;
}

Sandbox::Sandbox(bool realDisk) : real_(realDisk), list_(EnvironmentSays("FUZZ_LIST_OUTPUT")) {
  // The memory disk's root is as long as a real one, so that both meet the
  // limit on a path's length at the same depth.
  root_ = (fs::temp_directory_path() / "veskar-fuzz-memory").string();
  if (real_) {
    std::string pattern = (fs::temp_directory_path() / "veskar-fuzz-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so the string's own buffer becomes the unique folder
    // name.
    if (::mkdtemp(pattern.data()) == nullptr) Violation("cannot make the sandbox folder");
    root_ = pattern;
  }
  inputDir_ = root_ + "/in";
  outputDir_ = root_ + "/out";
  // Only "in" is made here; Prepare makes "out" for each input.
  if (real_) fs::create_directory(inputDir_);
}

Sandbox::~Sandbox() {
  if (!real_) return;
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

const std::string& Sandbox::Prepare(std::string_view inputName,
                                    std::span<const std::uint8_t> bytes) {
  // input_ is the reference copy that Check compares against; on the memory disk the job reads
  // served_, so any change to those bytes shows as a difference.
  input_.assign(bytes.begin(), bytes.end());
  inputPath_.assign(inputDir_).append("/").append(inputName);
  if (real_) {
    PrepareReal();
  } else {
    served_.assign(bytes.begin(), bytes.end());
    // The paths of the sandbox are UTF-8, whatever the last input set.
    memory_.setCodePage(platform::CodePage::Utf8);
    // Clearing first drops the previous input's files, and the output tree must exist before the
    // input file is added beside it.
    memory_.Clear();
    memory_.CreateFolderTree(outputDir_);
    memory_.AddReadOnlyFile(inputPath_, served_);
  }
  return inputPath_;
}

void Sandbox::PrepareReal() {
  std::ofstream out(inputPath_, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(input_.data()),
            static_cast<std::streamsize>(input_.size()));
  out.close();
  if (!out) Violation("cannot write the input file " + inputPath_);
  std::error_code ignored;
  fs::remove_all(outputDir_, ignored);
  fs::create_directory(outputDir_);
}

void Sandbox::Note(std::string_view text) {
  // Notes are kept only when they will be listed; ListOutput empties them after each input.
  if (list_) notes_.emplace_back(text);
}

void Sandbox::ListOutput() {
  std::vector<std::string> lines;
  if (real_) {
    for (const auto& entry : fs::recursive_directory_iterator(outputDir_)) {
      const std::string name = fs::relative(entry.path(), outputDir_).string();
      if (entry.is_directory()) {
        lines.push_back(ListingLine(name, true, 0, {}));
        continue;
      }
      const auto size = static_cast<std::int64_t>(entry.file_size());
      Bytes head(static_cast<std::size_t>(std::min(size, kListedBytes)));
      std::ifstream in(entry.path(), std::ios::binary);
      in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
      lines.push_back(ListingLine(name, false, size, head));
    }
    // Directory order is unspecified, so both listings are sorted to make real and memory runs
    // comparable line by line.
    std::sort(lines.begin(), lines.end());
  } else {
    for (const auto& entry : memory_.List(outputDir_)) {
      const Bytes head = entry.folder ? Bytes()
                                      : memory_.Head(outputDir_ + "/" + entry.path,
                                                     static_cast<std::size_t>(kListedBytes));
      lines.push_back(ListingLine(entry.path, entry.folder, entry.size, head));
    }
    std::sort(lines.begin(), lines.end());
  }
  std::fprintf(stderr, "==veskar-fuzz== output of %zu input bytes:\n", input_.size());
  for (const std::string& line : lines) std::fprintf(stderr, "  %s\n", line.c_str());
  for (const std::string& note : notes_) std::fprintf(stderr, "  note: %s\n", note.c_str());
  notes_.clear();
}

void Sandbox::Check() {
  // Listing comes before the checks so that the output is printed even when a check aborts.
  if (list_) ListOutput();
  if (real_) {
    CheckReal();
    return;
  }
  if (!memory_.HoldsReadOnlyFile(inputPath_, served_)) {
    Violation("the input file was replaced or removed");
  }
  // A difference here means the job wrote through to the bytes it was served.
  if (served_ != input_) Violation("the input file was changed");
  memory_.Clear();
}

void Sandbox::CheckReal() {
  // The input: the only file in its folder, byte for byte as given.
  std::size_t inputEntries = 0;
  // Any entry other than the input itself is a violation, and a count other than one means the
  // input is gone.
  for (const auto& entry : fs::directory_iterator(inputDir_)) {
    ++inputEntries;
    if (entry.path().string() != inputPath_) {
      Violation("written beside the input: " + entry.path().string());
    }
  }
  if (inputEntries != 1) Violation("the input file is gone");
  std::error_code error;
  // A failed size query is also reported, since file_size then returns an error value instead of a
  // size.
  if (fs::file_size(inputPath_, error) != input_.size() || error) {
    Violation("the input file changed its size");
  }
  Bytes now(input_.size());
  std::ifstream in(inputPath_, std::ios::binary);
  in.read(reinterpret_cast<char*>(now.data()), static_cast<std::streamsize>(now.size()));
  if (!in || now != input_) Violation("the input file was changed");

  // Beside "in" and "out" nothing may appear.
  for (const auto& entry : fs::directory_iterator(root_)) {
    const std::string path = entry.path().string();
    if (path != inputDir_ && path != outputDir_) Violation("written outside the output: " + path);
  }
  fs::remove_all(outputDir_, error);
}

std::unique_ptr<app::ProgramState> Sandbox::NewProgram() {
  auto program = std::make_unique<app::ProgramState>(
      std::make_unique<GuardedFileSystem>(inputPath_, outputDir_, real_ ? nullptr : &memory_));
  program->options.OutputDir = outputDir_;
  return program;
}

std::string ListingLine(const std::string& name, bool folder, std::int64_t size,
                        std::span<const std::uint8_t> head) {
  if (folder) return name + "/";
  // FNV-1a: enough to tell two contents apart in a comparison of runs.
  std::uint64_t hash = 0xcbf29ce484222325u;
  // Only `head` is hashed, so two files that differ after the first kListedBytes bytes are told
  // apart only by their sizes.
  for (const std::uint8_t byte : head) hash = (hash ^ byte) * 0x100000001b3u;
  char tail[64];
  // Yields " size hash" with the hash as 16 hex digits, appended to the relative name.
  std::snprintf(tail, sizeof tail, " %lld %016llx", static_cast<long long>(size),
                static_cast<unsigned long long>(hash));
  return name + tail;
}

Bytes ExpandImage(std::span<const std::uint8_t> input) {
  Bytes image;
  ExpandImage(input, image);
  return image;
}

void ExpandImage(std::span<const std::uint8_t> input, Bytes& image) {
  image.clear();
  std::size_t at = 0;
  while (at < input.size() && image.size() < kMaxImage) {
    // Bytes up to the next mark go over as they are.
    const auto* mark = std::search(input.data() + at, input.data() + input.size(),
                                   std::begin(kFillMark), std::end(kFillMark));
    // When no mark is found, search returns the end, so the test below fails and the remaining
    // bytes are copied as they are; a mark with fewer than 8 bytes after it is also copied as
    // plain bytes.
    std::size_t plain = static_cast<std::size_t>(mark - input.data()) - at;
    const bool fill = at + plain + 8 <= input.size();
    if (!fill) plain = input.size() - at;
    // Plain bytes and fills are both cut at kMaxImage, so the image never exceeds it.
    plain = std::min(plain, kMaxImage - image.size());
    image.insert(image.end(), input.begin() + static_cast<std::ptrdiff_t>(at),
                 input.begin() + static_cast<std::ptrdiff_t>(at + plain));
    at += plain;
    if (!fill || image.size() >= kMaxImage) break;
    const std::uint8_t value = input[at + 4];
    // The count is big-endian over three bytes: "AB", F1 11 F1 11 FF 00 01 00, "C" expands to
    // "AB", then 256 bytes of 0xFF, then "C", 259 bytes in all.
    const std::size_t count = static_cast<std::size_t>(input[at + 5]) << 16 |
                              static_cast<std::size_t>(input[at + 6]) << 8 | input[at + 7];
    image.resize(std::min(kMaxImage, image.size() + count), value);
    at += 8;
  }
}

Bytes CompactImage(std::span<const std::uint8_t> image) {
  Bytes out;
  std::size_t at = 0;
  while (at < image.size()) {
    std::size_t run = 1;
    while (at + run < image.size() && image[at + run] == image[at] && run < 0xFFFFFF) ++run;
    // A fill costs 8 bytes, so only runs of 16 or more are encoded; a 0x20000-byte block of 0xFF
    // becomes F1 11 F1 11 FF 02 00 00.
    if (run >= 16) {
      out.insert(out.end(), std::begin(kFillMark), std::end(kFillMark));
      out.push_back(image[at]);
      out.push_back(static_cast<std::uint8_t>(run >> 16));
      out.push_back(static_cast<std::uint8_t>(run >> 8));
      out.push_back(static_cast<std::uint8_t>(run));
    } else {
      out.insert(out.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                 image.begin() + static_cast<std::ptrdiff_t>(at + run));
    }
    at += run;
  }
  return out;
}

}  // namespace veskar::fuzz
