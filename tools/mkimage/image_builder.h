#pragma once

#include <cstdint>
#include <string>

#include "common.h"
#include "tree.h"

// veskar-mkimage: folder trees into phone images and ".hs" dumps, the inverse of
// extraction, with the noise a used phone leaves behind.
namespace veskar::mkimage {

enum class Signature { A5, F0 };

struct ImageOptions {
  // Erase blocks of partition /a/: 0x40000, or 0x20000 with a signature.
  std::int32_t blockSize = 0x40000;
  // The signature that a 0x20000-byte partition carries; A5 also means the
  // 48-byte tail before every trailer.
  Signature signature = Signature::A5;
  // The bytes A5 A5 in the trailers: every block then ends in 48 more bytes
  // that hold no unit data.
  bool tailMarker = false;
  // Of the files that either partition could hold ("Phone/...", unknown
  // top-level folders), the share that goes to partition /c/.
  double cShare = 0.5;
  std::uint64_t seed = 1;
  // 0: nothing but what the tree needs; 1: some of everything a used phone
  // leaves behind; 2: much of it.
  int noise = 1;
};

// What an image holds besides the tree's own files, for reports.
struct ImageStats {
  std::size_t cFiles = 0, aFiles = 0, cFolders = 0, aFolders = 0, seemRecords = 0;
  std::size_t lateFiles = 0;      // written before their folder's entry
  std::size_t olderVersions = 0;  // in the file's own object
  std::size_t olderObjects = 0;   // older versions in objects of their own
  std::size_t sharedObjects = 0;  // files stored after another file in its object
  std::size_t headerRewrites = 0;
  std::size_t staleCopies = 0;   // data blocks and maps written twice
  std::size_t staleMarks = 0;    // table entries that mark an older version's unit
  std::size_t cOlderCopies = 0;  // partition /c/ files with older chunk copies
  std::size_t cBlankBlocks = 0;  // erased and empty partition /c/ blocks
  std::size_t aBlocks = 0, spareBlocks = 0, duplicateBlocks = 0;
  std::size_t orphanObjects = 0, junkUnits = 0, unfinishedSeems = 0;
};

std::string Describe(const ImageStats& stats);

// The bytes at the end of every block that hold no unit data besides the trailer.
std::int32_t TailExtraOf(const ImageOptions& options);

// An image whose extraction (into an empty folder) yields exactly `tree`.
// Throws MkimageError when the tree holds something that no image yields.
Bytes BuildPhoneImage(const Tree& tree, const ImageOptions& options, ImageStats* stats = nullptr);

}  // namespace veskar::mkimage
