#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"

namespace veskar::fuzz {

// Files and folders of one fuzz input, held in memory so that an input costs
// no system call (on the real disk, writing the input and creating and
// removing the output tree took about half of a short input's time).
//
// It answers as a POSIX disk does wherever the program can tell: paths are
// taken up to their first NUL; empty and "." components are skipped; a
// component longer than 255 bytes or a path of 4096 bytes or more is refused
// (ENAMETOOLONG); a file needs an existing parent folder (ENOENT, ENOTDIR);
// a folder cannot be opened for writing (EISDIR); a trailing "/" names only a
// folder; open files keep their content through a delete, a move or a replace
// (the handle owns it, as an inode would); extending a file leaves a hole of
// zeros that takes no memory; folders are never removed. The input file is
// read-only: nothing the program can call writes it.
//
// Paths are native (UTF-8); `shown` is the program's own path, which errors
// name.
class MemoryDisk {
 public:
  static constexpr std::size_t kMaxName = 255;
  static constexpr std::size_t kMaxPath = 4095;

  MemoryDisk();
  ~MemoryDisk();
  MemoryDisk(const MemoryDisk&) = delete;
  MemoryDisk& operator=(const MemoryDisk&) = delete;

  // Empties the disk, then makes every folder down to `output` and `input`,
  // and the read-only file `input` whose bytes are `bytes` (the caller keeps
  // them alive and unchanged until the next Reset()).
  void Reset(const std::string& input, std::span<const std::uint8_t> bytes,
             const std::string& output);
  // Frees everything the last input made.
  void Clear();

  std::unique_ptr<platform::ByteFile> OpenRead(const std::string& shown, const std::string& path);
  std::unique_ptr<platform::ByteFile> CreateReplace(const std::string& shown,
                                                    const std::string& path);
  std::unique_ptr<platform::ByteFile> OpenAppend(const std::string& shown, const std::string& path);
  bool FileExists(const std::string& path) const;
  bool FolderExists(const std::string& path) const;
  bool CreateFolder(const std::string& path);
  bool CreateFolderTree(const std::string& path);
  bool DeleteFile(const std::string& path);
  bool MoveFile(const std::string& from, const std::string& to);

  // Everything below the folder `top` (native, normalised), one line per
  // entry as Sandbox::ListOutput() writes them.
  std::vector<std::string> List(const std::string& top) const;

  // The input file is still there, read-only, with the bytes given to Reset().
  bool InputIntact() const;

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
  // The file at `path`, or the error a disk gives for opening it.
  const Node& ExistingFile(const std::string& shown, const std::string& path) const;
  std::unique_ptr<platform::ByteFile> Open(const std::string& shown, const Node& node,
                                           bool writable, bool atEnd);

  std::unordered_map<std::string, Node, KeyHash, std::equal_to<>> nodes_;
  std::string input_;
  std::shared_ptr<Content> inputContent_;
};

// One line of an output listing: "name/" for a folder, "name size hash" for
// a file, `name` relative to the listed folder; the hash covers `head`, the
// first kListedBytes bytes (a file may be a hole of gigabytes).
constexpr std::int64_t kListedBytes = 1 << 20;
std::string ListingLine(const std::string& name, bool folder, std::int64_t size,
                        std::span<const std::uint8_t> head);

}  // namespace veskar::fuzz
