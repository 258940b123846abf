#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace veskar::platform {

// The output folder of a job, opened once, and every file and folder below
// it reached relative to its descriptor without following a symbolic link.
// An output folder may come from someone else (it is by default the folder
// that holds the image): a link planted in it must never make the job write
// outside it. The folder itself is opened as named, links in its own path
// included, since the user named it.
//
// Paths below the folder are relative, native and "/"-separated; empty and
// "." components are skipped, a ".." component is refused (EXDEV). Every
// call answers as the system call on the whole path would on a plain folder
// tree (the same errno, including ENAMETOOLONG for a whole path of PATH_MAX
// bytes or more); a symbolic link on the way gives ELOOP.
class OutputRoot {
 public:
  // Kernel: openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or the walk
  // where the kernel lacks it (ENOSYS). Walk: openat with O_NOFOLLOW, one
  // folder at a time.
  enum class Lookup { Kernel, Walk };

  // `folder` is the output folder as given; "" is "/".
  explicit OutputRoot(std::string folder, Lookup lookup = Lookup::Kernel);
  ~OutputRoot();
  OutputRoot(const OutputRoot&) = delete;
  OutputRoot& operator=(const OutputRoot&) = delete;

  const std::string& folder() const { return folder_; }

  // Creates the file or empties the regular file there; a symbolic link in
  // its place is removed first and the file is then created exclusively.
  // Returns the open descriptor (read and write), or -1 with errno.
  int CreateFile(std::string_view path);
  // Opens an existing file for reading and writing; -1 with errno.
  int OpenFile(std::string_view path);
  // lstat of the entry itself; false with errno.
  bool Status(std::string_view path, struct stat& st);
  bool IsFolder(std::string_view path);
  // One folder whose parent exists; true when it is a folder afterwards.
  bool MakeFolder(std::string_view path);
  // A folder with every missing folder above it, the output folder included.
  bool MakeFolderTree(std::string_view path);
  // Removes the entry (a file or a link itself, never a folder).
  bool Remove(std::string_view path);
  // Moves a regular file; a symbolic link at the target is removed first,
  // anything else there makes the move fail.
  bool Move(std::string_view from, std::string_view to);

  // Whether the output folder can be opened; false with errno.
  bool Reachable();
  // Closes every descriptor; the next call opens what it needs again.
  void Release();

  // How many components of `path`, counted from the top, reach the first
  // symbolic link on it; 0 when it has none.
  std::size_t LinkDepth(std::string_view path);
  // The length of the start of `path` that holds its first `count`
  // components (empty and "." ones not counted).
  static std::size_t ComponentsLength(std::string_view path, std::size_t count);

 private:
  struct Place;

  int Root();
  // The descriptor of the folder `key` below the output folder (components
  // joined by "/"), opened once and kept; -1 with errno.
  int Folder(const std::string& key);
  int OpenBeneath(int dir, const std::string& path, int flags);
  int WalkBeneath(int dir, const std::string& path, int flags);
  bool Locate(std::string_view path, Place& place);
  bool MakeFolderAt(std::string_view path, std::size_t length);
  void CloseFolders();

  std::string folder_;
  Lookup lookup_;
  int root_ = -1;
  std::unordered_map<std::string, int> folders_;
};

}  // namespace veskar::platform
