/*
 * Finds the partition /c/ blocks at the image's start and loads their record tables into the chunk
 * table. ScanCBlocks steps through whole blocks while each one begins with an in-use or erased
 * mark. ScanCBlock reads each block's 16-byte records until one of all FF bytes appears or the
 * records reach the data.
 */
#include <algorithm>
#include <vector>

#include "bytes/big_endian.h"
#include "deflex/c_extractor.h"
#include "deflex/c_layout.h"

namespace veskar::deflex {
namespace {

namespace record = layout::record;

}  // namespace

bool IsCBlockMark(std::uint8_t first, std::uint8_t second) {
  // The first byte is the high one: bytes B4 B4 give 0xB4B4.
  const auto mark = static_cast<std::uint16_t>(first << 8 | second);
  return mark == layout::kMarkInUse || mark == layout::kMarkErased;
}

void ScanCBlock(std::span<const std::uint8_t, kCBlockSize> block, CFileTable& table) {
  for (std::size_t r = record::kFirst; r + record::kSize <= kCBlockSize;) {
    const auto fields = block.subspan(r, record::kSize);
    if (std::all_of(fields.begin(), fields.end(), [](std::uint8_t b) { return b == 0xFF; })) {
      return;
    }
    const std::uint32_t size = bytes::ReadBE32OrZero(fields, record::kDataSize);
    const std::uint32_t offset = bytes::ReadBE32OrZero(fields, record::kDataOffset);
    const std::uint16_t fileNo = bytes::ReadBE16OrZero(fields, record::kFileNo);
    const std::uint16_t chunkNo = bytes::ReadBE16OrZero(fields, record::kChunkNo);

    // Widened to 64 bits so the sum cannot wrap. In 32 bits, offset 0xFFFFFFF0 with size 0x20
    // would give 0x10 and pass.
    const bool fits = fileNo < kCTableSize && chunkNo < kCTableSize &&
                      static_cast<std::uint64_t>(offset) + size <= kCBlockSize;
    if (fits) table.Store(fileNo, chunkNo, block.subspan(offset, size));

    // The data lie behind the table: a record whose data begin at or before
    // the next slot was the table's last.
    r += record::kSize;
    // With the first record at 16 and its data at offset 32, r becomes 32 and the scan stops after
    // one record. Records that do not fit still advance r.
    if (r >= offset) return;
  }
}

std::int64_t CExtractor::ScanCBlocks(std::span<const std::uint8_t> image) {
  // A final block that the image cuts short reads as if erased beyond its end.
  std::vector<std::uint8_t> cutBlock;
  for (std::size_t p = 0;; p += kCBlockSize) {
    // When the image's length is a whole number of blocks, this returns that length.
    if (p >= image.size()) return static_cast<std::int64_t>(p);
    const std::size_t got = std::min<std::size_t>(kCBlockSize, image.size() - p);
    std::span<const std::uint8_t> block = image.subspan(p, got);
    if (got < kCBlockSize) {
      // The copy lies outside the lent image, so the table copies these chunks into its own pages
      // instead of keeping places in cutBlock.
      cutBlock.assign(kCBlockSize, 0xFF);
      std::copy(block.begin(), block.end(), cutBlock.begin());
      block = cutBlock;
    }
    if (!IsCBlockMark(block[0], block[1])) return static_cast<std::int64_t>(p);
    ScanCBlock(std::span<const std::uint8_t, kCBlockSize>(block.data(), kCBlockSize), table_);
    // A short block can only be the last one, so the scan ends at the image's length.
    if (got < kCBlockSize) return static_cast<std::int64_t>(p + got);
  }
}

}  // namespace veskar::deflex
