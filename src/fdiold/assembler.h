#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "fdiold/image.h"
#include "fdiold/lists.h"
#include "fdiold/log_sink.h"
#include "fdiold/units.h"

namespace veskar::fdiold {

// Appends as much of `data` as keeps `bytes` within `limit` bytes. A file is
// cut to its declared length and a record never outgrows its image, so
// nothing past the limit is kept: a table that names the same blocks over and
// over must not make the bytes grow without bound.
void AppendCapped(std::vector<std::uint8_t>& bytes, std::span<const std::uint8_t> data,
                  std::size_t limit);

// Whether the run holds a map and a map table of instance 0: without both,
// there is nothing to assemble through.
bool HasMapsAndMapTables(const TFileChain& run);

// What the assembly of a run takes from one map table.
struct AssemblyInput {
  const FdiImage& image;
  JobLog log;
  ListRules rules;
  std::uint16_t instanceCount;
};

enum class TableOutcome : std::uint8_t {
  NoMaps,           // the table's map list is empty
  Assembled,        // every map the table names was worked through
  DataListMissing,  // SEEM rules: a map's data list was empty, which ends the table
};

// A data block whose data come next in the file or record. The unit says
// where they lie (UnitData), so a caller can learn where each byte came from.
using TakeBlock = std::function<void(const TFDIUnit& block)>;

// The table → map → data block walk of one map table: its map list, then for
// entry number e of the table the map it names, that map's data list of
// instance e, and, when `takeBlocks`, every data block the map names that the
// list holds, in map order, each logged and handed to `take`. Every list
// build deletes the stale units it finds from the run.
TableOutcome AssembleTable(const AssemblyInput& in, IndexedRun& run, const TFDIUnit& table,
                           bool takeBlocks, const TakeBlock& take);

// Calls `assemble(run, table)` for every map table of the list, oldest first,
// through one index of the list; afterwards the list holds what the builds
// left of it.
template <typename Assemble>
void ForEachMapTableOldestFirst(TFileChain& list, Assemble assemble) {
  IndexedRun run(list);
  TFDIUnit table;
  while (run.TakeOldestMapTable(table)) assemble(run, table);
  run.WriteBack();
}

}  // namespace veskar::fdiold
