/*
 * Rebuilds map lists and data lists from the entries of a map table or a map, finding each unit
 * with a walk over the list and deleting stale units one at a time, then assembles file and SEEM
 * record bytes on top of those builders. Each builder logs and reads the table's entries and
 * returns nothing when they outnumber the list's units of the wanted kind and instance. Otherwise
 * it deletes the stale unit an entry marks when the stamps and block counts allow, numbers the
 * list, and appends the units the entries name to a new list. The list passed in is changed in
 * place, so later builds and the assembly see earlier deletions.
 */
#include "lists_reference.h"
#include "list_lookups_reference.h"
#include "unit_place.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace veskar::fdiold::literal {
namespace {

using testing::Place;

// An entry whose stale block holds this value carries no stale marker, and FindStaleUnit stops on
// it before any lookup.
constexpr std::uint16_t kNoBlock = 0xFFFF;

using TableEntries = std::vector<TTableEntry>;

// Reads entries in table order until ReadTableEntry reports no more, with position advancing
// through the bytes; an empty table gives no entries, which no builder refuses.
TableEntries ReadTableEntries(std::span<const std::uint8_t> table) {
  TableEntries entries;
  std::size_t position = 0;
  TTableEntry entry;
  while (ReadTableEntry(table, position, entry)) entries.push_back(entry);
  return entries;
}

// The r that the builders weigh against c: how many entries name this block as their entry block,
// whatever their ordinals.
std::uint16_t EntriesInBlock(const TableEntries& entries, std::uint16_t block) {
  std::size_t count = 0;
  for (const TTableEntry& entry : entries) {
    if (entry.EntryBlock == block) ++count;
  }
  return static_cast<std::uint16_t>(count);
}

// The title and the table's own place are logged before anything else, even when the build then
// returns nothing.
TableEntries StartBuild(FdiContext& ctx, std::string_view title, const TFDIUnit& table) {
  ctx.LogLine(std::string(title) + Place(table.Block, table.Slot));
  return ReadTableEntries(ReadTableData(ctx.Image, table));
}

// True only when a stale marker is present, a unit sits at that block and slot, and it is of the
// wanted kind; a marker naming a unit of another kind leaves the list alone.
bool FindStaleUnit(const TFileChain& list, const TTableEntry& entry, UnitKind kind,
                   std::uint16_t& index) {
  if (entry.StaleBlock == kNoBlock) return false;
  if (!FindUnitAt(list, entry.StaleBlock, entry.StaleSlot, index)) return false;
  return list[index].Kind == kind;
}

// The place logged comes from the entry's marker, not the unit; deleting by index shifts every
// later unit, so indexes found before no longer hold.
void RemoveStaleUnit(FdiContext& ctx, TFileChain& list, std::uint16_t index, std::string_view text,
                     const TTableEntry& entry) {
  ctx.LogLine(std::string(text) + Place(entry.StaleBlock, entry.StaleSlot));
  DeleteUnit(list, index);
}

// Entries that name no unit are skipped, and an entry that repeats an earlier one lists the same
// unit again.
TFileChain AddNamedUnits(FdiContext& ctx, const TFileChain& list, const TableEntries& entries,
                         UnitKind kind, std::uint16_t instance, std::string_view text) {
  TFileChain target;
  for (const TTableEntry& entry : entries) {
    std::uint16_t k = 0;
    if (!FindListedUnit(list, entry.EntryBlock, entry.EntryOrdinal, instance, kind, k)) continue;
    ctx.LogLine(std::string(text) + Place(list[k].Block, list[k].Slot));
    AppendUnit(target, list[k]);
  }
  return target;
}

// The two titles begin with CR LF, so each build's log starts on a new line.
constexpr std::string_view kCreatingMapList = "\r\nCreating map list for ";
constexpr std::string_view kRemovingMap = "Removing map ";
constexpr std::string_view kAddingMap = "Adding map ";
constexpr std::string_view kCreatingDataList = "\r\nCreating data list for ";
constexpr std::string_view kRemovingBlock = "Removing block ";
constexpr std::string_view kAddingBlock = "Adding block ";

}  // namespace

TFileChain BuildMapList(FdiContext& ctx, TFileChain& list, const TFDIUnit& table) {
  const TableEntries entries = StartBuild(ctx, kCreatingMapList, table);
  // Only instance-0 maps are counted; with more entries than that, the list is neither changed nor
  // numbered.
  if (entries.size() > CountUnits(list, UnitKind::Map, 0)) return {};
  for (const TTableEntry& entry : entries) {
    std::uint16_t k = 0;
    if (!FindStaleUnit(list, entry, UnitKind::Map, k)) continue;
    // c is counted on the list as earlier removals left it, so removals within one block stop once
    // it holds no more maps than its entries name.
    const std::uint16_t c = CountUnitsInBlock(list, UnitKind::Map, entry.StaleBlock, 0);
    const std::uint16_t r = EntriesInBlock(entries, entry.StaleBlock);
    const std::int32_t stamp = list[k].Stamp;
    // Deleted when older than the table, or of the table's stamp while c > r. Example: three
    // stamp-5 maps in block 2 and two entries naming block 2; the first removal sees c=3 > r=2,
    // the next sees c=2, not above 2, and keeps its map.
    if (!((c > r && stamp == table.Stamp) || stamp < table.Stamp)) continue;
    RemoveStaleUnit(ctx, list, k, kRemovingMap, entry);
  }
  // Numbering only after removals makes the entry ordinals count the maps that are left.
  NumberMaps(list);
  return AddNamedUnits(ctx, list, entries, UnitKind::Map, 0, kAddingMap);
}

