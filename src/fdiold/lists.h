#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "fdiold/context.h"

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

std::uint16_t CountTableEntries(const FdiImage& image, const TFDIUnit& table);
std::uint16_t CountEntriesInBlock(const FdiImage& image, const TFDIUnit& table,
                                  std::uint16_t block);
std::uint16_t CountUnits(const TFileChain& list, std::uint8_t kind, std::uint16_t instance);
std::uint16_t CountUnitsInBlock(const TFileChain& list, std::uint8_t kind, std::uint16_t block,
                                std::uint16_t instance);
bool FindUnitAt(const TFileChain& list, std::uint16_t block, std::uint16_t slot,
                std::uint16_t& index);
bool FindListedUnit(const TFileChain& list, std::uint16_t block, std::uint16_t ordinal,
                    std::uint16_t instance, std::uint8_t kind, std::uint16_t& index);

// FindListedUnit for every entry of a long table: the units of one kind and
// instance sorted once by (block, ordinal), so that each look-up takes a
// binary search instead of a walk. Valid while the list is unchanged.
class ListedUnits {
 public:
  ListedUnits(const TFileChain& list, std::uint8_t kind, std::uint16_t instance);
  // The same answer as FindListedUnit: the first such unit in list order.
  bool Find(std::uint16_t block, std::uint16_t ordinal, std::uint16_t& index) const;

 private:
  std::vector<std::pair<std::uint32_t, std::uint16_t>> units_;  // (block << 16 | ordinal, index)
};

void NumberMaps(TFileChain& list);
void NumberDataBlocks(TFileChain& list, std::uint16_t instanceCount);
bool TakeOldestMapTable(TFileChain& list, TFDIUnit& table);

// Fill ctx.MapList / ctx.DataList; return how many units they added.
std::uint16_t BuildMapList(FdiContext& ctx, TFileChain& list, const TFDIUnit& table);
std::uint16_t BuildSeemMapList(FdiContext& ctx, TFileChain& list, const TFDIUnit& table);
std::uint16_t BuildDataList(FdiContext& ctx, TFileChain& list, const TFDIUnit& map,
                            std::uint16_t instance, std::uint16_t instanceCount);
std::uint16_t BuildSeemDataList(FdiContext& ctx, TFileChain& list, const TFDIUnit& map,
                                std::uint16_t instance, std::uint16_t instanceCount);

}  // namespace veskar::fdiold
