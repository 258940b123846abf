#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"

namespace veskar::platform {

// Files and folders held in memory: a job runs on it exactly as on the disk
// and leaves nothing behind. The fuzz targets run every input on it (an input
// then costs no system call), and a listing of what a job would write runs
// the job on it with SizesOnly, which counts the bytes written without
// keeping them.
//
// It answers as a POSIX disk does wherever a job can tell: paths are taken up
// to their first NUL; empty and "." components are skipped; a component
// longer than 255 bytes or a path of 4096 bytes or more is refused
// (ENAMETOOLONG); a file needs an existing parent folder (ENOENT, ENOTDIR); a
// folder cannot be opened for writing (EISDIR); a trailing "/" names only a
// folder; open files keep their content through a delete or a move (the
// handle owns it, as an inode would), and a replace empties that same content,
// as O_TRUNC does; extending a file leaves a hole of zeros that takes no
// memory; folders are never removed. A relative path names nothing: every
// path of a job is absolute.
//
// Like every FileSystem, its virtual members take paths in the program's code
// page. The members of its own (for the owner of the layer, not for jobs)
// take and give native UTF-8 paths.
class MemoryFileSystem : public FileSystem {
 public:
  static constexpr std::size_t kMaxName = 255;
  static constexpr std::size_t kMaxPath = 4095;

  enum class Contents {
    Kept,       // files hold what was written
    SizesOnly,  // files hold only their size: reading what was written raises ENODATA
  };

  // Opening a file that is not held here for reading opens it on
  // `readThrough` when given (a listing job reads its input from the disk).
  explicit MemoryFileSystem(Contents contents = Contents::Kept, FileSystem* readThrough = nullptr);
  ~MemoryFileSystem() override;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  std::unique_ptr<ByteFile> OpenRead(const std::string& path) override;
  std::unique_ptr<ByteFile> CreateReplace(const std::string& path) override;
  std::unique_ptr<ByteFile> OpenAppend(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  std::optional<std::int64_t> SizeOfFile(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  bool CreateFolder(const std::string& path) override;
  bool CreateFolderTree(const std::string& path) override;
  void PrepareOutputFolder(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  bool MoveFile(const std::string& from, const std::string& to) override;

  // Removes every file and folder but the root.
  void Clear();
  // Makes the read-only file `path` whose bytes are `bytes`, and every folder
  // above it. The caller keeps the bytes alive and unchanged until Clear().
  void AddReadOnlyFile(const std::string& path, std::span<const std::uint8_t> bytes);
  // Makes the file `path` of `size` bytes, and every folder above it, for a
  // file that the disk holds: until it is written, only its size is known
  // here and reading it reads the disk through `readThrough`.
  void AddDiskFile(const std::string& path, std::int64_t size);
  // Makes the folder `path` and every folder above it.
  void AddDiskFolder(const std::string& path) { MakeFolderTree(path); }
  // Whether `path` is still the read-only file made with these bytes.
  bool HoldsReadOnlyFile(const std::string& path, std::span<const std::uint8_t> bytes) const;

  struct Entry {
    std::string path;  // relative to the listed folder, "/" between names
    bool folder = false;
    std::int64_t size = 0;

    bool operator==(const Entry&) const = default;
  };
  // Every file and folder below the folder `root`, sorted by path.
  std::vector<Entry> List(const std::string& root) const;
  // The first `limit` bytes of the file `path` (fewer when it is shorter);
  // raises IoError as OpenRead would, and ENODATA for a SizesOnly file.
  std::vector<std::uint8_t> Head(const std::string& path, std::size_t limit) const;

  struct Content;

 private:
  struct Node {
    bool folder = false;
    std::shared_ptr<Content> content;  // files only
  };
  // A path as the kernel resolves it.
  struct Where {
    int error = 0;            // errno of the lookup; 0 when the path can be used
    std::string key;          // normalised: "/" and components joined by "/"
    bool folderOnly = false;  // a trailing "/" or a last "." or "..": only a folder fits
    bool dotLast = false;     // a last "." or "..": names a folder that must exist
  };
  // Lookups by std::string_view, without building a key.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>{}(key);
    }
  };

  Where Resolve(const std::string& path) const;
  const Node* Find(std::string_view key) const;
  // 0 when the folder above `key` exists, else why not (ENOENT, ENOTDIR).
  int ParentError(const std::string& key) const;
  // The file at native `path`, or the error a disk gives for opening it.
  const Node& ExistingFile(const std::string& shown, const std::string& path) const;
  std::unique_ptr<ByteFile> Open(const std::string& shown, const Node& node, bool writable,
                                 bool atEnd);
  bool MakeFolderTree(const std::string& path);
  // Puts `content` at native `path`, replacing what is there, with every
  // folder above it.
  void PlaceFile(const std::string& path, std::shared_ptr<Content> content);
  bool IsFolder(const std::string& path) const;
  std::shared_ptr<Content> NewContent() const;

  Contents contents_;
  FileSystem* readThrough_;
  std::unordered_map<std::string, Node, KeyHash, std::equal_to<>> nodes_;
};

}  // namespace veskar::platform
