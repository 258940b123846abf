#pragma once

#include <cstdint>

namespace veskar::folders {

// The attribute bit that makes an entry a folder entry, in a /c/ file entry
// and in an /a/ file header record alike.
inline constexpr std::uint8_t kFolderAttribute = 0x10;

}  // namespace veskar::folders
