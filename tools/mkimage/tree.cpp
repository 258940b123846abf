/*
 * Keeps a Tree as a set of folder paths plus a map from file path to bytes, both relative and
 * '/'-separated, and converts it to and from a real directory. AddFolder and AddFile keep the rule
 * that every ancestor of a listed path is itself in folders. ParentOf, LastPart and TopOf split
 * paths on '/'. Manifest lists each file's path, size and SHA-256, and Utf16Of and Utf8Of convert
 * names between UTF-8 and UTF-16.
 */
#include "tree.h"

#include <filesystem>
#include <vector>

#include "evidence/sha256.h"
#include "platform/code_page.h"

namespace veskar::mkimage {

namespace fs = std::filesystem;

// Walks up from path, inserting each level, and stops at the first level already present, whose
// ancestors must then be present too. "a/b/c" into an empty set inserts "a/b/c", "a/b" and "a".
void Tree::AddFolder(const std::string& path) {
  for (std::string at = path; !at.empty(); at = ParentOf(at)) {
    if (!folders.insert(at).second) break;
  }
}

// A second file at the same path replaces the first one's data.
void Tree::AddFile(const std::string& path, Bytes data) {
  const std::string parent = ParentOf(path);
  if (!parent.empty()) AddFolder(parent);
  files[path] = std::move(data);
}

std::uint64_t Tree::TotalBytes() const {
  std::uint64_t total = 0;
  for (const auto& [path, data] : files) total += data.size();
  return total;
}

// Everything before the last '/': "a/b/c" gives "a/b", and "a" gives an empty string, which ends
// the walks up in AddFolder and Maker::Make.
std::string ParentOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string LastPart(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Text up to the first '/', or the whole path if it has none: "c/mobile/x" gives "c".
std::string TopOf(std::string_view path) {
  return std::string(path.substr(0, path.find('/')));
}

Tree ReadTree(const std::string& root) {
  if (!fs::is_directory(root)) throw MkimageError("not a folder: " + root);
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& path = it->path();
    // Relative and generic, so keys use '/' on every platform.
    const std::string relative = fs::relative(path, root).generic_string();
    // symlink_status looks at the entry itself, so a link is seen and rejected rather than
    // followed.
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) throw MkimageError("links are not supported: " + path.string());
    if (fs::is_directory(status)) {
      tree.AddFolder(relative);
    } else if (fs::is_regular_file(status)) {
      tree.AddFile(relative, testing::ReadFileBytes(path.string()));
    } else {
      throw MkimageError("not a file or folder: " + path.string());
    }
  }
  return tree;
}

void WriteTree(const Tree& tree, const std::string& root) {
  fs::create_directories(root);
  for (const std::string& folder : tree.folders) fs::create_directories(fs::path(root) / folder);
  for (const auto& [path, data] : tree.files)
    testing::WriteFileBytes((fs::path(root) / path).string(), data);
}

std::string Manifest(const Tree& tree) {
  std::string out;
  // One line per file: path, size and hex SHA-256, separated by tabs.
  for (const auto& [path, data] : tree.files) {
    out += path + "\t" + std::to_string(data.size()) + "\t" +
           evidence::ToHex(evidence::Sha256Of(data)) + "\n";
  }
  return out;
}

// Returns nullopt for a bad lead byte, a sequence cut off by the end, a bad continuation byte, an
// overlong form, a value above 0x10FFFF or an encoded surrogate.
std::optional<std::u16string> Utf16Of(std::string_view utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    std::uint32_t cp = 0;
    std::size_t length = 0;
    if (lead < 0x80) {
      cp = lead;
      length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F;
      length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F;
      length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07;
      length = 4;
    } else {
      return std::nullopt;
    }
    if (i + length > utf8.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (next & 0x3F);
    }
    // kLeast is the smallest value each length may encode, so C0 80 decodes to 0, below 0x80, and
    // is rejected.
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    // U+1F600 becomes 0xF600 after the subtraction, giving the pair D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += length;
  }
  return out;
}

// Delegates to the platform's UTF-16 narrowing with the UTF-8 code page.
std::string Utf8Of(std::u16string_view utf16) {
  const std::vector<std::uint16_t> units(utf16.begin(), utf16.end());
  return platform::NarrowUtf16(units, platform::CodePage::Utf8);
}

// True for any unit in D800–DFFF, whether paired or not.
bool HasSurrogates(std::u16string_view utf16) {
  for (char16_t unit : utf16) {
    if (unit >= 0xD800 && unit <= 0xDFFF) return true;
  }
  return false;
}

}  // namespace veskar::mkimage
