#include "fdiold/file_writer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/base/job_output.h"
#include "fdiold/assembler.h"
#include "fdiold/lists.h"
#include "platform/output_budget.h"
#include "platform/paths.h"

namespace veskar::fdiold {
namespace {

// A negative size declares no length at all; such a file is written empty.
std::size_t DeclaredLength(const TFileInfo& info) {
  return info.FileSize > 0 ? static_cast<std::size_t>(info.FileSize) : 0;
}

// The length a file is cut or padded to: its declared size, but never more
// than the image holds. A larger size comes from a damaged or hostile header,
// and padding to it would only write zeros.
std::size_t WrittenLength(const FdiContext& ctx, const TFileInfo& info) {
  const auto image = static_cast<std::size_t>(std::max<std::int64_t>(ctx.Image.FileSize(), 0));
  return std::min(DeclaredLength(info), image);
}

void WarnCutToImage(FdiContext& ctx, const std::string& path, const TFileInfo& info) {
  ctx.reporter.ShowWarning(path + ": declared size " + std::to_string(DeclaredLength(info)) +
                           " bytes is larger than the image; " +
                           std::to_string(WrittenLength(ctx, info)) + " bytes written");
}

// The unit a file stored in single data units takes: the one of its newest
// header's version, else the last of a version without a stamp, else the first.
const TFDIUnit& ChooseSingleData(const TFileChain& run, std::int32_t stamp) {
  for (const TFDIUnit& unit : run) {
    if (unit.Stamp == stamp) return unit;
  }
  for (auto it = run.rbegin(); it != run.rend(); ++it) {
    if (it->Stamp == 0) return *it;
  }
  return run.front();
}

// Resolves the run's map tables oldest first. Every table is worked through,
// since each one deletes the stale maps and blocks it names from the run; data
// are taken only from the last table whose map list is not empty, which in a
// sound run is the newest one (the tables of instance 0 are counted before,
// and a table with an empty map list does not count). Returns false when the
// run holds no map or no map table of instance 0. `bytes` are kept within
// `limit`.
bool AssembleMapped(FdiContext& ctx, TFileChain& run, std::uint16_t instanceCount,
                    std::size_t limit, std::vector<std::uint8_t>& bytes,
                    std::vector<evidence::ByteRun>* runs) {
  if (!HasMapsAndMapTables(run)) return false;
  const int tables = CountUnits(run, UnitKind::MapTable, 0);
  const AssemblyInput in{ctx.Image, ctx.log(), ListRules::File, instanceCount};
  const TakeBlock take = [&](const TFDIUnit& block) {
    if (bytes.size() < limit) ctx.AppendUnitBytes(block, bytes, limit, runs);
  };
  int processed = 0;
  ForEachMapTableOldestFirst(run, [&](IndexedRun& indexed, const TFDIUnit& table) {
    const bool last = processed == tables - 1;
    if (AssembleTable(in, indexed, table, last, take) != TableOutcome::NoMaps) ++processed;
  });
  return true;
}

// What the job may still write: versions held beyond it could never be.
std::uint64_t RoomLeft(const FdiContext& ctx) {
  if (ctx.program.job == nullptr) return platform::OutputBudget::kNoLimit;
  const platform::OutputBudget& budget = ctx.program.job->budget;
  return budget.limit() - budget.written();
}

// Puts the file into its folder (queueing a move when that folder is not
// declared yet) and saves it unless an equal or newer version is on disk;
// with Versions, a version that loses or is replaced is kept aside. The
// file's note tells where it comes from: its object, its header's stamp and
// `runs`.
void PlaceFile(FdiContext& ctx, std::uint16_t object, const TFileInfo& info,
               const std::vector<std::uint8_t>& bytes, std::vector<evidence::ByteRun> runs) {
  const folders::FolderRegistry::Resolved folder = ctx.Folders.ResolveFolder(info.Folder);
  const std::string path = folder.FolderPath + "/" + platform::SafeName(info.Name);
  if (folder.UnregisteredPhone) ctx.Folders.QueuePendingMove(path, info.Folder);
  const std::size_t length = WrittenLength(ctx, info);
  const bool versions = ctx.program.options.Versions;
  const evidence::AOrigin origin{object, info.Stamp};
  std::size_t number = 0;
  if (ctx.Written.Register(info, &number)) {
    if (versions) {
      const auto kept = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size()));
      ctx.Versions.Lost(number, {{bytes.begin(), kept}, length, origin, std::move(runs)},
                        RoomLeft(ctx));
    }
    return;
  }
  // A header whose name is empty (a damaged or blank record) names the folder
  // itself: there is nothing to save it under, and failing there would end
  // the job and lose every file after it.
  if (info.Name.empty()) return;

  platform::FileSystem& fs = ctx.fs();
  if (versions) ctx.Versions.Replacing(fs, number, path, RoomLeft(ctx));
  if (fs.FileExists(path)) fs.DeleteFile(path);
  if (length < DeclaredLength(info)) WarnCutToImage(ctx, path, info);
  WriteContent(fs, path, bytes, length);
  if (versions) {
    ctx.Versions.Written(number, path, bytes, length, origin, runs);
  }
  ctx.program.NoteFile(path, {evidence::FileSource::A, origin, std::move(runs)});
}

}  // namespace

void WriteAFile(FdiContext& ctx, TFileChain& run, TFileInfo info, std::uint16_t instanceCount,
                std::uint16_t object) {
  ctx.LogLine("\r\nWriting file " + info.Name);
  // The job's buffer: its memory is touched once per job rather than once per file.
  std::vector<std::uint8_t>& bytes = ctx.FileBuffer;
  bytes.clear();
  const std::size_t limit = WrittenLength(ctx, info);
  std::vector<evidence::ByteRun> runs;
  std::vector<evidence::ByteRun>* noted = ctx.NotesFiles() ? &runs : nullptr;
  bool write = true;
  if (!run.empty()) {
    switch (run.front().Kind) {
      case UnitKind::SingleData:
        ctx.AppendUnitBytes(ChooseSingleData(run, info.Stamp), bytes, limit, noted);
        break;
      case UnitKind::Header:
        break;
      default:
        write = AssembleMapped(ctx, run, instanceCount, limit, bytes, noted);
        break;
    }
  }
  if (write) PlaceFile(ctx, object, info, bytes, std::move(runs));
}

void WriteEmptyFile(FdiContext& ctx, TFileInfo info, std::uint16_t object) {
  ctx.LogLine("Writing file " + info.Name);
  ctx.FileBuffer.clear();
  PlaceFile(ctx, object, info, ctx.FileBuffer, {});
}

}  // namespace veskar::fdiold
