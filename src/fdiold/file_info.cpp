#include "fdiold/file_info.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "fdiold/context.h"

namespace veskar::fdiold {
namespace {

// A header record's fixed fields lie in its first 116 bytes.
constexpr std::size_t kFixedPartSize = 116;
// Names longer than the fixed part are read in pieces of this many bytes.
constexpr std::size_t kNameChunkSize = 4096;
// The names the cache may hold in all. Beyond, it starts afresh: a hostile
// image can give tens of thousands of headers different names of 0x20000
// characters each.
constexpr std::size_t kCachedNameBytes = 64 << 20;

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
    const auto unit = static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
    if (unit == 0) break;
    platform::AppendNarrowCodeUnit(name, unit, page);
  }
  return name;
}

std::size_t HeaderRecordCache::KeyHash::operator()(const Key& key) const {
  const auto mixed =
      static_cast<std::uint64_t>(key.start) * 0x9E3779B97F4A7C15ull ^
      (static_cast<std::uint64_t>(key.length) << 1 | static_cast<unsigned>(key.page));
  return std::hash<std::uint64_t>{}(mixed);
}

DecodedHeaderPtr HeaderRecordCache::Get(const FdiImage& image, const TFDIUnit& unit,
                                        platform::CodePage page) {
  if (image_ != image.Identity()) {
    records_.clear();
    nameBytes_ = 0;
    image_ = image.Identity();
  }
  const Key key{static_cast<std::int64_t>(unit.Block) * image.BlockSize() + unit.Offset,
                UnitDataLength(unit), page};
  if (const auto found = records_.find(key); found != records_.end()) return found->second;

  const std::vector<std::uint8_t> bytes = RecordBytes(image, unit);
  auto record = std::make_shared<DecodedHeader>();
  TFileInfo& info = record->Info;
  // A record shorter than its fields (a unit of size 0) reads them as 0.
  info.Name = NameFromUtf16BE(bytes, page);
  info.Folder = GetBE16(bytes, 96);
  info.FileSize = GetBE32(bytes, 84);
  info.StoredSize = GetBE32(bytes, 112);
  info.Stamp = GetBE32(bytes, 76);
  info.Attr = ByteOr0(bytes, 95);
  info.DataId = GetBE16(bytes, 98);
  record->NameHash = std::hash<std::string>{}(info.Name);

  if (nameBytes_ + info.Name.size() > kCachedNameBytes) {
    records_.clear();
    nameBytes_ = 0;
  }
  nameBytes_ += info.Name.size();
  records_.emplace(key, record);
  return record;
}

DecodedHeaderPtr DecodeHeader(const FdiContext& ctx, const TFDIUnit& unit) {
  return ctx.HeaderRecords.Get(ctx.Image, unit, ctx.codePage());
}

void ReadFileInfo(const FdiContext& ctx, const TFDIUnit& unit, TFileInfo& info) {
  info = DecodeHeader(ctx, unit)->Info;
  info.HeaderBlock = unit.Block;
}

std::uint16_t ReadDataId(const FdiImage& image, const TFDIUnit& unit) {
  // The field's two bytes, where the unit's data reach them; what lies
  // before them needs no decoding.
  constexpr std::size_t kDataIdEnd = 100;
  std::array<std::uint8_t, kDataIdEnd> bytes{};
  const std::size_t length = std::min(UnitDataLength(unit), kDataIdEnd);
  image.Read(static_cast<std::int64_t>(unit.Block) * image.BlockSize() + unit.Offset,
             std::span(bytes).first(length));
  return GetBE16(std::span(bytes).first(length), 98);
}

TContentState ContentState(const TFileInfo& info) {
  if (info.FileSize == info.StoredSize) return info.FileSize == 0 ? csEmpty : csComplete;
  return csPartial;
}

}  // namespace veskar::fdiold
