/*
 * Keeps a whole file system in memory: nodes_ maps each normalized absolute key to a folder or a
 * file, and a file's bytes live in a Content shared by the map and every MemoryFile open on it, so
 * one handle sees another's writes and keeps working after a move. The overridden operations pass
 * the path through Native, Resolve turns it lexically into a key, and ParentError gives the
 * kernel's error for a bad parent. With a read-through file system, OpenRead hands on paths not
 * held here and unwritten disk files.
 */
#include "platform/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/io_error.h"

namespace veskar::platform {

// A file's bytes in pages, so that a hole costs nothing and no single
// allocation is large (the sanitizer maps and unmaps every large one). A
// page holds what was written into it, up to kPage bytes; the rest of it
// reads as zeros, so a small file takes little.
struct MemoryFileSystem::Content {
  // 64 KiB pages: byte 70000 lies in page 1 at offset 4464, since 70000 = 65536 + 4464.
  static constexpr std::int64_t kPage = 64 << 10;

  // Page number to the bytes written into that page; a missing page, or the part past a short
  // page's end, is a hole that reads as zeros.
  std::map<std::int64_t, std::vector<std::uint8_t>> pages;
  std::int64_t size = 0;
  // Only the size is kept; what was written cannot be read back.
  bool sizesOnly = false;
  // A read-only file: these bytes, never written.
  bool readOnly = false;
  // A file of the disk, known by its size until it is written: reading it
  // reads the disk.
  bool onDisk = false;
  // A span: the caller's bytes are not copied and must outlive every handle on the file.
  std::span<const std::uint8_t> fixed;

  // Reads up to out.size() bytes at `at`; `path` names the file in errors.
  std::size_t ReadAt(const std::string& path, std::int64_t at, std::span<std::uint8_t> out) const {
    if (at >= size) return 0;
    // Clamped to the end: size 10, at 7 and an 8-byte buffer give n = 3.
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(out.size()), size - at));
    // No handle writes or resizes a read-only file, so fixed covers all size bytes.
    if (readOnly) {
      std::memcpy(out.data(), fixed.data() + at, n);
      return n;
    }
    // Sizes-only content keeps no bytes, so a read raises ENODATA rather than returning zeros.
    if (sizesOnly) ThrowIoError(path, ENODATA);
    for (std::size_t done = 0; done < n;) {
      const std::int64_t position = at + static_cast<std::int64_t>(done);
      // Each pass stops at the page's end: at 70000 the offset is 4464, so at most 61072 bytes
      // come from page 1 before page 2 is looked up.
      const auto offset = static_cast<std::size_t>(position % kPage);
      const auto chunk = std::min(n - done, static_cast<std::size_t>(kPage) - offset);
      const auto page = pages.find(position / kPage);
      std::size_t held = 0;
      // Only bytes the page holds are copied; the memset fills the rest of the chunk, or all of it
      // for a missing page, with zeros.
      if (page != pages.end() && page->second.size() > offset) {
        held = std::min(chunk, page->second.size() - offset);
        std::memcpy(out.data() + done, page->second.data() + offset, held);
      }
      std::memset(out.data() + done + held, 0, chunk - held);
      done += chunk;
    }
    return n;
  }

  void WriteAt(std::int64_t at, std::span<const std::uint8_t> bytes) {
    // Any write ends read-through: OpenRead passes a disk file on only while onDisk is set.
    onDisk = false;
    // A write past the end leaves a hole: size 10 and 5 bytes at 100 give size 105, with bytes 10
    // to 99 reading as zeros.
    size = std::max(size, at + static_cast<std::int64_t>(bytes.size()));
    if (sizesOnly) return;
    for (std::size_t done = 0; done < bytes.size();) {
      const std::int64_t position = at + static_cast<std::int64_t>(done);
      const auto offset = static_cast<std::size_t>(position % kPage);
      const auto chunk = std::min(bytes.size() - done, static_cast<std::size_t>(kPage) - offset);
      // operator[] creates a missing page; it grows only to this chunk's end, so a page stays as
      // short as its last written byte.
      auto& page = pages[position / kPage];
      if (page.size() < offset + chunk) page.resize(offset + chunk);
      std::memcpy(page.data() + offset, bytes.data() + done, chunk);
      done += chunk;
    }
  }

  // Bytes past a shrunk end read as zeros when the file grows again.
  void Resize(std::int64_t length) {
    onDisk = false;
    if (length < size) {
      // Pages that start at or after the new end go: length 70000 erases from page 2 on and cuts
      // page 1 to 4464 bytes; length 65536 erases from page 1 and finds none to cut.
      pages.erase(pages.lower_bound((length + kPage - 1) / kPage), pages.end());
      const auto last = pages.find(length / kPage);
      if (last != pages.end()) {
        last->second.resize(
            std::min(last->second.size(), static_cast<std::size_t>(length % kPage)));
      }
    }
    size = length;
  }
};