TFileChain BuildSeemMapList(FdiContext& ctx, TFileChain& list, const TFDIUnit& table) {
  const TableEntries entries = StartBuild(ctx, kCreatingMapList, table);
  // Unlike BuildMapList, this variant numbers before the loop, needs every entry to name a map,
  // and weighs block counts alone.
  if (entries.size() > CountUnits(list, UnitKind::Map, 0)) return {};
  NumberMaps(list);
  for (const TTableEntry& entry : entries) {
    std::uint16_t named = 0;
    // Ordinals are the ones given before the loop and are not renewed after deletions, so an entry
    // naming a map deleted for an earlier entry ends the build; deletions already made stay.
    if (!FindListedUnit(list, entry.EntryBlock, entry.EntryOrdinal, 0, UnitKind::Map, named))
      return {};
    std::uint16_t k = 0;
    if (!FindStaleUnit(list, entry, UnitKind::Map, k)) continue;
    const std::uint16_t c = CountUnitsInBlock(list, UnitKind::Map, entry.StaleBlock, 0);
    const std::uint16_t r = EntriesInBlock(entries, entry.StaleBlock);
    // Stamps are not compared: an older stale map stays while its block holds no more maps than
    // named there, and a newer one goes once it holds more.
    if (!(c > r)) continue;
    RemoveStaleUnit(ctx, list, k, kRemovingMap, entry);
  }
  // Renumbering here can make AddNamedUnits list a different unit from the one the lookup above
  // found.
  NumberMaps(list);
  return AddNamedUnits(ctx, list, entries, UnitKind::Map, 0, kAddingMap);
}

TFileChain BuildDataList(FdiContext& ctx, TFileChain& list, const TFDIUnit& map,
                         std::uint16_t instance, std::uint16_t instanceCount) {
  const TableEntries entries = StartBuild(ctx, kCreatingDataList, map);
  if (entries.size() > CountUnits(list, UnitKind::DataBlock, instance)) return {};
  // The file variant numbers before removals as well as after, so the entries find blocks even
  // when the caller left them unnumbered.
  NumberDataBlocks(list, instanceCount);
  for (const TTableEntry& entry : entries) {
    std::uint16_t k = 0;
    if (!FindStaleUnit(list, entry, UnitKind::DataBlock, k)) continue;
    const std::uint16_t c =
        CountUnitsInBlock(list, UnitKind::DataBlock, entry.StaleBlock, instance);
    const std::uint16_t r = EntriesInBlock(entries, entry.StaleBlock);
    const TFDIUnit& stale = list[k];
    // A same-stamp deletion also needs the stale block to carry the map's instance; an older one
    // goes whatever its instance.
    if (!((c > r && stale.Stamp == map.Stamp && stale.Instance == instance) ||
          stale.Stamp < map.Stamp)) {
      continue;
    }
    RemoveStaleUnit(ctx, list, k, kRemovingBlock, entry);
  }
  NumberDataBlocks(list, instanceCount);
  return AddNamedUnits(ctx, list, entries, UnitKind::DataBlock, instance, kAddingBlock);
}

TFileChain BuildSeemDataList(FdiContext& ctx, TFileChain& list, const TFDIUnit& map,
                             std::uint16_t instance, std::uint16_t instanceCount) {
  const TableEntries entries = StartBuild(ctx, kCreatingDataList, map);
  if (entries.size() > CountUnits(list, UnitKind::DataBlock, instance)) return {};
  // No numbering precedes this loop, so lookups use the ordinals the caller set; on an unnumbered
  // list the first entry names nothing and the build returns empty.
  for (const TTableEntry& entry : entries) {
    std::uint16_t named = 0;
    if (!FindListedUnit(list, entry.EntryBlock, entry.EntryOrdinal, instance, UnitKind::DataBlock,
                        named)) {
      return {};
    }
    std::uint16_t k = 0;
    if (!FindStaleUnit(list, entry, UnitKind::DataBlock, k)) continue;
    const std::uint16_t c =
        CountUnitsInBlock(list, UnitKind::DataBlock, entry.StaleBlock, instance);
    const std::uint16_t r = EntriesInBlock(entries, entry.StaleBlock);
    // Only the counts decide, whatever the stale block's stamp or instance.
    if (!(c > r)) continue;
    RemoveStaleUnit(ctx, list, k, kRemovingBlock, entry);
  }
  NumberDataBlocks(list, instanceCount);
  return AddNamedUnits(ctx, list, entries, UnitKind::DataBlock, instance, kAddingBlock);
}

