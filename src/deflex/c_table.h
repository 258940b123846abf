#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace veskar::deflex {

// Partition /c/ is cut into blocks of this size from the image's first byte.
constexpr std::uint32_t kCBlockSize = 0x20000;
// File and chunk numbers that the table can hold: 0 to kCTableSize - 1.
constexpr std::uint32_t kCTableSize = 9182;

using TBuffer = std::vector<std::uint8_t>;

// Every chunk seen of one file. Only filled slots take memory: an absent
// slot is an empty one.
struct TFileBlockList {
  // Highest chunk number seen, filled or not; the file was seen when >= 0.
  std::int32_t LastChunk = -1;
  std::map<std::uint16_t, TBuffer> Chunks;

  // The bytes of slot `chunkNo`, or nullptr when the slot is empty.
  const TBuffer* Chunk(std::uint16_t chunkNo) const;
};

// The chunks of one image, by file number and chunk number. The table's
// nominal 9182 x 9182 slots are almost all empty, so it holds only the files
// and chunks that records filled.
class CFileTable {
 public:
  // Forgets everything, as before the first record of a run.
  void Clear();

  // A record's chunk: replaces whatever slot (fileNo, chunkNo) held; no bytes
  // empty the slot. The caller keeps both numbers below kCTableSize.
  void Store(std::uint16_t fileNo, std::uint16_t chunkNo, std::span<const std::uint8_t> data);

  // The file's chunks, or nullptr when no record named it.
  const TFileBlockList* File(std::uint16_t fileNo) const;
  // Every file seen, by ascending file number.
  const std::map<std::uint16_t, TFileBlockList>& Files() const { return files_; }
  // Highest file number stored; 0 when nothing was.
  std::uint16_t HighestFileNo() const { return highest_; }

 private:
  std::map<std::uint16_t, TFileBlockList> files_;
  std::uint16_t highest_ = 0;
};

}  // namespace veskar::deflex
