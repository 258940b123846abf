#include "fdiold/file_info.h"

#include <vector>

#include "fdiold/context.h"

namespace veskar::fdiold {
namespace {

std::uint8_t ByteOr0(std::span<const std::uint8_t> bytes, std::size_t position) {
  return position < bytes.size() ? bytes[position] : 0;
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
  std::vector<std::uint8_t> data(UnitDataLength(unit));
  ReadUnitData(ctx.Image, unit, data);
  // A record shorter than its fields (a unit of size 0) reads them as 0.
  info.Name = NameFromUtf16BE(data, ctx.codePage());
  info.Folder = GetBE16(data, 96);
  info.FileSize = GetBE32(data, 84);
  info.StoredSize = GetBE32(data, 112);
  info.Stamp = GetBE32(data, 76);
  info.Attr = ByteOr0(data, 95);
  info.HeaderBlock = unit.Block;
  info.DataId = GetBE16(data, 98);
}

TContentState ContentState(const TFileInfo& info) {
  if (info.FileSize == info.StoredSize) return info.FileSize == 0 ? csEmpty : csComplete;
  return csPartial;
}

}  // namespace veskar::fdiold
