#include "fdiold/seem_files.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/base/job_output.h"
#include "fdiold/assembler.h"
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

void NoteSeemFile(FdiContext& ctx, const std::string& path, std::vector<evidence::ByteRun> runs) {
  ctx.program.NoteFile(path, {evidence::FileSource::Seem, std::nullopt, std::move(runs)});
}

std::vector<evidence::ByteRun> UnitRuns(const FdiContext& ctx, const TFDIUnit& unit,
                                        std::size_t length) {
  std::vector<evidence::ByteRun> runs;
  ctx.Image.AppendRuns(UnitData(ctx.Image, unit).Start(), length, 0, runs);
  return runs;
}

void WriteUnitByUnit(FdiContext& ctx, const TFileChain& list, std::uint16_t record) {
  const std::string prefix = SeemFolder(ctx) + "/SB" + std::to_string(record) + "_";
  for (std::size_t k = 0; k < list.size(); ++k) {
    const std::span<const std::uint8_t> bytes = ctx.ReadUnitBytes(list[k]);
    // One file per unit: on a hostile image these are as many as raw dumps.
    if (app::HoldBackRawDump(ctx.program, bytes.size())) continue;
    MakeSeemFolder(ctx);
    const std::string path = prefix + std::to_string(k) + ".dat";
    ctx.fs().Save(path, bytes);
    if (ctx.NotesFiles()) NoteSeemFile(ctx, path, UnitRuns(ctx, list[k], bytes.size()));
  }
}

void WriteAssembled(FdiContext& ctx, TFileChain& list, std::uint16_t record,
                    std::uint16_t instanceCount) {
  if (!HasMapsAndMapTables(list)) return;
  MakeSeemFolder(ctx);
  const std::string path = SeemFolder(ctx) + "/SB" + std::to_string(record) + ".dat";
  auto file = ctx.fs().CreateReplace(path);

  // Every map table is assembled afresh, oldest first; the latest assembly
  // that gave anything is kept aside in memory and stands in for a later
  // table that gives nothing. A record's content never outgrows the image file it
  // comes from: a real record is far smaller, and a table that repeats its
  // entries must not fill the disk.
  const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(0, ctx.Image.FileSize()));
  const AssemblyInput in{ctx.Image, ctx.log(), ListRules::Seem, instanceCount};
  Bytes current;
  Bytes lastNonEmpty;
  // The runs of each assembly go with its bytes.
  std::vector<evidence::ByteRun> currentRuns;
  std::vector<evidence::ByteRun> lastNonEmptyRuns;
  std::vector<evidence::ByteRun>* noted = ctx.NotesFiles() ? &currentRuns : nullptr;
  const TakeBlock take = [&](const TFDIUnit& block) {
    if (current.size() < limit) ctx.AppendUnitBytes(block, current, limit, noted);
  };
  ForEachMapTableOldestFirst(list, [&](IndexedRun& run, const TFDIUnit& table) {
    if (!current.empty()) {
      lastNonEmpty.swap(current);
      lastNonEmptyRuns.swap(currentRuns);
    }
    current.clear();
    currentRuns.clear();
    // A map without a data list leaves the table's record empty.
    if (AssembleTable(in, run, table, true, take) == TableOutcome::DataListMissing) {
      current.clear();
      currentRuns.clear();
    }
  });
  if (current.empty()) {
    current.swap(lastNonEmpty);
    currentRuns.swap(lastNonEmptyRuns);
  }
  file->Write(current);
  file->Close();
  NoteSeemFile(ctx, path, std::move(currentRuns));
}

}  // namespace

void WriteSeemFile(FdiContext& ctx, TFileChain& list, std::uint16_t record,
                   std::uint16_t instanceCount) {
  ctx.LogLine("\r\nWriting seem block" + std::to_string(record));
  if (!list.empty()) {
    if (list.front().Kind == UnitKind::SingleData) {
      WriteUnitByUnit(ctx, list, record);
    } else {
      WriteAssembled(ctx, list, record, instanceCount);
    }
  }
}

}  // namespace veskar::fdiold
