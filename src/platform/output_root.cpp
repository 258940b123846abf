#include "platform/output_root.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

namespace veskar::platform {
namespace {

// Folders kept open at once: a realistic image has a few hundred folders,
// and descriptors are a limited resource of the process (1024 by default).
// When they are all taken, they are all closed: a hostile image that spreads
// its files over thousands of folders then costs one lookup per file, as it
// would without them.
constexpr std::size_t kKeptFolders = 256;

// The components of a relative path: empty and "." ones are left out.
// False (EXDEV) when one is "..", which could leave the folder.
bool SplitComponents(std::string_view path, std::vector<std::string_view>& parts) {
  parts.clear();
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      errno = EXDEV;
      return false;
    }
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return true;
}

std::string JoinComponents(const std::vector<std::string_view>& parts, std::size_t count) {
  std::string key;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) key += '/';
    key += parts[i];
  }
  return key;
}

// The system takes a path up to its first NUL.
std::string_view UpToNul(std::string_view path) {
  return path.substr(0, path.find('\0'));
}

bool IsLinkAt(int dir, const std::string& name) {
  struct stat st {};
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// openat that never follows a link in the last component: O_NOFOLLOW gives
// ELOOP for most flags, but an O_PATH open of a link as a folder gives
// ENOTDIR, which is told apart here.
int OpenNoFollow(int dir, const std::string& name, int flags) {
  const int fd = ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno == ENOTDIR && IsLinkAt(dir, name)) errno = ELOOP;
  return fd;
}

// What opening a path that names a folder as a file gives: with O_CREAT
// always EISDIR, else EISDIR for a folder and ENOTDIR for a file.
int FolderOnlyFailure(int dir, const std::string& name, bool creating) {
  struct stat st {};
  if (name.empty() || creating) {
    errno = EISDIR;
  } else if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // errno as fstatat left it
  } else if (S_ISLNK(st.st_mode)) {
    errno = ELOOP;
  } else {
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR;
  }
  return -1;
}

}  // namespace

// Where a path lies: the descriptor of its folder (kept by the root, never
// closed by the caller), its last component, and whether only a folder fits
// there (a trailing "/"). An empty name is the output folder itself.
struct OutputRoot::Place {
  int dir = -1;
  std::string name;
  bool folderOnly = false;
};

OutputRoot::OutputRoot(std::string folder, Lookup lookup)
    : folder_(std::move(folder)), lookup_(lookup) {}

OutputRoot::~OutputRoot() {
  Release();
}

void OutputRoot::Release() {
  CloseFolders();
  if (root_ >= 0) ::close(root_);
  root_ = -1;
}

void OutputRoot::CloseFolders() {
  for (const auto& [key, fd] : folders_) ::close(fd);
  folders_.clear();
}

int OutputRoot::Root() {
  if (root_ < 0) {
    root_ = ::open(folder_.empty() ? "/" : folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  return root_;
}

int OutputRoot::Folder(const std::string& key) {
  if (const auto found = folders_.find(key); found != folders_.end()) return found->second;
  const int root = Root();
  if (root < 0) return -1;
  const int fd = OpenBeneath(root, key, O_PATH | O_DIRECTORY);
  if (fd >= 0) folders_.emplace(key, fd);
  return fd;
}

int OutputRoot::OpenBeneath(int dir, const std::string& path, int flags) {
  if (lookup_ == Lookup::Kernel) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    lookup_ = Lookup::Walk;  // a kernel older than 5.6
  }
  return WalkBeneath(dir, path, flags);
}

int OutputRoot::WalkBeneath(int dir, const std::string& path, int flags) {
  std::vector<std::string_view> parts;
  if (!SplitComponents(path, parts)) return -1;
  int at = dir;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const int next = OpenNoFollow(at, std::string(parts[i]), last ? flags : O_PATH | O_DIRECTORY);
    const int error = errno;
    if (at != dir) ::close(at);
    errno = error;
    if (next < 0) return -1;
    at = next;
  }
  return at == dir ? ::fcntl(dir, F_DUPFD_CLOEXEC, 0) : at;
}