namespace {

// An open file: its own position over content that the file system shares.
class MemoryFile final : public ByteFile {
 public:
  MemoryFile(std::shared_ptr<MemoryFileSystem::Content> content, std::string path, bool writable,
             std::int64_t position)
      : content_(std::move(content)),
        path_(std::move(path)),
        writable_(writable),
        position_(position) {}

  using ByteFile::Write;
  // Handles share content, so this reads what any of them wrote.
  std::size_t Read(std::span<std::uint8_t> out) override {
    RequireOpen();
    const std::size_t n = content_->ReadAt(path_, position_, out);
    position_ += static_cast<std::int64_t>(n);
    return n;
  }
  void Write(std::span<const std::uint8_t> bytes) override {
    RequireOpen();
    if (!writable_) ThrowIoError(path_, EBADF);
    content_->WriteAt(position_, bytes);
    position_ += static_cast<std::int64_t>(bytes.size());
  }
  void Seek(std::int64_t position) override {
    RequireOpen();
    if (position < 0) ThrowIoError(path_, EINVAL);
    position_ = position;
  }
  std::int64_t Position() override {
    RequireOpen();
    return position_;
  }
  std::int64_t Size() override {
    RequireOpen();
    return content_->size;
  }
  void Truncate(std::int64_t length) override {
    RequireOpen();
    if (!writable_ || length < 0) ThrowIoError(path_, EINVAL);
    content_->Resize(length);
  }
  // Only marks this handle: the content stays in the file system, a second close does nothing, and
  // every later call but Path raises EBADF.
  void Close() override { closed_ = true; }
  const std::string& Path() const override { return path_; }

 private:
  void RequireOpen() const {
    if (closed_) ThrowIoError(path_, EBADF);
  }

  std::shared_ptr<MemoryFileSystem::Content> content_;
  std::string path_;
  bool writable_;
  bool closed_ = false;
  std::int64_t position_;
};

// The components of a path up to its first NUL, as the kernel walks them.
template <typename Visit>
void ForEachComponent(const std::string& path, Visit visit) {
  // Empty parts from a leading or doubled slash are visited, a trailing slash adds none: "/a//b"
  // gives "", "a", "", "b"; a false from visit stops the walk.
  const std::string_view text(path.c_str());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('/', at);
    if (end == std::string_view::npos) end = text.size();
    if (!visit(text.substr(at, end - at))) return;
    at = end + 1;
  }
}

// Drops the last component of a key: "/a/b" becomes "/a", and "/a" becomes the empty key, which
// callers treat as the root.
void Up(std::string& key) {
  key.resize(key.rfind('/'));
}

}  // namespace

MemoryFileSystem::MemoryFileSystem(Contents contents, FileSystem* readThrough)
    : contents_(contents), readThrough_(readThrough) {
  Clear();
}

MemoryFileSystem::~MemoryFileSystem() = default;

void MemoryFileSystem::Clear() {
  nodes_.clear();
  nodes_.emplace("/", Node{true, nullptr});
}

