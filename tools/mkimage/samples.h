#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_builder.h"
#include "tree.h"

namespace veskar::mkimage {

// The small tree behind `make run`: a few files in both partitions, a
// declared folder, an empty file, SEEM records.
Tree SampleTree();

// An image built to make extraction slow where a literal reading of the
// formats' rules is quadratic, and the tree that its extraction yields.
struct Adversarial {
  Bytes image;
  Tree expected;
  std::string description;
};

// The kinds, by name: "header-names" (one object of headers that all have
// other names), "map-table" (one map table as large as a block holds),
// "shared-map" (a table naming one of thousands of maps that share 256 KiB of
// data, once per entry), "shared-names" (thousands of headers that share one
// record with a name of 131,072 characters),
// "folders" (folder entries), "versions" (versions of one file in one
// object), "mapped-versions" (the same through map tables that mark the
// version before stale), "c-chunks" (partition /c/ blocks full of chunk
// records). `count` 0 takes each kind's largest size.
std::vector<std::string> AdversarialKinds();
Adversarial BuildAdversarial(const std::string& kind, std::size_t count, std::uint64_t seed);

}  // namespace veskar::mkimage
