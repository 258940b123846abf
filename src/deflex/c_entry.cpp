#include "deflex/c_entry.h"

#include <vector>

namespace veskar::deflex {
namespace {

constexpr std::size_t kFolderAt = 10;
constexpr std::size_t kAttributesAt = 13;
constexpr std::size_t kNameAt = 14;
constexpr std::uint8_t kFolderAttribute = 0x10;

std::uint8_t ByteAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  return at < bytes.size() ? bytes[at] : 0;
}

}  // namespace

CEntry ReadCEntry(std::span<const std::uint8_t> bytes, platform::CodePage page) {
  CEntry entry;
  entry.Folder =
      static_cast<std::uint16_t>(ByteAt(bytes, kFolderAt) << 8 | ByteAt(bytes, kFolderAt + 1));
  entry.IsFolder = (ByteAt(bytes, kAttributesAt) & kFolderAttribute) != 0;

  // A lone byte after the last whole code unit is no part of the name.
  std::vector<std::uint16_t> units;
  for (std::size_t at = kNameAt; at + 2 <= bytes.size(); at += 2) {
    const auto unit = static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
    if (unit == 0) break;
    units.push_back(unit);
  }
  entry.Name = platform::NarrowUtf16(units, page);
  return entry;
}

}  // namespace veskar::deflex
