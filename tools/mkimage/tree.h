#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common.h"
#include "image_files.h"

namespace veskar::mkimage {

// A folder tree held in memory. Paths are relative, with "/" between their
// parts and no "/" at either end. `folders` holds every folder, including
// every folder above a file or a folder.
struct Tree {
  std::set<std::string> folders;
  std::map<std::string, Bytes> files;

  void AddFolder(const std::string& path);
  void AddFile(const std::string& path, Bytes data);
  std::uint64_t TotalBytes() const;
};

// The part before the last "/" ("" for a top-level entry), and the part after it.
std::string ParentOf(std::string_view path);
std::string LastPart(std::string_view path);
std::string TopOf(std::string_view path);

// Reads the folder tree below `root`. Links and special files are refused.
Tree ReadTree(const std::string& root);
// Writes the tree below `root`, which must not exist yet or be empty.
void WriteTree(const Tree& tree, const std::string& root);

// One line per file, sorted by path: the path, a tab, the size, a tab and
// the SHA-256 in lower-case hex. Folders are not listed.
std::string Manifest(const Tree& tree);

// UTF-8 to UTF-16; nothing when the text is not valid UTF-8.
std::optional<std::u16string> Utf16Of(std::string_view utf8);
// UTF-16 (valid, without lone surrogates) to UTF-8.
std::string Utf8Of(std::u16string_view utf16);
bool HasSurrogates(std::u16string_view utf16);

}  // namespace veskar::mkimage