namespace {

void AppendUpTo(std::vector<std::uint8_t>& bytes, std::span<const std::uint8_t> data,
                std::size_t limit) {
  // Takes only what fits under limit; with 7 bytes held, limit 10 and 5 offered, 3 are taken, and
  // none once bytes reach the limit.
  const std::size_t take = std::min(data.size(), limit - std::min(limit, bytes.size()));
  bytes.insert(bytes.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
}

// The blocks of one map, in map order, as far as the data list holds them.
void AppendMapData(FdiContext& ctx, const TFDIUnit& map, const TFileChain& blocks,
                   std::uint16_t instance, std::size_t limit, std::vector<std::uint8_t>& bytes) {
  // Entries whose block the data list lacks are skipped; every block found is logged, even past
  // the limit, since only the append is guarded.
  const std::vector<std::uint8_t> mapData = ReadTableData(ctx.Image, map);
  std::size_t position = 0;
  TTableEntry block;
  while (ReadTableEntry(mapData, position, block)) {
    std::uint16_t found = 0;
    if (!FindListedUnit(blocks, block.EntryBlock, block.EntryOrdinal, instance, UnitKind::DataBlock,
                        found)) {
      continue;
    }
    const TFDIUnit& unit = blocks[found];
    ctx.LogLine("Writing block " + Place(unit.Block, unit.Slot));
    if (bytes.size() < limit) AppendUpTo(bytes, ctx.ReadUnitBytes(unit), limit);
  }
}

}  // namespace

bool AssembleFile(FdiContext& ctx, TFileChain& run, std::uint16_t instanceCount, std::size_t limit,
                  std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  // Returns false, with bytes empty, when the run holds no instance-0 map or no map table.
  if (CountUnits(run, UnitKind::Map, 0) == 0 || CountUnits(run, UnitKind::MapTable, 0) == 0)
    return false;
  const int tables = CountUnits(run, UnitKind::MapTable, 0);
  int processed = 0;
  TFDIUnit table;
  while (TakeOldestMapTable(run, table)) {
    const TFileChain maps = literal::BuildMapList(ctx, run, table);
    // A table with an empty map list is skipped without raising processed. Example: with three
    // tables and the second skipped, the third runs with processed 1, not 2, and keeps no bytes.
    if (maps.empty()) continue;
    const std::vector<std::uint8_t> tableData = ReadTableData(ctx.Image, table);
    std::size_t position = 0;
    TTableEntry entry;
    for (std::uint16_t e = 0; ReadTableEntry(tableData, position, entry); ++e) {
      std::uint16_t at = 0;
      if (!FindListedUnit(maps, entry.EntryBlock, entry.EntryOrdinal, 0, UnitKind::Map, at)) {
        continue;
      }
      const TFDIUnit map = maps[at];
      // The entry's index in the table serves as the instance of its data blocks.
      const TFileChain blocks = literal::BuildDataList(ctx, run, map, e, instanceCount);
      // Data lists are built for every table so their deletions reach run, but only the table
      // whose turn equals tables - 1 contributes bytes; true is returned even if none came.
      if (processed == tables - 1) AppendMapData(ctx, map, blocks, e, limit, bytes);
    }
    ++processed;
  }
  return true;
}

std::vector<std::uint8_t> AssembleSeemRecord(FdiContext& ctx, TFileChain& list,
                                             std::uint16_t instanceCount, std::size_t limit) {
  std::vector<std::uint8_t> current;
  std::vector<std::uint8_t> lastNonEmpty;
  TFDIUnit table;
  while (TakeOldestMapTable(list, table)) {
    // The previous table's bytes are kept only when non-empty, so lastNonEmpty holds the latest
    // non-empty result before the current table.
    if (!current.empty()) lastNonEmpty = current;
    current.clear();
    const TFileChain maps = literal::BuildSeemMapList(ctx, list, table);
    if (maps.empty()) continue;
    const std::vector<std::uint8_t> tableData = ReadTableData(ctx.Image, table);
    std::size_t position = 0;
    TTableEntry entry;
    for (std::uint16_t e = 0; ReadTableEntry(tableData, position, entry); ++e) {
      std::uint16_t at = 0;
      if (!FindListedUnit(maps, entry.EntryBlock, entry.EntryOrdinal, 0, UnitKind::Map, at)) {
        continue;
      }
      const TFDIUnit map = maps[at];
      const TFileChain blocks = literal::BuildSeemDataList(ctx, list, map, e, instanceCount);
      // An empty data list discards all this table gathered and stops its remaining entries.
      if (blocks.empty()) {
        current.clear();
        break;
      }
      AppendMapData(ctx, map, blocks, e, limit, current);
    }
  }
  // The last table's bytes win; when they are empty, the latest earlier non-empty bytes are
  // returned.
  return current.empty() ? lastNonEmpty : current;
}

}  // namespace veskar::fdiold::literal
