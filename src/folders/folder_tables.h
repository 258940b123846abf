#pragma once

#include <array>
#include <string_view>

namespace veskar::folders {

using FolderTable = std::array<std::string_view, 61>;

// The well-known phone folders of partition /a/ and /c/, by folder number,
// relative to the output folder with "\" between their parts.
const FolderTable& ADirs();
const FolderTable& CDirs();

}  // namespace veskar::folders