std::shared_ptr<MemoryFileSystem::Content> MemoryFileSystem::NewContent() const {
  auto content = std::make_shared<Content>();
  content->sizesOnly = contents_ == Contents::SizesOnly;
  return content;
}

// Makes the folders above, then replaces any node at the key; the parent of "/a" is "/", as max
// lifts rfind's 0 to 1.
void MemoryFileSystem::PlaceFile(const std::string& path, std::shared_ptr<Content> content) {
  const Where where = Resolve(path);
  if (where.error != 0) ThrowIoError(path, where.error);
  if (where.key != "/")
    MakeFolderTree(where.key.substr(0, std::max<std::size_t>(1, where.key.rfind('/'))));
  nodes_[where.key] = Node{false, std::move(content)};
}

void MemoryFileSystem::AddReadOnlyFile(const std::string& path,
                                       std::span<const std::uint8_t> bytes) {
  auto content = std::make_shared<Content>();
  content->readOnly = true;
  content->fixed = bytes;
  content->size = static_cast<std::int64_t>(bytes.size());
  PlaceFile(path, std::move(content));
}

// A file known only by its size: OpenRead reads it from the read-through file system until
// something writes it.
void MemoryFileSystem::AddDiskFile(const std::string& path, std::int64_t size) {
  auto content = std::make_shared<Content>();
  content->sizesOnly = true;
  content->onDisk = true;
  content->size = size;
  PlaceFile(path, std::move(content));
}

// True only when the file still refers to these very bytes (same address and size) at that size;
// equal bytes held elsewhere do not count.
bool MemoryFileSystem::HoldsReadOnlyFile(const std::string& path,
                                         std::span<const std::uint8_t> bytes) const {
  const Where where = Resolve(path);
  const Node* node = where.error == 0 ? Find(where.key) : nullptr;
  if (node == nullptr || node->folder || !node->content->readOnly) return false;
  const Content& content = *node->content;
  return content.fixed.data() == bytes.data() && content.fixed.size() == bytes.size() &&
         content.size == static_cast<std::int64_t>(bytes.size());
}

// Lexical, following no link: an empty or relative path gives ENOENT, an over-long text or
// component ENAMETOOLONG; "/a/./b/../c/" becomes "/a/c" with folderOnly, and ".." at the root
// stays there.
MemoryFileSystem::Where MemoryFileSystem::Resolve(const std::string& path) const {
  Where where;
  const std::string_view text(path.c_str());
  if (text.empty() || text.front() != '/') {
    where.error = ENOENT;
    return where;
  }
  if (text.size() > kMaxPath) {
    where.error = ENAMETOOLONG;
    return where;
  }
  where.key.reserve(text.size());
  std::string_view last;
  ForEachComponent(path, [&](std::string_view part) {
    if (part.size() > kMaxName) {
      where.error = ENAMETOOLONG;
      return false;
    }
    if (part == "..") {
      if (!where.key.empty()) Up(where.key);
    } else if (!part.empty() && part != ".") {
      where.key += '/';
      where.key += part;
    }
    last = part;
    return true;
  });
  if (where.key.empty()) where.key = "/";
  where.dotLast = last == "." || last == "..";
  where.folderOnly = text.back() == '/' || where.dotLast;
  return where;
}

const MemoryFileSystem::Node* MemoryFileSystem::Find(std::string_view key) const {
  const auto found = nodes_.find(key);
  return found == nodes_.end() ? nullptr : &found->second;
}

// The kernel's error for the key's parent: 0 when it is a folder, ENOTDIR when the nearest
// existing node above is a file, ENOENT when the parent is missing but a folder above exists; with
// "/a" a folder, "/a/b/c" gives ENOENT.
int MemoryFileSystem::ParentError(const std::string& key) const {
  std::string up = key;
  bool parent = true;
  while (up.size() > 1) {
    Up(up);
    if (up.empty()) up = "/";
    if (const Node* node = Find(up)) {
      if (!node->folder) return ENOTDIR;
      return parent ? 0 : ENOENT;
    }
    parent = false;
  }
  return 0;
}

