#include "fdiold/file_writer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "fdiold/lists.h"
#include "platform/paths.h"

namespace veskar::fdiold {
namespace {

// A file's bytes while they are assembled, in storage lent by the job.
// Nothing past `limit` is kept: the file is cut to that length anyway, and a
// table that names the same blocks over and over must not make the stream
// grow without bound.
class Assembly {
 public:
  Assembly(std::vector<std::uint8_t>& storage, std::size_t limit) : bytes_(storage), limit_(limit) {
    bytes_.clear();
  }

  bool Full() const { return bytes_.size() >= limit_; }
  void Append(std::span<const std::uint8_t> data) {
    const std::size_t room = limit_ - std::min(limit_, bytes_.size());
    const std::size_t take = std::min(room, data.size());
    bytes_.insert(bytes_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t>& bytes_;
  std::size_t limit_;
};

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

std::string WrittenKey(const TFileInfo& info) {
  // The folder number first, at a fixed width, so that no two pairs share a key.
  std::string key;
  key.reserve(info.Name.size() + 2);
  key.push_back(static_cast<char>(info.Folder >> 8));
  key.push_back(static_cast<char>(info.Folder & 0xFF));
  key.append(info.Name);
  return key;
}

void RebuildWrittenIndex(FdiContext& ctx) {
  ctx.WrittenIndex.clear();
  for (std::size_t i = 0; i < ctx.WrittenFiles.size(); ++i) {
    ctx.WrittenIndex.emplace(WrittenKey(ctx.WrittenFiles[i]), i);
  }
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
// are taken only from the table processed as number T (T being the number of
// map tables of instance 0), which in a sound run is the newest one. Returns
// false when the run holds no map or no map table of instance 0.
bool AssembleMapped(FdiContext& ctx, TFileChain& run, std::uint16_t instanceCount, Assembly& out) {
  if (CountUnits(run, ukMap, 0) == 0 || CountUnits(run, ukMapTable, 0) == 0) return false;
  const int tables = CountUnits(run, ukMapTable, 0);
  int processed = 0;
  IndexedRun indexed(run);
  TFDIUnit table;
  while (indexed.TakeOldestMapTable(table)) {
    if (BuildMapList(ctx, indexed, table) == 0) continue;
    const ListedUnits maps(ctx.MapList, ukMap, 0);
    const std::vector<TTableEntry> entries = ReadTableEntries(ctx.Image, table);
    for (std::uint16_t e = 0; e < entries.size(); ++e) {
      const TTableEntry& entry = entries[e];
      std::uint16_t at = 0;
      if (!maps.Find(entry.EntryBlock, entry.EntryOrdinal, at)) continue;
      const TFDIUnit map = ctx.MapList[at];
      BuildDataList(ctx, indexed, map, e, instanceCount);
      // With no block listed, none of the map's entries can be found.
      if (processed != tables - 1 || ctx.DataList.empty()) continue;
      const ListedUnits blocks(ctx.DataList, ukDataBlock, e);
      for (const TTableEntry& block : ReadTableEntries(ctx.Image, map)) {
        std::uint16_t found = 0;
        if (!blocks.Find(block.EntryBlock, block.EntryOrdinal, found)) continue;
        const TFDIUnit& unit = ctx.DataList[found];
        ctx.LogLine("Writing block " + std::to_string(unit.Block) + "_" +
                    std::to_string(unit.Slot));
        if (!out.Full()) out.Append(ctx.ReadUnitBytes(unit));
      }
    }
    ++processed;
  }
  indexed.WriteBack();
  return true;
}

// Puts the file into its folder (queueing a move when that folder is not
// declared yet) and saves it unless an equal or newer version is on disk.
void PlaceFile(FdiContext& ctx, const TFileInfo& info, const Assembly& assembly) {
  const folders::FolderRegistry::Resolved folder = ctx.Folders.ResolveFolder(info.Folder);
  const std::string path = folder.FolderPath + "/" + platform::SafeName(info.Name);
  if (folder.UnregisteredPhone) ctx.Folders.QueuePendingMove(path, info.Folder);
  if (RegisterWrittenFile(ctx, info)) return;
  // A header whose name is empty (a damaged or blank record) names the folder
  // itself: there is nothing to save it under, and failing there would end
  // the job and lose every file after it.
  if (info.Name.empty()) return;

  platform::FileSystem& fs = ctx.fs();
  if (fs.FileExists(path)) fs.DeleteFile(path);
  const std::size_t length = WrittenLength(ctx, info);
  if (length < DeclaredLength(info)) WarnCutToImage(ctx, path, info);
  const std::vector<std::uint8_t>& bytes = assembly.bytes();
  auto file = fs.CreateReplace(path);
  file->Write(std::span(bytes.data(), std::min(length, bytes.size())));
  // The rest of the declared length is zeros; extending the file gives them
  // without holding them in memory.
  if (length > bytes.size()) file->Truncate(static_cast<std::int64_t>(length));
  file->Close();
}

}  // namespace

void WriteAFile(FdiContext& ctx, TFileChain& run, TFileInfo info, std::uint16_t instanceCount) {
  ctx.LogLine("\r\nWriting file " + info.Name);
  Assembly assembly(ctx.FileBuffer, WrittenLength(ctx, info));
  bool write = true;
  if (!run.empty()) {
    switch (run.front().Kind) {
      case ukSingleData:
        assembly.Append(ctx.ReadUnitBytes(ChooseSingleData(run, info.Stamp)));
        break;
      case ukHeader:
        break;
      default:
        write = AssembleMapped(ctx, run, instanceCount, assembly);
        break;
    }
  }
  if (write) PlaceFile(ctx, info, assembly);
  ctx.MapList.clear();
  ctx.DataList.clear();
}

void WriteEmptyFile(FdiContext& ctx, TFileInfo info) {
  ctx.LogLine("Writing file " + info.Name);
  PlaceFile(ctx, info, Assembly(ctx.FileBuffer, WrittenLength(ctx, info)));
  ctx.MapList.clear();
  ctx.DataList.clear();
}

bool RegisterWrittenFile(FdiContext& ctx, const TFileInfo& info) {
  if (ctx.WrittenIndex.size() != ctx.WrittenFiles.size()) RebuildWrittenIndex(ctx);
  const std::string key = WrittenKey(info);
  auto found = ctx.WrittenIndex.find(key);
  if (found != ctx.WrittenIndex.end() && (found->second >= ctx.WrittenFiles.size() ||
                                          WrittenKey(ctx.WrittenFiles[found->second]) != key)) {
    // The list was changed behind the index's back.
    RebuildWrittenIndex(ctx);
    found = ctx.WrittenIndex.find(key);
  }
  if (found == ctx.WrittenIndex.end()) {
    ctx.WrittenIndex.emplace(key, ctx.WrittenFiles.size());
    ctx.WrittenFiles.push_back(info);
    return false;
  }
  TFileInfo& written = ctx.WrittenFiles[found->second];
  if (written.Stamp >= info.Stamp) return true;
  written = info;
  return false;
}

}  // namespace veskar::fdiold
