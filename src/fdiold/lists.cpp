#include "fdiold/lists.h"

#include <string>
#include <string_view>

namespace veskar::fdiold {
namespace {

// As EntryBlock it ends a table; as StaleBlock it marks no unit.
constexpr std::uint16_t kNoBlock = 0xFFFF;
constexpr std::size_t kEntrySize = 12;
constexpr std::int32_t kNoStamp = 0x7FFFFFFF;

using TableEntries = std::vector<TTableEntry>;

// A table word. A table ends where its unit's data end: every byte past them
// reads as 0xFF, so an entry that the end cuts is completed with 0xFF bytes.
std::uint16_t TableWord(std::span<const std::uint8_t> table, std::size_t position) {
  const auto byteAt = [&](std::size_t at) -> unsigned {
    return at < table.size() ? table[at] : 0xFFu;
  };
  return static_cast<std::uint16_t>((byteAt(position) << 8) | byteAt(position + 1));
}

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

// ---- Steps that the four list builders share ----

// Opens a build: its section line in the log, the emptied target list, and the
// entries of the table or map. The entries are read once per build: a table's
// data cannot change while the build runs, so every count taken from them is
// the count a fresh read would give.
TableEntries StartBuild(FdiContext& ctx, std::string_view title, const TFDIUnit& table,
                        TFileChain& target) {
  ctx.LogLine(std::string(title) + Place(table.Block, table.Slot));
  target.clear();
  return ReadTableEntries(ReadTableData(ctx.Image, table));
}

// The unit that an entry marks as stale, when it marks one of `kind`.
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

// The adding pass: a copy of every unit that an entry names, in table order;
// an entry that names no unit is skipped.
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

std::vector<std::uint8_t> ReadTableData(const FdiImage& image, const TFDIUnit& table) {
  // UnitDataLength stops at kBufferSize: of a larger table only its first
  // kBufferSize bytes are read.
  std::vector<std::uint8_t> data(UnitDataLength(table));
  data.resize(ReadUnitData(image, table, data));
  return data;
}

bool ReadTableEntry(std::span<const std::uint8_t> table, std::size_t& position,
                    TTableEntry& entry) {
  const std::uint16_t block = TableWord(table, position);
  if (block == kNoBlock) return false;
  entry.EntryBlock = block;
  entry.EntryOrdinal = TableWord(table, position + 2);
  entry.StaleBlock = TableWord(table, position + 4);
  entry.StaleSlot = TableWord(table, position + 6);
  entry.Spare = TableWord(table, position + 8);
  position += kEntrySize;
  return true;
}

std::uint16_t CountTableEntries(const FdiImage& image, const TFDIUnit& table) {
  return static_cast<std::uint16_t>(ReadTableEntries(ReadTableData(image, table)).size());
}

std::uint16_t CountEntriesInBlock(const FdiImage& image, const TFDIUnit& table,
                                  std::uint16_t block) {
  return EntriesInBlock(ReadTableEntries(ReadTableData(image, table)), block);
}

std::uint16_t CountUnits(const TFileChain& list, std::uint8_t kind, std::uint16_t instance) {
  std::size_t count = 0;
  for (const TFDIUnit& unit : list) {
    if (unit.Kind == kind && unit.Instance == instance) ++count;
  }
  return static_cast<std::uint16_t>(count);
}

std::uint16_t CountUnitsInBlock(const TFileChain& list, std::uint8_t kind, std::uint16_t block,
                                std::uint16_t instance) {
  std::size_t count = 0;
  for (const TFDIUnit& unit : list) {
    if (unit.Kind == kind && unit.Block == block && unit.Instance == instance) ++count;
  }
  return static_cast<std::uint16_t>(count);
}

bool FindUnitAt(const TFileChain& list, std::uint16_t block, std::uint16_t slot,
                std::uint16_t& index) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].Block == block && list[i].Slot == slot) {
      index = static_cast<std::uint16_t>(i);
      return true;
    }
  }
  return false;
}

bool FindListedUnit(const TFileChain& list, std::uint16_t block, std::uint16_t ordinal,
                    std::uint16_t instance, std::uint8_t kind, std::uint16_t& index) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TFDIUnit& unit = list[i];
    if (unit.Block == block && unit.Ordinal == ordinal && unit.Instance == instance &&
        unit.Kind == kind) {
      index = static_cast<std::uint16_t>(i);
      return true;
    }
  }
  return false;
}

void NumberMaps(TFileChain& list) {
  std::uint16_t next = 1;
  std::uint16_t previousBlock = 0;
  for (TFDIUnit& unit : list) {
    if (unit.Kind != ukMap) continue;
    if (unit.Block != previousBlock) {
      previousBlock = unit.Block;
      next = 1;
    }
    unit.Ordinal = next++;
  }
}

void NumberDataBlocks(TFileChain& list, std::uint16_t instanceCount) {
  // Every instance restarts its count at the same places, the changes of Block
  // between consecutive data blocks of any instance. One walk with a counter
  // per instance therefore gives each block the ordinal that a walk per
  // instance would, without walking the list once for every instance.
  std::vector<std::uint16_t> next(instanceCount, 1);
  std::vector<std::uint16_t> touched;  // counters to restart at the next change
  std::uint16_t previousBlock = 0;
  for (TFDIUnit& unit : list) {
    if (unit.Kind != ukDataBlock) continue;
    if (unit.Block != previousBlock) {
      previousBlock = unit.Block;
      for (std::uint16_t instance : touched) next[instance] = 1;
      touched.clear();
    }
    if (unit.Instance >= instanceCount) continue;
    if (next[unit.Instance] == 1) touched.push_back(unit.Instance);
    unit.Ordinal = next[unit.Instance]++;
  }
}

