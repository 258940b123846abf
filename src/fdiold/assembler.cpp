/*
 * Walks the map tables of a run: AssembleTable builds a table's map list, finds each map the
 * table's entries name, builds that map's data list, and hands the data blocks the map names to
 * the take callback in map order. AppendCapped bounds how far the taken bytes can grow.
 */
#include "fdiold/assembler.h"

#include <algorithm>
#include <string>

namespace veskar::fdiold {

void AppendCapped(std::vector<std::uint8_t>& bytes, std::span<const std::uint8_t> data,
                  std::size_t limit) {
  // room is zero once bytes already reaches limit, so the subtraction never wraps: with limit 100,
  // size 90 and 30 bytes of data, 10 are taken.
  const std::size_t room = limit - std::min(limit, bytes.size());
  const std::size_t take = std::min(room, data.size());
  bytes.insert(bytes.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
}

bool HasMapsAndMapTables(const TFileChain& run) {
  return CountUnits(run, UnitKind::Map, 0) != 0 && CountUnits(run, UnitKind::MapTable, 0) != 0;
}

TableOutcome AssembleTable(const AssemblyInput& in, IndexedRun& run, const TFDIUnit& table,
                           bool takeBlocks, const TakeBlock& take) {
  const TFileChain maps = BuildMapList(in.image, in.log, run, table, in.rules);
  if (maps.empty()) return TableOutcome::NoMaps;
  const ListedUnits mapIndex(maps, UnitKind::Map, 0);
  const std::vector<TTableEntry> entries = ReadTableEntries(in.image, table);
  // The entry number e also serves as the instance of the map's data list and of the block index
  // built from it.
  for (std::uint16_t e = 0; e < entries.size(); ++e) {
    std::uint16_t at = 0;
    if (!mapIndex.Find(entries[e].EntryBlock, entries[e].EntryOrdinal, at)) continue;
    const TFDIUnit& map = maps[at];
    // The map's entry number is the instance of the data blocks it names.
    const TFileChain blocks =
        BuildDataList(in.image, in.log, run, map, e, in.instanceCount, in.rules);
    if (blocks.empty()) {
      // Under SEEM rules an empty data list ends the whole table; otherwise only this map is
      // skipped.
      if (in.rules == ListRules::Seem) return TableOutcome::DataListMissing;
      continue;
    }
    // Without takeBlocks the data lists are still built, so their stale units are still deleted
    // from the run, but no block is handed on.
    if (!takeBlocks) continue;
    const ListedUnits blockIndex(blocks, UnitKind::DataBlock, e);
    for (const TTableEntry& entry : ReadTableEntries(in.image, map)) {
      std::uint16_t found = 0;
      // Blocks the map names that the data list lacks are skipped without a log line.
      if (!blockIndex.Find(entry.EntryBlock, entry.EntryOrdinal, found)) continue;
      const TFDIUnit& block = blocks[found];
      in.log.Line("Writing block " + std::to_string(block.Block) + "_" +
                  std::to_string(block.Slot));
      take(block);
    }
  }
  return TableOutcome::Assembled;
}

}  // namespace veskar::fdiold
