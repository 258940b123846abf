#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "image_files.h"

namespace veskar::testing {

// Builds partition /c/ images: 0x20000-byte blocks that begin with a mark,
// hold a table of 16-byte chunk records from byte 16 on, and keep the chunk
// data packed downwards from the block's end.

constexpr std::size_t kCBlock = 0x20000;
constexpr std::uint16_t kCMarkUsed = 0xB4B4;
constexpr std::uint16_t kCMarkErased = 0xFFFF;

// A chunk record as it is stored, for records that a writer would never make.
struct CRecord {
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
  std::uint16_t fileNo = 0;
  std::uint16_t chunkNo = 0;
};

// The bytes of a chunk 0: folder number at 10, attributes at 13 (0x10 for a
// folder), then the name in UTF-16 big-endian ended by a 0x0000 unit.
Bytes CEntryBytes(std::uint16_t folder, std::u16string_view name, bool isFolder = false);

class CBlock {
 public:
  // A block with the given mark and no records; every other byte is 0xFF.
  explicit CBlock(std::uint16_t mark = kCMarkUsed);

  // Adds a record for the chunk and places its data below the data already
  // in the block. Throws std::length_error when it does not fit.
  CBlock& AddChunk(std::uint16_t fileNo, std::uint16_t chunkNo, const Bytes& data);
  // Adds a record exactly as given; its data, if any, must be put in place by hand.
  CBlock& AddRecord(const CRecord& record);
  // Bytes left for data (and their records) in this block.
  std::size_t Room() const;

  Bytes& bytes() { return bytes_; }
  const Bytes& bytes() const { return bytes_; }

 private:
  std::size_t records_ = 0;
  std::size_t dataStart_ = kCBlock;  // lowest data byte so far
  Bytes bytes_;
};

// The blocks of a partition /c/ in file order.
class CImage {
 public:
  // Appends a block and returns it.
  CBlock& AddBlock(std::uint16_t mark = kCMarkUsed);
  // The block at `index`; used (B4 B4) blocks are appended up to it as needed.
  CBlock& Block(std::size_t index);

  // Adds file `fileNo`: `entry` as chunk 0 and `contents` cut into chunks 1,
  // 2, ... of at most `chunkSize` bytes. Each chunk goes into the last block
  // while it fits, into a new block otherwise, so large files span blocks.
  CImage& AddFile(std::uint16_t fileNo, const Bytes& entry, const Bytes& contents,
                  std::size_t chunkSize = 0x8000);

  std::size_t BlockCount() const { return blocks_.size(); }
  // Every block one after another, followed by `tail` (what lies behind the
  // partition, e.g. a block of partition /a/).
  Bytes Build(const Bytes& tail = {}) const;

 private:
  CBlock& LastWithRoom(std::size_t bytes);

  std::vector<CBlock> blocks_;
};

}  // namespace veskar::testing
