#include <algorithm>
#include <vector>

#include "deflex/c_extractor.h"

namespace veskar::deflex {
namespace {

constexpr std::uint32_t kRecordSize = 16;
constexpr std::uint32_t kFirstRecordAt = 16;

std::uint16_t BE16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::uint32_t BE32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(BE16(bytes, at)) << 16 | BE16(bytes, at + 2);
}

}  // namespace

bool IsCBlockMark(std::uint8_t first, std::uint8_t second) {
  return (first == 0xB4 && second == 0xB4) || (first == 0xFF && second == 0xFF);
}

void ScanCBlock(std::span<const std::uint8_t, kCBlockSize> block, CFileTable& table) {
  for (std::uint32_t r = kFirstRecordAt; r + kRecordSize <= kCBlockSize;) {
    const auto record = block.subspan(r, kRecordSize);
    if (std::all_of(record.begin(), record.end(), [](std::uint8_t b) { return b == 0xFF; })) {
      return;
    }
    const std::uint32_t size = BE32(record, 0);
    const std::uint32_t offset = BE32(record, 4);
    const std::uint16_t fileNo = BE16(record, 8);
    const std::uint16_t chunkNo = BE16(record, 10);

    const bool fits = fileNo < kCTableSize && chunkNo < kCTableSize &&
                      static_cast<std::uint64_t>(offset) + size <= kCBlockSize;
    if (fits) table.Store(fileNo, chunkNo, block.subspan(offset, size));

    // The data lie behind the table: a record whose data begin at or before
    // the next slot was the table's last.
    r += kRecordSize;
    if (r >= offset) return;
  }
}

std::int64_t CExtractor::ScanCBlocks(std::span<const std::uint8_t> image) {
  // A final block that the image cuts short reads as if erased beyond its end.
  std::vector<std::uint8_t> cutBlock;
  for (std::size_t p = 0;; p += kCBlockSize) {
    if (p >= image.size()) return static_cast<std::int64_t>(p);
    const std::size_t got = std::min<std::size_t>(kCBlockSize, image.size() - p);
    std::span<const std::uint8_t> block = image.subspan(p, got);
    if (got < kCBlockSize) {
      cutBlock.assign(kCBlockSize, 0xFF);
      std::copy(block.begin(), block.end(), cutBlock.begin());
      block = cutBlock;
    }
    if (!IsCBlockMark(block[0], block[1])) return static_cast<std::int64_t>(p);
    ScanCBlock(std::span<const std::uint8_t, kCBlockSize>(block.data(), kCBlockSize), table_);
    if (got < kCBlockSize) return static_cast<std::int64_t>(p + got);
  }
}

}  // namespace veskar::deflex
