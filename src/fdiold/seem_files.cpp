#include "fdiold/seem_files.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/base/job_output.h"
#include "fdiold/lists.h"

namespace veskar::fdiold {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string SeemFolder(const FdiContext& ctx) {
  return ctx.OutDir + "/SEEMFILES";
}

void MakeSeemFolder(FdiContext& ctx) {
  const std::string folder = SeemFolder(ctx);
  // A failure shows when the first file in it cannot be created.
  if (!ctx.fs().FolderExists(folder)) ctx.fs().CreateFolder(folder);
}

// A record's content never outgrows the image it comes from: a real record is
// far smaller, and a table that repeats its entries must not fill the disk.
void AppendCapped(Bytes& record, std::span<const std::uint8_t> data, std::size_t limit) {
  const std::size_t room = limit - std::min(limit, record.size());
  const std::size_t take = std::min(room, data.size());
  record.insert(record.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
}

// Assembles one map table into `record`; leaves `record` empty when the
// table's map list is empty or one of its maps gives no data list.
void AssembleTable(FdiContext& ctx, IndexedRun& run, const TFDIUnit& table,
                   std::uint16_t instanceCount, std::size_t limit, Bytes& record) {
  if (BuildSeemMapList(ctx, run, table) == 0) return;
  const ListedUnits maps(ctx.MapList, ukMap, 0);
  const std::vector<TTableEntry> entries = ReadTableEntries(ctx.Image, table);
  for (std::uint16_t e = 0; e < entries.size(); ++e) {
    const TTableEntry& entry = entries[e];
    std::uint16_t at = 0;
    if (!maps.Find(entry.EntryBlock, entry.EntryOrdinal, at)) continue;
    const TFDIUnit map = ctx.MapList[at];
    if (BuildSeemDataList(ctx, run, map, e, instanceCount) == 0) {
      record.clear();
      return;
    }
    const ListedUnits blocks(ctx.DataList, ukDataBlock, e);
    for (const TTableEntry& block : ReadTableEntries(ctx.Image, map)) {
      std::uint16_t found = 0;
      if (!blocks.Find(block.EntryBlock, block.EntryOrdinal, found)) continue;
      const TFDIUnit& unit = ctx.DataList[found];
      ctx.LogLine("Writing block " + std::to_string(unit.Block) + "_" + std::to_string(unit.Slot));
      if (record.size() < limit) AppendCapped(record, ctx.ReadUnitBytes(unit), limit);
    }
  }
}

void WriteUnitByUnit(FdiContext& ctx, const TFileChain& list, std::uint16_t record) {
  const std::string prefix = SeemFolder(ctx) + "/SB" + std::to_string(record) + "_";
  for (std::size_t k = 0; k < list.size(); ++k) {
    const std::span<const std::uint8_t> bytes = ctx.ReadUnitBytes(list[k]);
    // One file per unit: on a hostile image these are as many as raw dumps.
    if (app::HoldBackRawDump(ctx.program, bytes.size())) continue;
    MakeSeemFolder(ctx);
    ctx.fs().Save(prefix + std::to_string(k) + ".dat", bytes);
  }
}

void WriteAssembled(FdiContext& ctx, TFileChain& list, std::uint16_t record,
                    std::uint16_t instanceCount) {
  if (CountUnits(list, ukMap, 0) == 0 || CountUnits(list, ukMapTable, 0) == 0) return;
  MakeSeemFolder(ctx);
  auto file = ctx.fs().CreateReplace(SeemFolder(ctx) + "/SB" + std::to_string(record) + ".dat");

  // Every map table is assembled afresh, oldest first; the latest assembly
  // that gave anything is kept aside in memory and stands in for a later
  // table that gives nothing.
  const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(0, ctx.Image.FileSize()));
  Bytes current;
  Bytes lastNonEmpty;
  IndexedRun indexed(list);
  TFDIUnit table;
  while (indexed.TakeOldestMapTable(table)) {
    if (!current.empty()) lastNonEmpty.swap(current);
    current.clear();
    AssembleTable(ctx, indexed, table, instanceCount, limit, current);
  }
  indexed.WriteBack();
  if (current.empty()) current.swap(lastNonEmpty);
  file->Write(current);
  file->Close();
}

}  // namespace

void WriteSeemFile(FdiContext& ctx, TFileChain& list, std::uint16_t record,
                   std::uint16_t instanceCount) {
  ctx.LogLine("\r\nWriting seem block" + std::to_string(record));
  if (!list.empty()) {
    if (list.front().Kind == ukSingleData) {
      WriteUnitByUnit(ctx, list, record);
    } else {
      WriteAssembled(ctx, list, record, instanceCount);
    }
  }
  ctx.MapList.clear();
  ctx.DataList.clear();
}

}  // namespace veskar::fdiold
