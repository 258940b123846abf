#pragma once

#include <cstdint>

#include "tree.h"

namespace veskar::mkimage {

struct RandomTreeOptions {
  std::uint64_t seed = 1;
  std::size_t files = 40;
  // When not 0, file sizes from minSize to maxSize are drawn so that they
  // add up to about this many bytes; otherwise each size is drawn on its
  // own, with many empty, tiny and 128-byte-aligned files.
  std::uint64_t totalBytes = 0;
  std::uint64_t minSize = 0;
  std::uint64_t maxSize = 64 * 1024;
  // A tree that a ".hs" dump can hold: no empty folders, SEEM pieces in
  // "SEEMS"; otherwise a phone's tree with "SEEMFILES" records.
  bool forHs = false;
  // Declared folders below the phone folders (image trees).
  std::size_t folders = 12;
  bool emptyFolders = true;
  bool seemRecords = true;
};

// A tree of random folders, names (non-ASCII ones too, and the same names
// in different folders) and contents.
Tree RandomTree(const RandomTreeOptions& options);

}  // namespace veskar::mkimage
