#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "fdiold/file_info.h"

namespace veskar::fdiold {

// The files a phase has written, one record per (folder, name), found through
// a hash index: a phase with thousands of files does not search a list for
// every file.
class WrittenFiles {
 public:
  // True when an equal or newer version of the file (by stamp) was written
  // already; otherwise records `info` as the file's version and gives false.
  // Either way `number`, when given, receives the number of the record of
  // `info`'s name and folder, which stays the same until clear().
  bool Register(const TFileInfo& info, std::size_t* number = nullptr);

  const TFileInfoList& Files() const { return files_; }
  std::size_t size() const { return files_.size(); }
  const TFileInfo& operator[](std::size_t index) const { return files_[index]; }
  void clear();

 private:
  TFileInfoList files_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace veskar::fdiold
