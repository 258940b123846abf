#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "image_files.h"

namespace veskar::testing {

// A fresh folder below the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Every file below `root`, by relative path ("/" separated), with its bytes;
// folders are listed with a trailing "/" and no bytes.
std::map<std::string, Bytes> TreeOf(const std::string& root);

}  // namespace veskar::testing
