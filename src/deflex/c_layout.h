#pragma once

#include <cstddef>
#include <cstdint>

#include "folders/folder_attribute.h"

// Where the fields of partition /c/'s on-disk records lie. Readers take their
// offsets from here; nothing else in the partition names a record offset.
namespace veskar::deflex::layout {

// Partition /c/ is cut into blocks of this size from the image's first byte;
// a block of the partition begins with one of two marks (in use, erased).
constexpr std::uint32_t kBlockSize = 0x20000;
constexpr std::uint16_t kMarkInUse = 0xB4B4;
constexpr std::uint16_t kMarkErased = 0xFFFF;

// A record of a block's table: the size and block offset of one chunk's data,
// and the file and chunk numbers it belongs to. The table starts at byte
// record::kFirst; a record of FF bytes only ends it.
namespace record {
constexpr std::size_t kFirst = 16;
constexpr std::size_t kSize = 16;
constexpr std::size_t kDataSize = 0;
constexpr std::size_t kDataOffset = 4;
constexpr std::size_t kFileNo = 8;
constexpr std::size_t kChunkNo = 10;
}  // namespace record

// A file's entry, the data of its chunk 0: its folder number, its attributes
// and its name (UTF-16BE, ended by 0x0000 or by the entry's end).
namespace entry {
constexpr std::size_t kFolder = 10;
constexpr std::size_t kAttributes = 13;
constexpr std::size_t kName = 14;
using folders::kFolderAttribute;
}  // namespace entry

}  // namespace veskar::deflex::layout
