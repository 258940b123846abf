#include "fdiold/file_info.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "app/base/job_output.h"
#include "bytes/big_endian.h"
#include "fdiold/layout.h"

namespace veskar::fdiold {
namespace {

namespace header = layout::header;

// Names longer than the fixed part are read in pieces of this many bytes.
constexpr std::size_t kNameChunkSize = 4096;
// The names the cache may hold in all. Beyond, it starts afresh: a hostile
// image can give tens of thousands of headers different names of 0x20000
// characters each.
constexpr std::size_t kCachedNameBytes = 64 << 20;

// The start of the unit's data that decoding its record looks at: the fixed
// part and the name up to its terminator (or the end of the data). Copying
// the whole unit (up to kBufferSize bytes) for every record makes the header
// scans slow.
std::vector<std::uint8_t> RecordBytes(const UnitData& data) {
  std::vector<std::uint8_t> bytes(std::min(data.Length(), header::kFixedPart));
  data.Read(0, bytes);
  // The search goes on where the last piece's whole code units ended, so
  // that code units stay at even positions whatever the sizes of the pieces.
  std::size_t searched = 0;
  for (;;) {
    if (bytes::FindUtf16BETerminator(bytes, searched)) return bytes;
    if (bytes.size() >= data.Length()) return bytes;
    searched = bytes.size() - bytes.size() % 2;
    const std::size_t old = bytes.size();
    bytes.resize(old + std::min(data.Length() - old, kNameChunkSize));
    data.Read(old, std::span(bytes).subspan(old));
  }
}

}  // namespace

std::string NameFromUtf16BE(std::span<const std::uint8_t> bytes, platform::CodePage page) {
  std::string name;
  bytes::ForEachUtf16BEUnit(
      bytes, [&](std::uint16_t unit) { platform::AppendNarrowCodeUnit(name, unit, page); });
  return name;
}

std::optional<std::size_t> LostNameKey(std::span<const std::uint8_t> bytes,
                                       platform::CodePage page) {
  // Names are walked twice only when they lost characters, which genuine
  // names rarely do: the others are not copied.
  bool lost = false;
  bytes::ForEachUtf16BEUnit(
      bytes, [&](std::uint16_t unit) { lost = lost || platform::CodePageLacks(unit, page); });
  if (!lost) return std::nullopt;
  std::vector<std::uint16_t> units;
  bytes::ForEachUtf16BEUnit(bytes, [&](std::uint16_t unit) { units.push_back(unit); });
  return platform::NameKey(units);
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
  const UnitData data(image, unit);
  const Key key{data.Start(), data.Length(), page};
  if (const auto found = records_.find(key); found != records_.end()) return found->second;

  const std::vector<std::uint8_t> bytes = RecordBytes(data);
  auto record = std::make_shared<DecodedHeader>();
  TFileInfo& info = record->Info;
  // A record shorter than its fields (a unit of size 0) reads them as 0.
  info.Name = NameFromUtf16BE(bytes, page);
  record->LostNameKey = LostNameKey(bytes, page);
  info.Folder = bytes::ReadBE16OrZero(bytes, header::kFolder);
  info.FileSize = static_cast<std::int32_t>(bytes::ReadBE32OrZero(bytes, header::kFileSize));
  info.StoredSize = static_cast<std::int32_t>(bytes::ReadBE32OrZero(bytes, header::kStoredSize));
  info.Stamp = static_cast<std::int32_t>(bytes::ReadBE32OrZero(bytes, header::kStamp));
  info.Attr = bytes::ReadByteOrZero(bytes, header::kAttributes);
  info.DataId = bytes::ReadBE16OrZero(bytes, header::kDataId);
  record->NameHash = std::hash<std::string>{}(info.Name);

  if (nameBytes_ + info.Name.size() > kCachedNameBytes) {
    records_.clear();
    nameBytes_ = 0;
  }
  nameBytes_ += info.Name.size();
  records_.emplace(key, record);
  return record;
}

DecodedHeaderPtr DecodeHeader(const HeaderReader& headers, const TFDIUnit& unit) {
  DecodedHeaderPtr record = headers.records.Get(headers.image, unit, headers.page);
  if (record->LostNameKey) app::NoteNameLostCharacters(headers.program, *record->LostNameKey);
  return record;
}

void ReadFileInfo(const HeaderReader& headers, const TFDIUnit& unit, TFileInfo& info) {
  info = DecodeHeader(headers, unit)->Info;
  info.HeaderBlock = unit.Block;
}

TFileInfo HeaderInfo(const HeaderReader& headers, const TFDIUnit& unit) {
  TFileInfo info;
  ReadFileInfo(headers, unit, info);
  return info;
}

std::uint16_t ReadDataId(const FdiImage& image, const TFDIUnit& unit) {
  // The field's two bytes, where the unit's data reach them; what lies
  // before them needs no decoding.
  std::array<std::uint8_t, header::kDataId + 2> bytes{};
  const std::size_t length = UnitData(image, unit).Read(0, bytes);
  return bytes::ReadBE16OrZero(std::span(bytes).first(length), header::kDataId);
}

TContentState ContentState(const TFileInfo& info) {
  if (info.FileSize == info.StoredSize) return info.FileSize == 0 ? csEmpty : csComplete;
  return csPartial;
}

}  // namespace veskar::fdiold
