#include "fuzz_support.h"

#include <unistd.h>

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
  BudgetFile(GuardedFileSystem& disk, std::unique_ptr<platform::ByteFile> inner)
      : disk_(disk), inner_(std::move(inner)) {}
  using ByteFile::Write;
  std::size_t Read(std::span<std::uint8_t> out) override { return inner_->Read(out); }
  void Write(std::span<const std::uint8_t> bytes) override {
    if (!disk_.Take(bytes.size())) platform::ThrowIoError(inner_->Path(), ENOSPC);
    inner_->Write(bytes);
  }
  void Seek(std::int64_t position) override { inner_->Seek(position); }
  std::int64_t Position() override { return inner_->Position(); }
  std::int64_t Size() override { return inner_->Size(); }
  // Extending a file leaves a hole, which takes no space.
  void Truncate(std::int64_t length) override { inner_->Truncate(length); }
  void Close() override { inner_->Close(); }
  const std::string& Path() const override { return inner_->Path(); }

 private:
  GuardedFileSystem& disk_;
  std::unique_ptr<platform::ByteFile> inner_;
};

}  // namespace

void Violation(const std::string& what) {
  std::fprintf(stderr, "==veskar-fuzz== VIOLATION: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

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

std::unique_ptr<platform::ByteFile> GuardedFileSystem::OpenRead(const std::string& path) {
  if (path != input_) RequireInside("OpenRead", path);
  return FileSystem::OpenRead(path);
}

std::unique_ptr<platform::ByteFile> GuardedFileSystem::CreateReplace(const std::string& path) {
  RequireInside("CreateReplace", path);
  if (!FileSystem::FileExists(path) && !TakeEntry()) platform::ThrowIoError(path, ENOSPC);
  return std::make_unique<BudgetFile>(*this, FileSystem::CreateReplace(path));
}

std::unique_ptr<platform::ByteFile> GuardedFileSystem::OpenAppend(const std::string& path) {
  RequireInside("OpenAppend", path);
  return std::make_unique<BudgetFile>(*this, FileSystem::OpenAppend(path));
}

bool GuardedFileSystem::TakeEntry() {
  if (freeEntries_ == 0) return false;
  --freeEntries_;
  return true;
}

bool GuardedFileSystem::Take(std::size_t bytes) {
  if (static_cast<std::uint64_t>(free_) < bytes) {
    free_ = 0;
    return false;
  }
  free_ -= static_cast<std::int64_t>(bytes);
  return true;
}

bool GuardedFileSystem::FileExists(const std::string& path) {
  if (path != input_ && path != output_) RequireInside("FileExists", path);
  return FileSystem::FileExists(path);
}

bool GuardedFileSystem::FolderExists(const std::string& path) {
  if (path != output_) RequireInside("FolderExists", path);
  return FileSystem::FolderExists(path);
}

bool GuardedFileSystem::CreateFolder(const std::string& path) {
  if (path != output_) RequireInside("CreateFolder", path);
  if (FileSystem::FolderExists(path)) return true;
  return TakeEntry() && FileSystem::CreateFolder(path);
}

bool GuardedFileSystem::CreateFolderTree(const std::string& path) {
  if (path != output_) RequireInside("CreateFolderTree", path);
  if (FileSystem::FolderExists(path)) return true;
  // A tree takes an entry per folder; one is enough to tell a full disk.
  return TakeEntry() && FileSystem::CreateFolderTree(path);
}

bool GuardedFileSystem::DeleteFile(const std::string& path) {
  RequireInside("DeleteFile", path);
  return FileSystem::DeleteFile(path);
}

bool GuardedFileSystem::MoveFile(const std::string& from, const std::string& to) {
  RequireInside("MoveFile (from)", from);
  RequireInside("MoveFile (to)", to);
  return FileSystem::MoveFile(from, to);
}

void NullReporter::ShowProgress(int percent) {
  if (percent < 0 || percent > 100) Violation("progress " + std::to_string(percent));
}

Sandbox& Sandbox::Get() {
  static Sandbox sandbox;
  return sandbox;
}

Sandbox::Sandbox() {
  std::string pattern = (fs::temp_directory_path() / "veskar-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) Violation("cannot make the sandbox folder");
  root_ = pattern;
  inputDir_ = root_ + "/in";
  outputDir_ = root_ + "/out";
  fs::create_directory(inputDir_);
}

Sandbox::~Sandbox() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

const std::string& Sandbox::Prepare(std::string_view inputName,
                                    std::span<const std::uint8_t> bytes) {
  input_.assign(bytes.begin(), bytes.end());
  inputPath_ = inputDir_ + "/" + std::string(inputName);
  std::ofstream out(inputPath_, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(input_.data()),
            static_cast<std::streamsize>(input_.size()));
  out.close();
  if (!out) Violation("cannot write the input file " + inputPath_);
  std::error_code ignored;
  fs::remove_all(outputDir_, ignored);
  fs::create_directory(outputDir_);
  return inputPath_;
}

void Sandbox::Check() {
  // The input: the only file in its folder, byte for byte as given.
  std::size_t inputEntries = 0;
  for (const auto& entry : fs::directory_iterator(inputDir_)) {
    ++inputEntries;
    if (entry.path().string() != inputPath_) {
      Violation("written beside the input: " + entry.path().string());
    }
  }
  if (inputEntries != 1) Violation("the input file is gone");
  std::error_code error;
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

std::unique_ptr<app::ProgramState> Sandbox::NewProgram() const {
  auto program = std::make_unique<app::ProgramState>(
      std::make_unique<GuardedFileSystem>(inputPath_, outputDir_));
  program->options.OutputDir = outputDir_;
  return program;
}

Bytes ExpandImage(std::span<const std::uint8_t> input) {
  Bytes image;
  std::size_t at = 0;
  while (at < input.size() && image.size() < kMaxImage) {
    const bool fill = at + 8 <= input.size() && input[at] == kFillMark[0] &&
                      input[at + 1] == kFillMark[1] && input[at + 2] == kFillMark[2] &&
                      input[at + 3] == kFillMark[3];
    if (!fill) {
      image.push_back(input[at++]);
      continue;
    }
    const std::uint8_t value = input[at + 4];
    const std::size_t count = static_cast<std::size_t>(input[at + 5]) << 16 |
                              static_cast<std::size_t>(input[at + 6]) << 8 | input[at + 7];
    image.resize(std::min(kMaxImage, image.size() + count), value);
    at += 8;
  }
  if (image.size() > kMaxImage) image.resize(kMaxImage);
  return image;
}

Bytes CompactImage(std::span<const std::uint8_t> image) {
  Bytes out;
  std::size_t at = 0;
  while (at < image.size()) {
    std::size_t run = 1;
    while (at + run < image.size() && image[at + run] == image[at] && run < 0xFFFFFF) ++run;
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
