#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/file_reading.h"
#include "platform/io_error.h"

namespace veskar::platform {
namespace {

class PosixByteFile final : public ByteFile {
 public:
  PosixByteFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixByteFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::size_t Read(std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::read(Fd(), out.data() + done, out.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ThrowIoError(path_);
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  void Write(std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(Fd(), bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ThrowIoError(path_);
      done += static_cast<std::size_t>(n);
    }
  }

  void Seek(std::int64_t position) override {
    if (::lseek(Fd(), position, SEEK_SET) < 0) ThrowIoError(path_);
  }

  std::int64_t Position() override {
    const off_t at = ::lseek(Fd(), 0, SEEK_CUR);
    if (at < 0) ThrowIoError(path_);
    return at;
  }

  std::int64_t Size() override {
    struct stat st {};
    if (::fstat(Fd(), &st) != 0) ThrowIoError(path_);
    return st.st_size;
  }

  void Truncate(std::int64_t length) override {
    if (::ftruncate(Fd(), length) != 0) ThrowIoError(path_);
  }

  void Close() override {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) ThrowIoError(path_);
  }

  const std::string& Path() const override { return path_; }

 private:
  int Fd() const {
    if (fd_ < 0) ThrowIoError(path_, EBADF);
    return fd_;
  }

  int fd_;
  std::string path_;
};

std::unique_ptr<ByteFile> Open(const std::string& shown, const std::string& native, int flags) {
  const int fd = ::open(native.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) ThrowIoError(shown);
  return std::make_unique<PosixByteFile>(fd, shown);
}

bool IsFolder(const char* native) {
  struct stat st {};
  return ::stat(native, &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the folder of prefix length `length` of `path` (cut there by a NUL
// for the call); true when it is a folder afterwards. ENOENT is left in errno
// when its parent is missing.
bool MakeFolderAt(std::string& path, std::size_t length) {
  const char kept = path[length];
  path[length] = '\0';
  bool made = ::mkdir(path.c_str(), 0777) == 0;
  if (!made && errno == EEXIST) {
    made = IsFolder(path.c_str());
    if (!made) errno = ENOTDIR;
  }
  path[length] = kept;
  return made;
}

// mkdir -p: the folder itself is tried first, so that the usual call (its
// parent exists) costs one system call however deep it lies; only missing
// parents are walked up to. A path too long for the system still gets every
// folder of it that fits, as a walk down from the top would make them.
bool MakeFolderTree(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::vector<std::size_t> missing;  // prefix lengths still to make, deepest first
  std::size_t length = path.size();
  // A path the system cannot take at all is not tried: walking up from
  // thousands of levels too deep would cost a call per level, every time.
  auto fits = [](std::size_t prefix) { return prefix < PATH_MAX; };
  while (!fits(length) || !MakeFolderAt(path, length)) {
    if (fits(length) && errno != ENOENT && errno != ENAMETOOLONG) return false;
    missing.push_back(length);
    const std::size_t slash = std::string_view(path.data(), length).find_last_of('/');
    if (slash == std::string_view::npos || slash == 0) return false;
    length = slash;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!MakeFolderAt(path, *it)) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<ByteFile> FileSystem::OpenRead(const std::string& path) {
  auto file = Open(path, Native(path), O_RDONLY);
  struct stat st {};
  if (::stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ThrowIoError(path, EISDIR);
  return file;
}

std::unique_ptr<ByteFile> FileSystem::CreateReplace(const std::string& path) {
  if (const auto below = Below(path)) {
    const int fd = root_->CreateFile(NativeBelow(*below));
    if (fd < 0) ThrowBelow(path, *below);
    return std::make_unique<PosixByteFile>(fd, path);
  }
  return Open(path, Native(path), O_RDWR | O_CREAT | O_TRUNC);
}

std::unique_ptr<ByteFile> FileSystem::OpenAppend(const std::string& path) {
  std::unique_ptr<ByteFile> file;
  if (const auto below = Below(path)) {
    const int fd = root_->OpenFile(NativeBelow(*below));
    if (fd < 0) ThrowBelow(path, *below);
    file = std::make_unique<PosixByteFile>(fd, path);
  } else {
    file = Open(path, Native(path), O_RDWR);
  }
  file->Seek(file->Size());
  return file;
}

FileBytes FileSystem::ReadAll(const std::string& path) {
  auto file = OpenRead(path);
  FileBytes bytes = ReadWholeFile(*file);
  file->Close();
  return bytes;
}

void FileSystem::Save(const std::string& path, std::span<const std::uint8_t> bytes) {
  auto file = CreateReplace(path);
  file->Write(bytes);
  file->Close();
}

std::optional<IoError> FileSystem::TrySave(const std::string& path,
                                           std::span<const std::uint8_t> bytes) {
  try {
    Save(path, bytes);
    return std::nullopt;
  } catch (const OutputLimitError&) {
    throw;  // not a failure of this file: the job cannot write any more
  } catch (const IoError& error) {
    return error;
  }
}

bool FileSystem::FileExists(const std::string& path) {
  struct stat st {};
  if (const auto below = Below(path)) {
    return root_->Status(NativeBelow(*below), st) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
  }
  return ::stat(Native(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::optional<std::int64_t> FileSystem::SizeOfFile(const std::string& path) {
  struct stat st {};
  if (const auto below = Below(path)) {
    if (!root_->Status(NativeBelow(*below), st) || S_ISLNK(st.st_mode)) return std::nullopt;
  } else if (::stat(Native(path).c_str(), &st) != 0) {
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

bool FileSystem::FolderExists(const std::string& path) {
  if (const auto below = Below(path)) return root_->IsFolder(NativeBelow(*below));
  struct stat st {};
  return ::stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileSystem::FolderHasEntries(const std::string& path) {
  const std::filesystem::path native(Native(path));
  std::error_code error;
  if (!std::filesystem::is_directory(native, error)) return false;
  return !std::filesystem::is_empty(native, error) || error;
}

bool FileSystem::CreateFolder(const std::string& path) {
  if (const auto below = Below(path)) return root_->MakeFolder(NativeBelow(*below));
  if (::mkdir(Native(path).c_str(), 0777) == 0) return true;
  return FolderExists(path);
}

bool FileSystem::CreateFolderTree(const std::string& path) {
  if (path.empty()) return false;
  if (const auto below = Below(path)) {
    const std::string native = NativeBelow(*below);
    if (root_->MakeFolderTree(native)) return true;
    // The output folder is the user's: made as named, as the folders above it.
    if (errno != ENOENT || root_->Reachable()) return false;
    return MakeFolderTree(root_->folder()) && root_->MakeFolderTree(native);
  }
  return MakeFolderTree(Native(path));
}

void FileSystem::PrepareOutputFolder(const std::string& path) {
  if (!CreateFolderTree(path)) {
    const int error = errno;
    throw IoError(path, std::string("cannot create the output folder: ") + std::strerror(error),
                  error);
  }
  // access() answers for the real user, who runs the job; a read-only file
  // system answers EROFS even to root.
  if (::access(Native(path).c_str(), W_OK | X_OK) != 0 && errno != ENOENT) {
    const int error = errno;
    throw IoError(path, std::string("cannot write to the output folder: ") + std::strerror(error),
                  error);
  }
}

bool FileSystem::DeleteFile(const std::string& path) {
  if (const auto below = Below(path)) return root_->Remove(NativeBelow(*below));
  return ::unlink(Native(path).c_str()) == 0;
}

bool FileSystem::MoveFile(const std::string& from, const std::string& to) {
  const auto fromBelow = Below(from);
  const auto toBelow = Below(to);
  if (fromBelow && toBelow) return root_->Move(NativeBelow(*fromBelow), NativeBelow(*toBelow));
  // A move never crosses the edge of the output folder.
  if (fromBelow || toBelow) return false;
  const std::string source = Native(from);
  const std::string target = Native(to);
  // Only files move: a folder that stands where a file was expected stays.
  struct stat sourceStat {};
  if (::lstat(source.c_str(), &sourceStat) != 0 || S_ISDIR(sourceStat.st_mode)) return false;
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without an atomic no-replace rename: test, then rename.
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) return false;
  return ::rename(source.c_str(), target.c_str()) == 0;
}

void FileSystem::SetJobPaths(std::string input, std::string outputFolder) {
  input_ = std::move(input);
  root_ = std::make_unique<OutputRoot>(std::move(outputFolder), lookup_);
}

std::optional<std::string_view> FileSystem::Below(const std::string& path) const {
  if (!root_) return std::nullopt;
  const std::string& folder = root_->folder();
  if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0 ||
      path[folder.size()] != '/') {
    return std::nullopt;
  }
  return std::string_view(path).substr(folder.size() + 1);
}

std::string FileSystem::Native(const std::string& path) const {
  if (path == input_) return path;
  if (const auto below = Below(path)) return root_->folder() + "/" + NativeBelow(*below);
  return path;
}

std::string FileSystem::ToUtf8(std::string_view text) const {
  // The longest of the job's paths that the text starts with stays as given.
  std::size_t given = 0;
  const auto keep = [&](std::string_view path) {
    if (!text.starts_with(path)) return;
    if (text.size() == path.size() || text[path.size()] == '/' || text[path.size()] == ':') {
      given = std::max(given, path.size());
    }
  };
  keep(input_);
  if (root_) keep(root_->folder());
  return std::string(text.substr(0, given)) + CodePageToUtf8(text.substr(given), page_);
}

void FileSystem::ThrowBelow(const std::string& path, std::string_view below) {
  const int error = errno;
  if (error == ELOOP) {
    if (const std::size_t depth = root_->LinkDepth(NativeBelow(below)); depth > 0) {
      const std::string_view link = below.substr(0, OutputRoot::ComponentsLength(below, depth));
      throw IoError(path, std::string(link) + " is a symbolic link, not followed");
    }
  }
  ThrowIoError(path, error);
}

}  // namespace veskar::platform
