#pragma once

#include <cstdint>
#include <string>

#include "common.h"
#include "tree.h"

namespace veskar::mkimage {

struct HsOptions {
  std::uint64_t seed = 1;
  // 0: plain records; 1 and 2: lower-case digits, junk between records,
  // records that the converter ignores, files written twice, SEEM pieces
  // between the records of an open file.
  int noise = 1;
};

// The name "SEEMS/<tag>_<tag>.seem" of a file that a ".hs" dump carries as
// SEEM records: two tags of 4 bytes that hold none of "\", "/", ":" or "..".
bool IsSeemPieceFile(const std::string& path);

// The text of a ".hs" dump whose conversion (into an empty folder) yields
// exactly `tree`. Throws MkimageError for what no dump yields: files at the
// top of the tree, empty folders, names with a backslash.
std::string BuildHsDump(const Tree& tree, const HsOptions& options);

}  // namespace veskar::mkimage
