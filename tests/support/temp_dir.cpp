/*
 * Gives each test a folder of its own below the system temporary folder, made with mkdtemp and
 * deleted with all it holds on destruction, and reads a folder tree into a map of relative paths.
 * The destructor first makes every entry writable by its owner and reports no error at all.
 */
#include "temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace veskar::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "veskar-test-XXXXXX").string();
  // mkdtemp replaces XXXXXX in the buffer itself, so pattern then holds the folder it made.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors are collected here and never thrown, so removal is done as far as it can be.
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them writable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  // The root too, since the iterator covers only what lies below it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::map<std::string, Bytes> TreeOf(const std::string& root) {
  std::map<std::string, Bytes> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = std::filesystem::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      // A trailing "/" keeps an empty folder apart from an empty file of the same name.
      tree[relative + "/"] = {};
    } else {
      tree[relative] = ReadFileBytes(entry.path().string());
    }
  }
  return tree;
}

}  // namespace veskar::testing
