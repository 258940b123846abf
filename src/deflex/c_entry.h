#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/code_page.h"

namespace veskar::deflex {

// A file's chunk 0: where it lies, whether it declares a folder, its name.
struct CEntry {
  std::uint16_t Folder = 0;
  bool IsFolder = false;
  // In the program's code page, as read (not yet fit for a path).
  std::string Name;
  // Set when the code page lacks characters of the name: the name's
  // platform::NameKey, by which the job counts it.
  std::optional<std::size_t> LostNameKey;
};

// Decodes the bytes of a chunk 0. Bytes that a short entry lacks read as 0;
// the name runs to its first 0x0000 unit or to the end of the bytes, and is
// narrowed to `page` (surrogate pairs as pairs).
CEntry ReadCEntry(std::span<const std::uint8_t> bytes, platform::CodePage page);

}  // namespace veskar::deflex
