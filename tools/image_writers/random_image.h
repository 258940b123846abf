#pragma once

#include <cstddef>
#include <cstdint>

#include "image_files.h"

namespace veskar::testing {

// `size` random bytes that are taken as partition /a/ in 0x20000-byte
// blocks: no partition /c/ block at the start, the block-size signature
// A5 A5 00 FF at offset 0x1FFFC. Every header table, record and size in it is
// noise, as in a file that is not a phone dump at all or one made to do
// harm. The same `seed` gives the same bytes everywhere (std::mt19937's
// sequence is fixed by the standard).
Bytes RandomImage(std::size_t size, std::uint32_t seed);

}  // namespace veskar::testing
