/*
 * Holds a whole file system in memory for the fuzz targets: folders and files are nodes in one map
 * keyed by a normalized absolute path, and a file's bytes live in a shared Content. Reset must run
 * first; it sets up the root, the folders of the input and the output, and a read-only input file
 * whose bytes are a view over the caller's buffer. Every path goes through Resolve and then Find
 * and ParentError, which give errno codes that the opening calls throw through ThrowIoError and
 * that the query calls turn into false. Each open file is a MemoryFile with its own position over
 * Content that other handles and the map share. List and InputIntact let the fuzzer compare runs
 * and check that the input was left as it was.
 */
#include "memory_disk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

#include "platform/io_error.h"

namespace veskar::fuzz {

// A file's bytes in pages, so that a hole costs nothing and no single
// allocation is large (the sanitizer maps and unmaps every large one). A
// page holds what was written into it, up to kPage bytes; the rest of it
// reads as zeros, so a small file takes little.
struct MemoryDisk::Content {
  // Page index is position / kPage; for example byte 70000 lies in page 1 at offset 70000 - 65536
  // = 4464.
  static constexpr std::int64_t kPage = 64 << 10;

  // Keyed by page index; a page vector may be shorter than kPage or missing, and either way its
  // absent bytes read as zeros.
  std::map<std::int64_t, std::vector<std::uint8_t>> pages;
  // The logical length, which can exceed the bytes held in pages.
  std::int64_t size = 0;
  // The input file: these bytes, never written.
  bool readOnly = false;
  // A view only, so the caller's bytes must stay alive while the disk uses them.
  std::span<const std::uint8_t> fixed;

  std::size_t ReadAt(std::int64_t at, std::span<std::uint8_t> out) const {
    // Reading at or past the end gives 0 bytes; otherwise the count is clipped to size - at.
    if (at >= size) return 0;
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(out.size()), size - at));
    if (readOnly) {
      std::memcpy(out.data(), fixed.data() + at, n);
      return n;
    }
    // Each chunk stays within one page: reading 10 bytes at 65530 copies 6 from page 0, then 4
    // from page 1 at offset 0.
    for (std::size_t done = 0; done < n;) {
      const std::int64_t position = at + static_cast<std::int64_t>(done);
      const auto offset = static_cast<std::size_t>(position % kPage);
      const auto chunk = std::min(n - done, static_cast<std::size_t>(kPage) - offset);
      const auto page = pages.find(position / kPage);
      std::size_t held = 0;
      // A missing page, or one written only below offset, leaves held at 0, so the whole chunk is
      // zero-filled.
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
    for (std::size_t done = 0; done < bytes.size();) {
      const std::int64_t position = at + static_cast<std::int64_t>(done);
      const auto offset = static_cast<std::size_t>(position % kPage);
      const auto chunk = std::min(bytes.size() - done, static_cast<std::size_t>(kPage) - offset);
      auto& page = pages[position / kPage];
      // Growing a page fills any gap below offset with zeros, so a hole inside a page reads as
      // zeros.
      if (page.size() < offset + chunk) page.resize(offset + chunk);
      std::memcpy(page.data() + offset, bytes.data() + done, chunk);
      done += chunk;
    }
    // Writes only extend size; shrinking is done by Resize alone.
    size = std::max(size, at + static_cast<std::int64_t>(bytes.size()));
  }

