#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fdiold/image.h"
#include "fdiold/units.h"

namespace veskar::fdiold {

// One 12-byte entry of a map table or map.
struct TTableEntry {
  std::uint16_t EntryBlock = 0;
  std::uint16_t EntryOrdinal = 0;
  std::uint16_t StaleBlock = 0;
  std::uint16_t StaleSlot = 0;
  std::uint16_t Spare = 0;
};

// The data of a table unit (at most kBufferSize bytes). Readers of a table
// take every byte past the end of these data as 0xFF.
std::vector<std::uint8_t> ReadTableData(const FdiImage& image, const TFDIUnit& table);

// False at the table's end (EntryBlock 0xFFFF); otherwise the entry, and
// `position` advanced by 12.
bool ReadTableEntry(std::span<const std::uint8_t> table, std::size_t& position, TTableEntry& entry);

// The entries of a table unit up to its end entry, as ReadTableEntry gives
// them from ReadTableData, but reading no further than the entries go.
std::vector<TTableEntry> ReadTableEntries(const FdiImage& image, const TFDIUnit& table);
std::uint16_t CountTableEntries(const FdiImage& image, const TFDIUnit& table);
}  // namespace veskar::fdiold