std::unique_ptr<ByteFile> MemoryFileSystem::Open(const std::string& shown, const Node& node,
                                                 bool writable, bool atEnd) {
  return std::make_unique<MemoryFile>(node.content, shown, writable,
                                      atEnd ? node.content->size : 0);
}

// Checks in the kernel's order: resolving, a missing node (the parent's error or ENOENT), a folder
// (EISDIR), a trailing slash on a file (ENOTDIR); `shown` names the file in errors.
const MemoryFileSystem::Node& MemoryFileSystem::ExistingFile(const std::string& shown,
                                                             const std::string& path) const {
  const Where where = Resolve(path);
  if (where.error != 0) ThrowIoError(shown, where.error);
  const Node* node = Find(where.key);
  if (node == nullptr) {
    const int error = ParentError(where.key);
    ThrowIoError(shown, error != 0 ? error : ENOENT);
  }
  if (node->folder) ThrowIoError(shown, EISDIR);
  if (where.folderOnly) ThrowIoError(shown, ENOTDIR);
  return *node;
}

// With a read-through file system, a path held nowhere here, or held as a disk file not yet
// written, is opened there by its given path; anything else, an unresolvable path included, is
// opened here or raises.
std::unique_ptr<ByteFile> MemoryFileSystem::OpenRead(const std::string& path) {
  const std::string native = Native(path);
  if (readThrough_ != nullptr) {
    const Where where = Resolve(native);
    const Node* node = where.error == 0 ? Find(where.key) : nullptr;
    if (where.error == 0 && (node == nullptr || (!node->folder && node->content->onDisk))) {
      readThrough_->setCodePage(codePage());
      return readThrough_->OpenRead(path);
    }
  }
  return Open(path, ExistingFile(path, native), false, false);
}

std::unique_ptr<ByteFile> MemoryFileSystem::CreateReplace(const std::string& path) {
  const Where where = Resolve(Native(path));
  if (where.error != 0) ThrowIoError(path, where.error);
  auto found = nodes_.find(where.key);
  if (found != nodes_.end()) {
    const Node& node = found->second;
    if (node.folder) ThrowIoError(path, EISDIR);
    if (where.folderOnly) ThrowIoError(path, ENOTDIR);
    if (node.content->readOnly) ThrowIoError(path, EACCES);
    // Emptied in place, so handles already open on the file see it empty too.
    node.content->Resize(0);
    return Open(path, node, true, false);
  }
  if (where.folderOnly) ThrowIoError(path, where.dotLast ? ENOENT : EISDIR);
  if (const int error = ParentError(where.key); error != 0) ThrowIoError(path, error);
  const Node& node = nodes_.emplace(where.key, Node{false, NewContent()}).first->second;
  return Open(path, node, true, false);
}

std::unique_ptr<ByteFile> MemoryFileSystem::OpenAppend(const std::string& path) {
  const Node& node = ExistingFile(path, Native(path));
  if (node.content->readOnly) ThrowIoError(path, EACCES);
  return Open(path, node, true, true);
}

bool MemoryFileSystem::FileExists(const std::string& path) {
  const Where where = Resolve(Native(path));
  if (where.error != 0 || where.folderOnly) return false;
  const Node* node = Find(where.key);
  return node != nullptr && !node->folder;
}

std::optional<std::int64_t> MemoryFileSystem::SizeOfFile(const std::string& path) {
  const Where where = Resolve(Native(path));
  if (where.error != 0 || where.folderOnly) return std::nullopt;
  const Node* node = Find(where.key);
  if (node == nullptr || node->folder) return std::nullopt;
  return node->content->size;
}

bool MemoryFileSystem::IsFolder(const std::string& path) const {
  const Where where = Resolve(path);
  if (where.error != 0) return false;
  const Node* node = Find(where.key);
  return node != nullptr && node->folder;
}