  // Bytes past a shrunk end read as zeros when the file grows again.
  void Resize(std::int64_t length) {
    if (length < size) {
      // Drops every page that starts at or past length, whose first index is length rounded up to
      // pages: length 70000 keeps pages 0 and 1, and page 1 is then cut to 4464 bytes; length 0
      // drops all of them.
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

// An open file: its own position over content that the disk shares.
class MemoryFile final : public platform::ByteFile {
 public:
  MemoryFile(std::shared_ptr<MemoryDisk::Content> content, std::string path, bool writable,
             std::int64_t position)
      : content_(std::move(content)),
        path_(std::move(path)),
        writable_(writable),
        position_(position) {}

  using ByteFile::Write;
  std::size_t Read(std::span<std::uint8_t> out) override {
    RequireOpen();
    const std::size_t n = content_->ReadAt(position_, out);
    position_ += static_cast<std::int64_t>(n);
    return n;
  }
  void Write(std::span<const std::uint8_t> bytes) override {
    RequireOpen();
    if (!writable_) platform::ThrowIoError(path_, EBADF);
    content_->WriteAt(position_, bytes);
    position_ += static_cast<std::int64_t>(bytes.size());
  }
  void Seek(std::int64_t position) override {
    RequireOpen();
    // Seeking past the end is allowed: a read there returns 0 and a write leaves a zero hole.
    if (position < 0) platform::ThrowIoError(path_, EINVAL);
    position_ = position;
  }
  std::int64_t Position() override {
    RequireOpen();
    return position_;
  }
  std::int64_t Size() override {
    RequireOpen();
    // Shared Content, so writes and truncations made through other handles show here.
    return content_->size;
  }
  void Truncate(std::int64_t length) override {
    RequireOpen();
    if (!writable_ || length < 0) platform::ThrowIoError(path_, EINVAL);
    content_->Resize(length);
  }
  // Only marks the handle; every later call except Close and Path throws EBADF, while the content
  // lives on in the map.
  void Close() override { closed_ = true; }
  const std::string& Path() const override { return path_; }

 private:
  void RequireOpen() const {
    if (closed_) platform::ThrowIoError(path_, EBADF);
  }

  std::shared_ptr<MemoryDisk::Content> content_;
  std::string path_;
  bool writable_;
  bool closed_ = false;
  std::int64_t position_;
};

// The components of a path up to its first NUL, as the kernel walks them.
template <typename Visit>
void ForEachComponent(const std::string& path, Visit visit) {
  // The view ends at the first NUL. A leading slash or "//" hands an empty component to visit, but
  // a trailing slash does not; the walk stops as soon as visit returns false.
  const std::string_view text(path.c_str());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('/', at);
    if (end == std::string_view::npos) end = text.size();
    if (!visit(text.substr(at, end - at))) return;
    at = end + 1;
  }
}

// Drops the last component, so "/a" becomes "" and callers turn that back into "/"; key must hold
// a '/'.
void Up(std::string& key) {
  key.resize(key.rfind('/'));
}

}  // namespace

MemoryDisk::MemoryDisk() = default;
MemoryDisk::~MemoryDisk() = default;

void MemoryDisk::Reset(const std::string& input, std::span<const std::uint8_t> bytes,
                       const std::string& output) {
  // Clears the nodes of the previous input, so that nothing carries over from run to run.
  Clear();
  nodes_.emplace("/", Node{true, nullptr});
  const Where where = Resolve(input);
  input_ = where.key;
  // The input's folder, such as "/in" for "/in/image.smg"; for a file at the root it is "", which
  // CreateFolderTree refuses while the root already exists.
  CreateFolderTree(input_.substr(0, input_.rfind('/')));
  CreateFolderTree(output);
  inputContent_ = std::make_shared<Content>();
  inputContent_->readOnly = true;
  inputContent_->fixed = bytes;
  inputContent_->size = static_cast<std::int64_t>(bytes.size());
  nodes_[input_] = Node{false, inputContent_};
}

void MemoryDisk::Clear() {
  nodes_.clear();
  inputContent_.reset();
}

// Normalizes only by text: "." and empty parts are skipped and ".." drops one component, with ".."
// at the root staying at the root.
MemoryDisk::Where MemoryDisk::Resolve(const std::string& path) const {
  Where where;
  const std::string_view text(path.c_str());
  if (text.empty() || text.front() != '/') {
    // Every path of a job is absolute; a relative one names nothing here.
    where.error = ENOENT;
    return where;
  }
  // The limit applies to the raw text, dots included, before normalization.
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

const MemoryDisk::Node* MemoryDisk::Find(std::string_view key) const {
  const auto found = nodes_.find(key);
  return found == nodes_.end() ? nullptr : &found->second;
}

// Walks up to the nearest existing node. A file there gives ENOTDIR; a folder gives 0 when it is
// the direct parent and ENOENT when it is higher up. With /out present, "/out/x/y" gives ENOENT
// because /out/x is missing.
int MemoryDisk::ParentError(const std::string& key) const {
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

std::unique_ptr<platform::ByteFile> MemoryDisk::Open(const std::string& shown, const Node& node,
                                                     bool writable, bool atEnd) {
  return std::make_unique<MemoryFile>(node.content, shown, writable,
                                      atEnd ? node.content->size : 0);
}

// Errors are checked in this order: a resolve error, a missing node (the parent's error or
// ENOENT), a folder (EISDIR), then a trailing slash after a file (ENOTDIR).
const MemoryDisk::Node& MemoryDisk::ExistingFile(const std::string& shown,
                                                 const std::string& path) const {
  const Where where = Resolve(path);
  if (where.error != 0) platform::ThrowIoError(shown, where.error);
  const Node* node = Find(where.key);
  if (node == nullptr) {
    const int error = ParentError(where.key);
    platform::ThrowIoError(shown, error != 0 ? error : ENOENT);
  }
  if (node->folder) platform::ThrowIoError(shown, EISDIR);
  if (where.folderOnly) platform::ThrowIoError(shown, ENOTDIR);
  return *node;
}

std::unique_ptr<platform::ByteFile> MemoryDisk::OpenRead(const std::string& shown,
                                                         const std::string& path) {
  return Open(shown, ExistingFile(shown, path), false, false);
}

std::unique_ptr<platform::ByteFile> MemoryDisk::CreateReplace(const std::string& shown,
                                                              const std::string& path) {
  const Where where = Resolve(path);
  if (where.error != 0) platform::ThrowIoError(shown, where.error);
  auto found = nodes_.find(where.key);
  if (found != nodes_.end()) {
    const Node& node = found->second;
    if (node.folder) platform::ThrowIoError(shown, EISDIR);
    if (where.folderOnly) platform::ThrowIoError(shown, ENOTDIR);
    // The input file is the only one created read-only, so it cannot be replaced.
    if (node.content->readOnly) platform::ThrowIoError(shown, EACCES);
    // Truncates the shared content, so other handles open on this file see it empty.
    node.content->Resize(0);
    return Open(shown, node, true, false);
  }
  // A new file cannot be named by a folder-only path: EISDIR, or ENOENT when the path ends in a
  // dot component.
  if (where.folderOnly) platform::ThrowIoError(shown, where.dotLast ? ENOENT : EISDIR);
  if (const int error = ParentError(where.key); error != 0) platform::ThrowIoError(shown, error);
  const Node& node =
      nodes_.emplace(where.key, Node{false, std::make_shared<Content>()}).first->second;
  return Open(shown, node, true, false);
}

std::unique_ptr<platform::ByteFile> MemoryDisk::OpenAppend(const std::string& shown,
                                                           const std::string& path) {
  const Node& node = ExistingFile(shown, path);
  if (node.content->readOnly) platform::ThrowIoError(shown, EACCES);
  return Open(shown, node, true, true);
}

bool MemoryDisk::FileExists(const std::string& path) const {
  const Where where = Resolve(path);
  if (where.error != 0 || where.folderOnly) return false;
  const Node* node = Find(where.key);
  return node != nullptr && !node->folder;
}

bool MemoryDisk::FolderExists(const std::string& path) const {
  const Where where = Resolve(path);
  if (where.error != 0) return false;
  const Node* node = Find(where.key);
  return node != nullptr && node->folder;
}

bool MemoryDisk::CreateFolder(const std::string& path) {
  const Where where = Resolve(path);
  if (where.error != 0) return false;
  // An existing folder counts as created; an existing file does not.
  if (const Node* node = Find(where.key)) return node->folder;
  // Not recursive: the direct parent must already exist as a folder.
  if (where.dotLast || ParentError(where.key) != 0) return false;
  nodes_.emplace(where.key, Node{true, nullptr});
  return true;
}

bool MemoryDisk::CreateFolderTree(const std::string& path) {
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
    // A name or path over the limit stops the walk, and so does an existing file in the next
    // check.
    if (part.size() > kMaxName || key.size() + 1 + part.size() > kMaxPath) return false;
    key += '/';
    key += part;
    if (const Node* node = Find(key)) return node->folder;
    nodes_.emplace(key, Node{true, nullptr});
    return true;
  });
  // The result is whether the whole path names a folder in the end, checked by resolving it again.
  return FolderExists(path);
}

bool MemoryDisk::DeleteFile(const std::string& path) {
  const Where where = Resolve(path);
  if (where.error != 0 || where.folderOnly) return false;
  const auto found = nodes_.find(where.key);
  if (found == nodes_.end() || found->second.folder) return false;
  nodes_.erase(found);
  return true;
}

bool MemoryDisk::MoveFile(const std::string& from, const std::string& to) {
  const Where source = Resolve(from);
  if (source.error != 0 || source.folderOnly) return false;
  const auto found = nodes_.find(source.key);
  if (found == nodes_.end() || found->second.folder) return false;
  const Where target = Resolve(to);
  if (target.error != 0 || target.folderOnly) return false;
  // No replacing: an existing target (the source itself included) stays.
  if (Find(target.key) != nullptr || ParentError(target.key) != 0) return false;
  // The node keeps its shared content, so handles already open follow the moved file.
  Node moved = std::move(found->second);
  nodes_.erase(found);
  nodes_.emplace(target.key, std::move(moved));
  return true;
}

std::vector<std::string> MemoryDisk::List(const std::string& top) const {
  std::vector<std::string> lines;
  const std::string prefix = top + "/";
  for (const auto& [key, node] : nodes_) {
    // Keys are full paths, so descendants at every depth are listed, each named relative to top.
    if (key.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string name = key.substr(prefix.size());
    if (node.folder) {
      lines.push_back(ListingLine(name, true, 0, {}));
      continue;
    }
    // Only the first kListedBytes go into the hash, while the size shown is the full one.
    std::vector<std::uint8_t> head(
        static_cast<std::size_t>(std::min<std::int64_t>(node.content->size, kListedBytes)));
    node.content->ReadAt(0, head);
    lines.push_back(ListingLine(name, false, node.content->size, head));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

bool MemoryDisk::InputIntact() const {
  const Node* node = Find(input_);
  // The input must still be the same Content object, read-only and of its original length;
  // replacing, moving or deleting it fails the check.
  return node != nullptr && !node->folder && node->content == inputContent_ &&
         inputContent_->readOnly &&
         inputContent_->size == static_cast<std::int64_t>(inputContent_->fixed.size());
}

std::string ListingLine(const std::string& name, bool folder, std::int64_t size,
                        std::span<const std::uint8_t> head) {
  // A folder line is its name with a slash and carries no size or hash.
  if (folder) return name + "/";
  // FNV-1a: enough to tell two contents apart in a comparison of runs.
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const std::uint8_t byte : head) hash = (hash ^ byte) * 0x100000001b3u;
  char tail[64];
  // A file line reads like "a.txt 6 " followed by 16 hex digits of the hash over its first bytes.
  std::snprintf(tail, sizeof tail, " %lld %016llx", static_cast<long long>(size),
                static_cast<unsigned long long>(hash));
  return name + tail;
}

}  // namespace veskar::fuzz