bool TakeOldestMapTable(TFileChain& list, TFDIUnit& table) {
  std::int32_t best = kNoStamp;
  bool chosen = false;
  std::size_t chosenIndex = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].Kind == ukMapTable && list[i].Stamp < best) {
      best = list[i].Stamp;
      chosen = true;
      chosenIndex = i;
    }
  }
  if (!chosen) return false;
  table = list[chosenIndex];
  DeleteUnit(list, static_cast<std::uint16_t>(chosenIndex));
  return true;
}

std::uint16_t BuildMapList(FdiContext& ctx, TFileChain& list, const TFDIUnit& table) {
  // 1-2. Log the start, empty MapList.
  const TableEntries entries = StartBuild(ctx, kCreatingMapList, table, ctx.MapList);

  // 3. A table that names more maps than the list holds is not used.
  if (entries.size() > CountUnits(list, ukMap, 0)) return 0;

  // 4. Removal pass. An entry that names no map is not looked at here. A stale
  //    map goes when it is older than the table, or, as old as the table,
  //    while its block holds more maps than the table lists there.
  for (const TTableEntry& entry : entries) {
    std::uint16_t k = 0;
    if (!FindStaleUnit(list, entry, ukMap, k)) continue;
    const std::uint16_t c = CountUnitsInBlock(list, ukMap, entry.StaleBlock, 0);
    const std::uint16_t r = EntriesInBlock(entries, entry.StaleBlock);
    const std::int32_t stamp = list[k].Stamp;
    if (!((c > r && stamp == table.Stamp) || stamp < table.Stamp)) continue;
    RemoveStaleUnit(ctx, list, k, kRemovingMap, entry);
  }

  // 5. Number the maps that remain.
  NumberMaps(list);

  // 6-7. Adding pass.
  return AddNamedUnits(ctx, list, entries, ukMap, 0, kAddingMap, ctx.MapList);
}

std::uint16_t BuildSeemMapList(FdiContext& ctx, TFileChain& list, const TFDIUnit& table) {
  // 1-2. Log the start, empty MapList.
  const TableEntries entries = StartBuild(ctx, kCreatingMapList, table, ctx.MapList);

  // 3. A table that names more maps than the list holds is not used.
  if (entries.size() > CountUnits(list, ukMap, 0)) return 0;

  // Numbered before the removal pass, so that every entry can be resolved.
  NumberMaps(list);

  // 4. Removal pass. Every entry must name a map (by the ordinals given above,
  //    not renewed after a deletion), or the build ends with nothing listed; a
  //    stale map goes while its block holds more maps than the table lists
  //    there, whatever its stamp.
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

  // 5. Number the maps that remain.
  NumberMaps(list);

  // 6-7. Adding pass.
  return AddNamedUnits(ctx, list, entries, ukMap, 0, kAddingMap, ctx.MapList);
}

std::uint16_t BuildDataList(FdiContext& ctx, TFileChain& list, const TFDIUnit& map,
                            std::uint16_t instance, std::uint16_t instanceCount) {
  // 1-2. Log the start, empty DataList.
  const TableEntries entries = StartBuild(ctx, kCreatingDataList, map, ctx.DataList);

  // 3. A map that names more blocks than the list holds of its instance is
  //    not used.
  if (entries.size() > CountUnits(list, ukDataBlock, instance)) return 0;

  // 4. Number the data blocks before the removal pass.
  NumberDataBlocks(list, instanceCount);

  // 5. Removal pass. An entry that names no block is not looked at here. A
  //    stale block goes when it is older than the map, or, as old as the map
  //    and of the map's instance, while its block holds more blocks of that
  //    instance than the map lists there.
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

  // 6. Number the data blocks that remain.
  NumberDataBlocks(list, instanceCount);

  // 7-8. Adding pass.
  return AddNamedUnits(ctx, list, entries, ukDataBlock, instance, kAddingBlock, ctx.DataList);
}

std::uint16_t BuildSeemDataList(FdiContext& ctx, TFileChain& list, const TFDIUnit& map,
                                std::uint16_t instance, std::uint16_t instanceCount) {
  // 1-2. Log the start, empty DataList.
  const TableEntries entries = StartBuild(ctx, kCreatingDataList, map, ctx.DataList);

  // 3. A map that names more blocks than the list holds of its instance is
  //    not used.
  if (entries.size() > CountUnits(list, ukDataBlock, instance)) return 0;

  // (No numbering here: entries are resolved with the ordinals the blocks
  // already carry, from the record's preparation or the previous build.)

  // 5. Removal pass. Every entry must name a block, or the build ends with
  //    nothing listed; a stale block goes while its block holds more blocks of
  //    the map's instance than the map lists there, whatever its stamp and its
  //    own instance.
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

  // 6. Number the data blocks that remain.
  NumberDataBlocks(list, instanceCount);

  // 7-8. Adding pass.
  return AddNamedUnits(ctx, list, entries, ukDataBlock, instance, kAddingBlock, ctx.DataList);
}

}  // namespace veskar::fdiold