bool OutputRoot::Locate(std::string_view path, Place& place) {
  path = UpToNul(path);
  // The same limit as the whole path had, so that plain folders answer as
  // they always did.
  if (folder_.size() + 1 + path.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::vector<std::string_view> parts;
  if (!SplitComponents(path, parts)) return false;
  // Room for the folders of a call that locates two paths.
  if (folders_.size() + 2 > kKeptFolders) CloseFolders();
  place.folderOnly = !path.empty() && (path.back() == '/' || path.ends_with("/."));
  if (parts.empty()) {
    place.name.clear();
    place.dir = Root();
    return place.dir >= 0;
  }
  place.name = std::string(parts.back());
  const std::string key = JoinComponents(parts, parts.size() - 1);
  place.dir = key.empty() ? Root() : Folder(key);
  return place.dir >= 0;
}

int OutputRoot::CreateFile(std::string_view path) {
  Place place;
  if (!Locate(path, place)) return -1;
  if (place.name.empty() || place.folderOnly) return FolderOnlyFailure(place.dir, place.name, true);
  const int fd = OpenNoFollow(place.dir, place.name, O_RDWR | O_CREAT | O_TRUNC);
  if (fd >= 0 || errno != ELOOP) return fd;
  // A link where the file goes is replaced, as an existing file is; the
  // exclusive create fails rather than follow one put back meanwhile.
  if (::unlinkat(place.dir, place.name.c_str(), 0) != 0) return -1;
  return OpenNoFollow(place.dir, place.name, O_RDWR | O_CREAT | O_EXCL);
}

int OutputRoot::OpenFile(std::string_view path) {
  Place place;
  if (!Locate(path, place)) return -1;
  if (place.name.empty() || place.folderOnly)
    return FolderOnlyFailure(place.dir, place.name, false);
  return OpenNoFollow(place.dir, place.name, O_RDWR);
}

bool OutputRoot::Status(std::string_view path, struct stat& st) {
  Place place;
  if (!Locate(path, place)) return false;
  if (place.name.empty()) return ::fstat(place.dir, &st) == 0;
  if (::fstatat(place.dir, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (place.folderOnly && !S_ISDIR(st.st_mode)) {
    errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    return false;
  }
  return true;
}

bool OutputRoot::IsFolder(std::string_view path) {
  path = UpToNul(path);
  std::vector<std::string_view> parts;
  if (folder_.size() + 1 + path.size() >= PATH_MAX || !SplitComponents(path, parts)) return false;
  if (folders_.size() + 1 > kKeptFolders) CloseFolders();
  // Opened as a folder and kept: the files that follow are written into it.
  return (parts.empty() ? Root() : Folder(JoinComponents(parts, parts.size()))) >= 0;
}

bool OutputRoot::MakeFolder(std::string_view path) {
  Place place;
  if (!Locate(path, place)) return false;
  if (place.name.empty()) return true;
  if (::mkdirat(place.dir, place.name.c_str(), 0777) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st {};
  if (::fstatat(place.dir, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
  }
  return false;
}

bool OutputRoot::MakeFolderAt(std::string_view path, std::size_t length) {
  return MakeFolder(path.substr(0, length));
}

// mkdir -p below the output folder: the folder itself is tried first, so
// that the usual call (its parent exists) costs one system call however deep
// it lies; only missing parents are walked up to. A path too long for the
// system still gets every folder of it that fits, as a walk down from the
// top would make them.
bool OutputRoot::MakeFolderTree(std::string_view path) {
  path = UpToNul(path);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::vector<std::size_t> missing;  // prefix lengths still to make, deepest first
  std::size_t length = path.size();
  // A path the system cannot take at all is not tried: walking up from
  // thousands of levels too deep would cost a call per level, every time.
  auto fits = [&](std::size_t prefix) { return folder_.size() + 1 + prefix < PATH_MAX; };
  while (!fits(length) || !MakeFolderAt(path, length)) {
    if (fits(length) && errno != ENOENT && errno != ENAMETOOLONG) return false;
    missing.push_back(length);
    const std::size_t slash = path.substr(0, length).find_last_of('/');
    // The top folder is missing: so is the output folder (ENOENT).
    if (slash == std::string_view::npos || slash == 0) return false;
    length = slash;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!MakeFolderAt(path, *it)) return false;
  }
  return true;
}

bool OutputRoot::Remove(std::string_view path) {
  Place place;
  if (!Locate(path, place)) return false;
  if (place.name.empty() || place.folderOnly) {
    errno = place.name.empty() ? EISDIR : ENOTDIR;
    return false;
  }
  return ::unlinkat(place.dir, place.name.c_str(), 0) == 0;
}

bool OutputRoot::Move(std::string_view from, std::string_view to) {
  Place source;
  Place target;
  if (!Locate(from, source) || !Locate(to, target)) return false;
  if (source.name.empty() || source.folderOnly || target.name.empty() || target.folderOnly) {
    return false;
  }
  // Only files move: a folder (or a link) that stands where a file was
  // expected stays.
  struct stat st {};
  if (::fstatat(source.dir, source.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) {
    return false;
  }
  if (IsLinkAt(target.dir, target.name) && ::unlinkat(target.dir, target.name.c_str(), 0) != 0) {
    return false;
  }
  const char* sourceName = source.name.c_str();
  const char* targetName = target.name.c_str();
  if (::renameat2(source.dir, sourceName, target.dir, targetName, RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without an atomic no-replace rename: test, then rename.
  if (::fstatat(target.dir, targetName, &st, AT_SYMLINK_NOFOLLOW) == 0) return false;
  return ::renameat(source.dir, sourceName, target.dir, targetName) == 0;
}

bool OutputRoot::Reachable() {
  return Root() >= 0;
}

std::size_t OutputRoot::ComponentsLength(std::string_view path, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; seen < count && at < path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(at, end - at);
    if (!part.empty() && part != ".") ++seen;
    at = seen < count ? end + 1 : end;
  }
  return std::min(at, path.size());
}

std::size_t OutputRoot::LinkDepth(std::string_view path) {
  std::vector<std::string_view> parts;
  const int root = Root();
  if (root < 0 || !SplitComponents(UpToNul(path), parts)) return 0;
  // Each prefix is looked up through folders already found not to be links.
  for (std::size_t depth = 1; depth <= parts.size(); ++depth) {
    struct stat st {};
    const std::string prefix = JoinComponents(parts, depth);
    if (::fstatat(root, prefix.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    if (S_ISLNK(st.st_mode)) return depth;
  }
  return 0;
}

}  // namespace veskar::platform
