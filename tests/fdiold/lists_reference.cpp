#include "lists_reference.h"

#include <string>
#include <string_view>
#include <vector>

namespace veskar::fdiold::literal {
namespace {

constexpr std::uint16_t kNoBlock = 0xFFFF;

using TableEntries = std::vector<TTableEntry>;

TableEntries ReadTableEntries(std::span<const std::uint8_t> table) {
  TableEntries entries;
  std::size_t position = 0;
  TTableEntry entry;
  while (ReadTableEntry(table, position, entry)) entries.push_back(entry);
  return entries;
}

std::uint16_t EntriesInBlock(const TableEntries& entries, std::uint16_t block) {
  std::size_t count = 0;
  for (const TTableEntry& entry : entries) {
    if (entry.EntryBlock == block) ++count;
  }
  return static_cast<std::uint16_t>(count);
}

std::string Place(std::uint16_t block, std::uint16_t slot) {
  return std::to_string(block) + "_" + std::to_string(slot);
}

TableEntries StartBuild(FdiContext& ctx, std::string_view title, const TFDIUnit& table,
                        TFileChain& target) {
  ctx.LogLine(std::string(title) + Place(table.Block, table.Slot));
  target.clear();
  return ReadTableEntries(ReadTableData(ctx.Image, table));
}

bool FindStaleUnit(const TFileChain& list, const TTableEntry& entry, std::uint8_t kind,
                   std::uint16_t& index) {
  if (entry.StaleBlock == kNoBlock) return false;
  if (!FindUnitAt(list, entry.StaleBlock, entry.StaleSlot, index)) return false;
  return list[index].Kind == kind;
}

void RemoveStaleUnit(FdiContext& ctx, TFileChain& list, std::uint16_t index, std::string_view text,
                     const TTableEntry& entry) {
  ctx.LogLine(std::string(text) + Place(entry.StaleBlock, entry.StaleSlot));
  DeleteUnit(list, index);
}

std::uint16_t AddNamedUnits(FdiContext& ctx, const TFileChain& list, const TableEntries& entries,
                            std::uint8_t kind, std::uint16_t instance, std::string_view text,
                            TFileChain& target) {
  std::uint16_t added = 0;
  for (const TTableEntry& entry : entries) {
    std::uint16_t k = 0;
    if (!FindListedUnit(list, entry.EntryBlock, entry.EntryOrdinal, instance, kind, k)) continue;
    ctx.LogLine(std::string(text) + Place(list[k].Block, list[k].Slot));
    AppendUnit(target, list[k]);
    ++added;
  }
  return added;
}

constexpr std::string_view kCreatingMapList = "\r\nCreating map list for ";
constexpr std::string_view kRemovingMap = "Removing map ";
constexpr std::string_view kAddingMap = "Adding map ";
constexpr std::string_view kCreatingDataList = "\r\nCreating data list for ";
constexpr std::string_view kRemovingBlock = "Removing block ";
constexpr std::string_view kAddingBlock = "Adding block ";

}  // namespace

std::uint16_t BuildMapList(FdiContext& ctx, TFileChain& list, const TFDIUnit& table) {
  const TableEntries entries = StartBuild(ctx, kCreatingMapList, table, ctx.MapList);
  if (entries.size() > CountUnits(list, ukMap, 0)) return 0;
  for (const TTableEntry& entry : entries) {
    std::uint16_t k = 0;
    if (!FindStaleUnit(list, entry, ukMap, k)) continue;
    const std::uint16_t c = CountUnitsInBlock(list, ukMap, entry.StaleBlock, 0);
    const std::uint16_t r = EntriesInBlock(entries, entry.StaleBlock);
    const std::int32_t stamp = list[k].Stamp;
    if (!((c > r && stamp == table.Stamp) || stamp < table.Stamp)) continue;
    RemoveStaleUnit(ctx, list, k, kRemovingMap, entry);
  }
  NumberMaps(list);
  return AddNamedUnits(ctx, list, entries, ukMap, 0, kAddingMap, ctx.MapList);
}

std::uint16_t BuildSeemMapList(FdiContext& ctx, TFileChain& list, const TFDIUnit& table) {
  const TableEntries entries = StartBuild(ctx, kCreatingMapList, table, ctx.MapList);
  if (entries.size() > CountUnits(list, ukMap, 0)) return 0;
  NumberMaps(list);
  for (const TTableEntry& entry : entries) {
    std::uint16_t named = 0;
    if (!FindListedUnit(list, entry.EntryBlock, entry.EntryOrdinal, 0, ukMap, named)) return 0;
    std::uint16_t k = 0;
    if (!FindStaleUnit(list, entry, ukMap, k)) continue;
    const std::uint16_t c = CountUnitsInBlock(list, ukMap, entry.StaleBlock, 0);
    const std::uint16_t r = EntriesInBlock(entries, entry.StaleBlock);
    if (!(c > r)) continue;
    RemoveStaleUnit(ctx, list, k, kRemovingMap, entry);
  }
  NumberMaps(list);
  return AddNamedUnits(ctx, list, entries, ukMap, 0, kAddingMap, ctx.MapList);
}

std::uint16_t BuildDataList(FdiContext& ctx, TFileChain& list, const TFDIUnit& map,
                            std::uint16_t instance, std::uint16_t instanceCount) {
  const TableEntries entries = StartBuild(ctx, kCreatingDataList, map, ctx.DataList);
  if (entries.size() > CountUnits(list, ukDataBlock, instance)) return 0;
  NumberDataBlocks(list, instanceCount);
  for (const TTableEntry& entry : entries) {
    std::uint16_t k = 0;
    if (!FindStaleUnit(list, entry, ukDataBlock, k)) continue;
    const std::uint16_t c = CountUnitsInBlock(list, ukDataBlock, entry.StaleBlock, instance);
    const std::uint16_t r = EntriesInBlock(entries, entry.StaleBlock);
    const TFDIUnit& stale = list[k];
    if (!((c > r && stale.Stamp == map.Stamp && stale.Instance == instance) ||
          stale.Stamp < map.Stamp)) {
      continue;
    }
    RemoveStaleUnit(ctx, list, k, kRemovingBlock, entry);
  }
  NumberDataBlocks(list, instanceCount);
  return AddNamedUnits(ctx, list, entries, ukDataBlock, instance, kAddingBlock, ctx.DataList);
}

std::uint16_t BuildSeemDataList(FdiContext& ctx, TFileChain& list, const TFDIUnit& map,
                                std::uint16_t instance, std::uint16_t instanceCount) {
  const TableEntries entries = StartBuild(ctx, kCreatingDataList, map, ctx.DataList);
  if (entries.size() > CountUnits(list, ukDataBlock, instance)) return 0;
  for (const TTableEntry& entry : entries) {
    std::uint16_t named = 0;
    if (!FindListedUnit(list, entry.EntryBlock, entry.EntryOrdinal, instance, ukDataBlock, named)) {
      return 0;
    }
    std::uint16_t k = 0;
    if (!FindStaleUnit(list, entry, ukDataBlock, k)) continue;
    const std::uint16_t c = CountUnitsInBlock(list, ukDataBlock, entry.StaleBlock, instance);
    const std::uint16_t r = EntriesInBlock(entries, entry.StaleBlock);
    if (!(c > r)) continue;
    RemoveStaleUnit(ctx, list, k, kRemovingBlock, entry);
  }
  NumberDataBlocks(list, instanceCount);
  return AddNamedUnits(ctx, list, entries, ukDataBlock, instance, kAddingBlock, ctx.DataList);
}

}  // namespace veskar::fdiold::literal
