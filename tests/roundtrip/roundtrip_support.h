#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mkimage/tree.h"

// Round trips: a tree built into an image by veskar-mkimage, extracted again
// and compared.
namespace veskar::roundtrip {

// Extracts the image or ".hs" dump at `input` (in-process, as `veskar -o
// outDir` does) and returns what differs between `expected` and the tree
// below `outDir`: one line per missing, extra or different file or folder.
// Empty when they are equal byte for byte. A job that ends with an error
// gives the error.
std::string ExtractAndCompare(const std::string& input, const std::string& outDir,
                              const mkimage::Tree& expected);

// What differs between two trees, as above.
std::string Differences(const mkimage::Tree& expected, const mkimage::Tree& got);

// Writes to `path` an image of a random tree of 20 files in 5 declared
// folders, stored with noise `seed` % 3 in blocks of 0x20000 bytes for even
// seeds and 0x40000 for odd ones.
void WriteRandomImage(const std::string& path, std::uint64_t seed);

struct CliRun {
  int status = 0;
  std::string out;
  std::string err;
};
// Runs `veskar ARGS` in-process, stderr not a terminal.
CliRun RunVeskar(std::vector<std::string> args);

}  // namespace veskar::roundtrip
