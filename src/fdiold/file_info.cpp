#include "fdiold/file_info.h"

#include <algorithm>
#include <vector>

#include "fdiold/context.h"

namespace veskar::fdiold {
namespace {

// A header record's fixed fields lie in its first 116 bytes.
constexpr std::size_t kFixedPartSize = 116;
// Names longer than the fixed part are read in pieces of this many bytes.
constexpr std::size_t kNameChunkSize = 4096;
// Records with longer names are decoded afresh each time, so that a hostile
// image cannot make the cache hold many huge names.
constexpr std::size_t kLongestCachedName = 4096;

std::uint8_t ByteOr0(std::span<const std::uint8_t> bytes, std::size_t position) {
  return position < bytes.size() ? bytes[position] : 0;
}

// The start of the unit's data that decoding its record looks at: the fixed
// part and the name up to its terminator (or the end of the data). Copying
// the whole unit (up to kBufferSize bytes) for every record made the header
// scans slow.
std::vector<std::uint8_t> RecordBytes(const FdiImage& image, const TFDIUnit& unit) {
  const std::size_t length = UnitDataLength(unit);
  const std::int64_t start =
      static_cast<std::int64_t>(unit.Block) * image.BlockSize() + unit.Offset;
  std::vector<std::uint8_t> bytes(std::min(length, kFixedPartSize));
  image.Read(start, bytes);
  // `at` counts from the start of the data, so code units stay at even
  // positions whatever the sizes of the pieces.
  std::size_t at = 0;
  for (;;) {
    for (; at + 1 < bytes.size(); at += 2) {
      if (bytes[at] == 0 && bytes[at + 1] == 0) return bytes;
    }
    if (bytes.size() >= length) return bytes;
    const std::size_t old = bytes.size();
    bytes.resize(old + std::min(length - old, kNameChunkSize));
    image.Read(start + static_cast<std::int64_t>(old), std::span(bytes).subspan(old));
  }
}

}  // namespace

std::uint16_t GetBE16(std::span<const std::uint8_t> bytes, std::size_t position) {
  // Tested first so that the positions after it cannot wrap around.
  if (position >= bytes.size()) return 0;
  return static_cast<std::uint16_t>((ByteOr0(bytes, position) << 8) | ByteOr0(bytes, position + 1));
}

std::int32_t GetBE32(std::span<const std::uint8_t> bytes, std::size_t position) {
  if (position >= bytes.size()) return 0;
  const std::uint32_t value =
      (static_cast<std::uint32_t>(GetBE16(bytes, position)) << 16) | GetBE16(bytes, position + 2);
  return static_cast<std::int32_t>(value);
}

std::string NameFromUtf16BE(std::span<const std::uint8_t> bytes, platform::CodePage page) {
  std::string name;
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const std::uint16_t unit = GetBE16(bytes, at);
    if (unit == 0) break;
    name += platform::NarrowCodeUnit(unit, page);
  }
  return name;
}

void ReadFileInfo(const FdiContext& ctx, const TFDIUnit& unit, TFileInfo& info) {
  const std::vector<std::uint8_t> bytes = RecordBytes(ctx.Image, unit);
  const platform::CodePage page = ctx.codePage();
  const std::uint32_t key = (static_cast<std::uint32_t>(unit.Block) << 16) | unit.Slot;
  auto cached = ctx.HeaderRecords.find(key);
  if (cached != ctx.HeaderRecords.end() && cached->second.Offset == unit.Offset &&
      cached->second.Size == unit.Size && cached->second.Page == page &&
      cached->second.Bytes == bytes) {
    info = cached->second.Info;
    return;
  }

  // A record shorter than its fields (a unit of size 0) reads them as 0.
  info.Name = NameFromUtf16BE(bytes, page);
  info.Folder = GetBE16(bytes, 96);
  info.FileSize = GetBE32(bytes, 84);
  info.StoredSize = GetBE32(bytes, 112);
  info.Stamp = GetBE32(bytes, 76);
  info.Attr = ByteOr0(bytes, 95);
  info.HeaderBlock = unit.Block;
  info.DataId = GetBE16(bytes, 98);

  if (info.Name.size() > kLongestCachedName) {
    if (cached != ctx.HeaderRecords.end()) ctx.HeaderRecords.erase(cached);
    return;
  }
  ctx.HeaderRecords.insert_or_assign(key,
                                     CachedHeaderRecord{unit.Offset, unit.Size, page, bytes, info});
}

TContentState ContentState(const TFileInfo& info) {
  if (info.FileSize == info.StoredSize) return info.FileSize == 0 ? csEmpty : csComplete;
  return csPartial;
}

}  // namespace veskar::fdiold
