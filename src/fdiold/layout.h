#pragma once

#include <cstddef>
#include <cstdint>

#include "folders/folder_attribute.h"

// Where the fields of partition /a/'s on-disk records lie. Readers take their
// offsets from here; nothing else in the partition names a record offset.
namespace veskar::fdiold::layout {

// The two erase block sizes. A block of the smaller size says so in its last
// four bytes: a signature byte twice (kSignatureA5 or kSignatureF0), 00, FF.
constexpr std::int32_t kLargeBlockSize = 0x40000;
constexpr std::int32_t kSmallBlockSize = 0x20000;
constexpr std::int64_t kSignatureOffset = 0x1FFFC;
constexpr std::uint8_t kSignatureA5 = 0xA5;
constexpr std::uint8_t kSignatureF0 = 0xF0;

// The block trailer, counted back from the block's end: its logical number
// (FF FF for none), and A5 A5 where the block carries 48 more tail bytes.
constexpr std::int64_t kLogicalNumberFromEnd = 8;
constexpr std::int64_t kTailMarkFromEnd = 4;
constexpr std::uint8_t kTailMark = 0xA5;
constexpr std::int32_t kTailMarkExtra = 48;
constexpr std::uint16_t kNoLogicalNumber = 0xFFFF;

// A unit slot: the table of a block's units, one 12-byte slot per unit from
// the block's start, ended by an identifier FF FF. Sizes and offsets count in
// granules; the data lie below the block's last kDataEndGap bytes (and its
// tail), kDataOffset granules down.
namespace slot {
constexpr std::size_t kSize = 12;
constexpr std::size_t kId = 0;
constexpr std::size_t kInstance = 2;
constexpr std::size_t kSizeGranules = 4;
constexpr std::size_t kDataOffset = 6;
constexpr std::size_t kType = 8;
constexpr std::size_t kState = 10;
constexpr std::int32_t kGranule = 128;
constexpr std::int32_t kDataEndGap = 16;
constexpr std::uint16_t kEndOfTable = 0xFFFF;
}  // namespace slot

// A file header record, the data of a header unit: the name (UTF-16BE, ended
// by 0x0000) from the start, the fixed fields in its first kFixedPart bytes.
namespace header {
constexpr std::size_t kName = 0;
constexpr std::size_t kStamp = 76;
constexpr std::size_t kFileSize = 84;
constexpr std::size_t kAttributes = 95;
constexpr std::size_t kFolder = 96;
constexpr std::size_t kDataId = 98;
constexpr std::size_t kStoredSize = 112;
constexpr std::size_t kFixedPart = 116;
using folders::kFolderAttribute;
}  // namespace header

// An entry of a map table or map: the unit it names (block, ordinal), the
// unit it makes stale (block, slot; block FF FF for none), and a spare word.
// An entry block FF FF ends the table.
namespace table_entry {
constexpr std::size_t kSize = 12;
constexpr std::size_t kEntryBlock = 0;
constexpr std::size_t kEntryOrdinal = 2;
constexpr std::size_t kStaleBlock = 4;
constexpr std::size_t kStaleSlot = 6;
constexpr std::size_t kSpare = 8;
constexpr std::uint16_t kNoBlock = 0xFFFF;
}  // namespace table_entry

}  // namespace veskar::fdiold::layout
