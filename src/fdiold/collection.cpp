#include "fdiold/collection.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/job_output.h"
#include "app/base/progress.h"
#include "platform/io_error.h"

namespace veskar::fdiold {
namespace {

const char* ExtensionOf(UnitKind kind) {
  switch (kind) {
    case UnitKind::Header:
      return ".hdr";
    case UnitKind::Map:
      return ".map";
    case UnitKind::MapTable:
      return ".lin";
    default:
      return ".bin";
  }
}

std::string DumpName(const TFDIUnit& unit, const char* extension) {
  return std::to_string(unit.Block) + "_" + std::to_string(unit.Slot) + "_" +
         std::to_string(unit.Instance) + extension;
}

// Dump folders are made one level at a time below folders made before;
// a folder that cannot be made shows up as dumps that cannot be created.
void CreateDumpFolder(FdiContext& ctx, const std::string& path) {
  // Once raw dumps are held back, their folders would stay empty.
  if (app::RawDumpsHeldBack(ctx.program)) return;
  ctx.fs().CreateFolder(path);
}

// A raw dump holds the first `length` bytes of the unit's data.
void NoteDump(FdiContext& ctx, const std::string& path, const UnitData& data, std::size_t length) {
  app::FileNote note{evidence::FileSource::Dump, std::nullopt, {}};
  ctx.Image.AppendRuns(data.Start(), length, 0, note.runs);
  ctx.program.NoteFile(path, std::move(note));
}

// Writes exactly the unit's data into `folder`, unless the job's output
// limit holds raw dumps back. Only a file that cannot be created is
// reported, and the pass goes on; a failing write or close is not.
void WriteDump(FdiContext& ctx, const std::string& folder, const TFDIUnit& unit,
               const char* extension, std::vector<std::uint8_t>& buffer) {
  const std::size_t length = ReadUnitData(ctx.Image, unit, buffer);
  if (app::HoldBackRawDump(ctx.program, length)) return;
  const std::string path = folder + "/" + DumpName(unit, extension);
  std::unique_ptr<platform::ByteFile> file;
  try {
    file = ctx.fs().CreateReplace(path);
  } catch (const platform::IoError& error) {
    ctx.reporter.ShowFileError(path, "Error", app::MessageIcon::Warning, error.message());
    return;
  }
  try {
    file->Write(std::span<const std::uint8_t>(buffer.data(), length));
    file->Close();
  } catch (const platform::IoError&) {
  }
  if (ctx.program.notes != nullptr) NoteDump(ctx, path, UnitData(ctx.Image, unit), length);
}

// Makes `system` hold entries 0..id.
void GrowTo(ChainsById& system, std::uint16_t id) {
  if (system.size() <= id) system.resize(static_cast<std::size_t>(id) + 1);
}

// Calls `handle(block, slot)` for every slot of every block's table, with
// the progress after each block.
template <typename Handle>
void WalkHeaders(FdiContext& ctx, std::uint16_t blockCount, Handle handle) {
  for (std::uint32_t block = 0; block < blockCount; ++block) {
    for (std::uint32_t slot = 0; slot <= 0xFFFF; ++slot) {
      if (!handle(static_cast<std::uint16_t>(block), static_cast<std::uint16_t>(slot))) break;
    }
    ctx.reporter.ShowProgress(app::StepPercent(block, blockCount));
  }
}

}  // namespace

CollectedUnits CollectSeemUnits(FdiContext& ctx, std::uint16_t blockCount) {
  CollectedUnits units;
  units.chains.assign(1, TFileChain{});
  const std::string root = ctx.OutDir + "/SEEMS";
  if (ctx.SaveAll()) CreateDumpFolder(ctx, root);
  ctx.reporter.ShowStatus("Extracting SEEM data");
  ctx.reporter.ShowProgress(0);

  std::vector<std::uint8_t> buffer(ctx.SaveAll() ? kBufferSize : 0);
  WalkHeaders(ctx, blockCount, [&](std::uint16_t block, std::uint16_t slot) {
    TFDIUnit unit;
    if (!ReadUnitHeader(ctx.Image, block, slot, unit, UnitView::Seem)) return false;
    if (unit.Kind == UnitKind::Other) return true;
    if (unit.Id > units.highest) {
      units.highest = unit.Id;
      GrowTo(units.chains, units.highest);
    }
    if (ctx.SaveAll()) {
      const std::string folder = root + "/" + std::to_string(unit.Id);
      CreateDumpFolder(ctx, folder);
      WriteDump(ctx, folder, unit, ExtensionOf(unit.Kind), buffer);
    }
    AppendUnit(units.chains[unit.Id], unit);
    return true;
  });
  return units;
}

CollectedUnits CollectFileUnits(FdiContext& ctx, std::uint16_t blockCount) {
  ctx.reporter.ShowStatus("Parsing partition /a/");
  ctx.reporter.ShowProgress(0);
  CollectedUnits units;
  units.chains.assign(1, TFileChain{});
  const std::string root = ctx.OutDir + "/FILES";
  if (ctx.SaveAll()) {
    CreateDumpFolder(ctx, root);
    CreateDumpFolder(ctx, root + "/0");
  }

  std::vector<std::uint8_t> buffer(ctx.SaveAll() ? kBufferSize : 0);
  WalkHeaders(ctx, blockCount, [&](std::uint16_t block, std::uint16_t slot) {
    TFDIUnit unit;
    if (!ReadUnitHeader(ctx.Image, block, slot, unit)) return false;
    if (unit.Kind == UnitKind::Other) return true;
    if (unit.Id > units.highest) {
      units.highest = unit.Id;
      GrowTo(units.chains, units.highest);
    }
    std::uint16_t filedUnder = unit.Id;
    if (unit.Kind == UnitKind::Header) {
      // A header belongs with the object that holds its file's data.
      filedUnder = ReadDataId(ctx.Image, unit);
      if (filedUnder > units.highest) {
        units.highest = filedUnder;
        GrowTo(units.chains, units.highest);
      }
    }
    AppendUnit(units.chains[filedUnder], unit);
    if (ctx.SaveAll()) {
      const std::string folder = root + "/" + std::to_string(unit.Id);
      CreateDumpFolder(ctx, folder);
      WriteDump(ctx, folder, unit, ExtensionOf(unit.Kind), buffer);
    }
    return true;
  });
  return units;
}

void DumpExtraUnits(FdiContext& ctx, std::uint16_t blockCount) {
  const std::string folder = ctx.OutDir + "/EXTRAS";
  CreateDumpFolder(ctx, folder);
  ctx.reporter.ShowStatus("Retrieving extra data blocks");
  ctx.reporter.ShowProgress(0);

  std::vector<std::uint8_t> buffer(kBufferSize);
  WalkHeaders(ctx, blockCount, [&](std::uint16_t block, std::uint16_t slot) {
    TFDIUnit seem;
    if (!ReadUnitHeader(ctx.Image, block, slot, seem, UnitView::Seem)) return false;
    if (seem.Kind != UnitKind::Other) return true;
    TFDIUnit unit;
    if (ReadUnitHeader(ctx.Image, block, slot, unit) && unit.Kind == UnitKind::Other) {
      WriteDump(ctx, folder, unit, ".bin", buffer);
    }
    return true;
  });
}

}  // namespace veskar::fdiold
