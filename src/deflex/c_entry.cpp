/*
 * Decodes a file's chunk 0 into a CEntry from fixed big-endian offsets. The UTF-16BE name is
 * narrowed to the code page, and a NameKey is kept when that loses characters.
 */
#include "deflex/c_entry.h"

#include <algorithm>
#include <vector>

#include "bytes/big_endian.h"
#include "deflex/c_layout.h"

namespace veskar::deflex {

CEntry ReadCEntry(std::span<const std::uint8_t> bytes, platform::CodePage page) {
  namespace entry = layout::entry;
  CEntry read;
  read.Folder = bytes::ReadBE16OrZero(bytes, entry::kFolder);
  read.IsFolder = (bytes::ReadByteOrZero(bytes, entry::kAttributes) & entry::kFolderAttribute) != 0;
  std::vector<std::uint16_t> units;
  // An entry that ends at or before the name offset yields no units.
  if (bytes.size() > entry::kName) {
    bytes::ForEachUtf16BEUnit(bytes.subspan(entry::kName),
                              [&](std::uint16_t unit) { units.push_back(unit); });
  }
  read.Name = platform::NarrowUtf16(units, page);
  if (platform::NarrowingLoses(units, read.Name)) read.LostNameKey = platform::NameKey(units);
  return read;
}

}  // namespace veskar::deflex