bool MemoryFileSystem::FolderExists(const std::string& path) {
  return IsFolder(Native(path));
}

bool MemoryFileSystem::CreateFolder(const std::string& path) {
  const Where where = Resolve(Native(path));
  if (where.error != 0) return false;
  if (const Node* node = Find(where.key)) return node->folder;
  if (where.dotLast || ParentError(where.key) != 0) return false;
  nodes_.emplace(where.key, Node{true, nullptr});
  return true;
}

bool MemoryFileSystem::CreateFolderTree(const std::string& path) {
  return MakeFolderTree(Native(path));
}

void MemoryFileSystem::PrepareOutputFolder(const std::string& path) {
  if (!CreateFolderTree(path)) throw IoError(path, "cannot create the output folder");
}

// Makes each missing folder from the top, stopping at a file in the way or an over-long name; the
// answer is whether the whole path is a folder then, so with "/a" a file "/a/b" gives false.
bool MemoryFileSystem::MakeFolderTree(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  // Each missing folder from the top, until one cannot be made; those made
  // before it stay, as with std::filesystem::create_directories.
  std::string key;
  ForEachComponent(path, [&](std::string_view part) {
    if (part.empty() || part == ".") return true;
    if (part == "..") {
      if (!key.empty()) Up(key);
      return true;
    }
    if (part.size() > kMaxName || key.size() + 1 + part.size() > kMaxPath) return false;
    key += '/';
    key += part;
    if (const Node* node = Find(key)) return node->folder;
    nodes_.emplace(key, Node{true, nullptr});
    return true;
  });
  return IsFolder(path);
}

bool MemoryFileSystem::DeleteFile(const std::string& path) {
  const Where where = Resolve(Native(path));
  if (where.error != 0 || where.folderOnly) return false;
  const auto found = nodes_.find(where.key);
  if (found == nodes_.end() || found->second.folder) return false;
  nodes_.erase(found);
  return true;
}

// The node moves with its content, so handles open on the file keep working; the target's parent
// must be an existing folder.
bool MemoryFileSystem::MoveFile(const std::string& from, const std::string& to) {
  const Where source = Resolve(Native(from));
  if (source.error != 0 || source.folderOnly) return false;
  const auto found = nodes_.find(source.key);
  if (found == nodes_.end() || found->second.folder) return false;
  const Where target = Resolve(Native(to));
  if (target.error != 0 || target.folderOnly) return false;
  // No replacing: an existing target (the source itself included) stays.
  if (Find(target.key) != nullptr || ParentError(target.key) != 0) return false;
  Node moved = std::move(found->second);
  nodes_.erase(found);
  nodes_.emplace(target.key, std::move(moved));
  return true;
}

// Every node at any depth below root, named relative to it, folders with size 0; the prefix ends
// in a slash so "/ab" is not listed below "/a".
std::vector<MemoryFileSystem::Entry> MemoryFileSystem::List(const std::string& root) const {
  const Where where = Resolve(root);
  if (where.error != 0) return {};
  const std::string prefix = where.key == "/" ? "/" : where.key + "/";
  std::vector<Entry> entries;
  for (const auto& [key, node] : nodes_) {
    if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) continue;
    entries.push_back(
        {key.substr(prefix.size()), node.folder, node.folder ? 0 : node.content->size});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.path < b.path; });
  return entries;
}

// Up to limit bytes from the start, the path used as given without Native; a sizes-only file
// raises ENODATA unless it is empty.
std::vector<std::uint8_t> MemoryFileSystem::Head(const std::string& path, std::size_t limit) const {
  const Content& content = *ExistingFile(path, path).content;
  std::vector<std::uint8_t> head(static_cast<std::size_t>(
      std::min<std::int64_t>(content.size, static_cast<std::int64_t>(limit))));
  head.resize(content.ReadAt(path, 0, head));
  return head;
}

}  // namespace veskar::platform
