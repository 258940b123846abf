/*
 * Keeps output in memory. CreateReplace empties or adds an entry in `files` and returns a File
 * bound to that vector and to the shared `written` counter. Later writes go straight into the map.
 * OpenAppend reuses such an entry at its end, or falls back to disk for paths never created here.
 * The existence checks look in memory first, then on disk. Each File refers into `files`; std::map
 * keeps references to an entry valid while other entries are added.
 */
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/io_error.h"

namespace veskar::testing {

// Reads from disk, writes into memory: output files are kept by path and
// folders are only noted, so that tests with tens of thousands of files or
// folders do not wait for a disk. Like a real one, it takes no path of
// kPathMax bytes or more.
class MemoryOutput : public platform::FileSystem {
 public:
  // A path of exactly 4096 bytes is already refused: ENAMETOOLONG from CreateReplace, false from
  // CreateFolderTree.
  static constexpr std::size_t kPathMax = 4096;

  std::map<std::string, std::vector<std::uint8_t>> files;
  std::set<std::string> folders;
  // Every byte written to any file, and every byte a file was extended by.
  std::uint64_t written = 0;

  std::unique_ptr<platform::ByteFile> CreateReplace(const std::string& path) override {
    if (path.size() >= kPathMax) platform::ThrowIoError(path, ENAMETOOLONG);
    files[path].clear();
    // `files[path]` finds the entry just cleared, so the File writes from position 0 into the
    // map's own vector.
    return std::make_unique<File>(files[path], path, 0, written);
  }
  std::unique_ptr<platform::ByteFile> OpenAppend(const std::string& path) override {
    auto it = files.find(path);
    if (it == files.end()) return FileSystem::OpenAppend(path);
    return std::make_unique<File>(it->second, path, it->second.size(), written);
  }
  bool FileExists(const std::string& path) override {
    // A path noted as a folder is never reported as a file, even if a file of that name exists on
    // disk.
    return files.count(path) != 0 || (folders.count(path) == 0 && FileSystem::FileExists(path));
  }
  bool FolderExists(const std::string& path) override {
    return folders.count(path) != 0 || FileSystem::FolderExists(path);
  }
  // Parents are not checked or noted; only the given path goes into `folders`.
  bool CreateFolder(const std::string& path) override { return CreateFolderTree(path); }
  bool CreateFolderTree(const std::string& path) override {
    if (path.size() >= kPathMax) return false;
    folders.insert(path);
    return true;
  }
  bool DeleteFile(const std::string& path) override { return files.erase(path) != 0; }
  // Moving fails when the source is missing or the target exists, so nothing is overwritten.
  bool MoveFile(const std::string& from, const std::string& to) override {
    auto it = files.find(from);
    if (it == files.end() || files.count(to) != 0) return false;
    files[to] = std::move(it->second);
    files.erase(from);
    return true;
  }

 private:
  class File final : public platform::ByteFile {
   public:
    File(std::vector<std::uint8_t>& bytes, std::string path, std::size_t at, std::uint64_t& written)
        : bytes_(bytes), path_(std::move(path)), at_(at), written_(written) {}
    using ByteFile::Write;
    std::size_t Read(std::span<std::uint8_t> out) override {
      // Reads from the position up to the end. Past the end, n is 0: with size 10 and position 12,
      // min(12,10) is 10, so 10 - 10 leaves 0.
      const std::size_t n = std::min(out.size(), bytes_.size() - std::min(at_, bytes_.size()));
      std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, out.begin());
      at_ += n;
      return n;
    }
    void Write(std::span<const std::uint8_t> bytes) override {
      // A write beyond the end zero-fills the gap. With size 4, position 6 and 2 bytes, the vector
      // grows to 8 and bytes 4 and 5 are 0.
      if (bytes_.size() < at_ + bytes.size()) bytes_.resize(at_ + bytes.size());
      std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at_));
      at_ += bytes.size();
      // Overwritten bytes count too, not only new ones.
      written_ += bytes.size();
    }
    void Seek(std::int64_t position) override { at_ = static_cast<std::size_t>(position); }
    std::int64_t Position() override { return static_cast<std::int64_t>(at_); }
    std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }
    void Truncate(std::int64_t length) override {
      const auto size = static_cast<std::size_t>(length);
      // Only growth adds to the counter; shrinking never lowers it.
      if (size > bytes_.size()) written_ += size - bytes_.size();
      bytes_.resize(size);
    }
    void Close() override {}
    const std::string& Path() const override { return path_; }

   private:
    std::vector<std::uint8_t>& bytes_;
    std::string path_;
    std::size_t at_;
    std::uint64_t& written_;
  };
};

}  // namespace veskar::testing
