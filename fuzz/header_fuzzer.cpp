// File header records of partition /a/ and entries of partition /c/: the
// input is decoded as both, and the names it yields are used the way the
// extractors use them (a folder declared with the name, a file written
// under it), so that a hostile name meets the path building.
//
// Input: one flag byte (bit 0: code page 1252; bit 1: the /a/ record is
// marked as a folder entry), then the record's bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "deflex/c_entry.h"
#include "deflex/extract_c.h"
#include "fdiold/context.h"
#include "fdiold/file_info.h"
#include "fdiold/file_writer.h"
#include "folders/folder_attribute.h"
#include "folders/folder_registry.h"
#include "fuzz_support.h"
#include "platform/io_error.h"
#include "platform/paths.h"

using namespace veskar;

namespace {

constexpr std::size_t kCBlock = 0x20000;

void CheckComponent(const std::string& name) {
  const std::string safe = platform::SafeName(name);
  if (safe.find('/') != std::string::npos || safe == "." || safe == "..") {
    fuzz::Violation("SafeName left a way out: " + safe);
  }
}

void PutBE(fuzz::Bytes& bytes, std::size_t at, std::uint32_t value, int width) {
  for (int i = width - 1; i >= 0; --i) bytes[at++] = static_cast<std::uint8_t>(value >> (8 * i));
}

// One /c/ block: file 0 declares a folder with the record as its entry (the
// attribute bit set), file 1 is a file with the same name placed into that
// folder, with the record's bytes as its content. Made in `block`, whose
// storage is reused.
void MakeCBlock(std::span<const std::uint8_t> record, fuzz::Bytes& block) {
  block.assign(kCBlock, 0xFF);
  block[0] = block[1] = 0xB4;
  fuzz::Bytes folderEntry(record.begin(), record.end());
  if (folderEntry.size() < 14) folderEntry.resize(14, 0);
  folderEntry[13] |= folders::kFolderAttribute;
  fuzz::Bytes fileEntry = folderEntry;
  fileEntry[13] &= static_cast<std::uint8_t>(~folders::kFolderAttribute);
  fileEntry[10] = 0xFF;
  fileEntry[11] = 0xFE;

  std::size_t dataEnd = kCBlock;
  std::size_t recordAt = 16;
  const auto add = [&](std::uint16_t fileNo, std::uint16_t chunkNo, const fuzz::Bytes& data) {
    dataEnd -= data.size();
    std::copy(data.begin(), data.end(), block.begin() + static_cast<std::ptrdiff_t>(dataEnd));
    PutBE(block, recordAt, static_cast<std::uint32_t>(data.size()), 4);
    PutBE(block, recordAt + 4, static_cast<std::uint32_t>(dataEnd), 4);
    PutBE(block, recordAt + 8, fileNo, 2);
    PutBE(block, recordAt + 10, chunkNo, 2);
    PutBE(block, recordAt + 12, 0, 4);
    recordAt += 16;
  };
  add(0, 0, folderEntry);
  add(1, 0, fileEntry);
  add(1, 1, fuzz::Bytes(record.begin(), record.end()));
}

void PartitionA(app::ProgramState& program, app::RunReporter& reporter,
                std::span<const std::uint8_t> record, bool folder) {
  fdiold::FdiContext ctx(program, reporter);
  ctx.OutDir = fuzz::Sandbox::Get().OutputDir();
  ctx.Folders.SetOutputFolder(ctx.OutDir);
  fuzz::Bytes file(std::max<std::size_t>(record.size(), 128), 0xFF);
  std::copy(record.begin(), record.end(), file.begin());
  file.resize(static_cast<std::size_t>(fdiold::kSmallBlockSize), 0xFF);
  ctx.Image = fdiold::FdiImage(std::move(file), {0}, fdiold::kSmallBlockSize, 0);

  fdiold::TFDIUnit unit;
  unit.Kind = fdiold::UnitKind::Header;
  unit.Block = 0;
  unit.Offset = 0;
  unit.Size = static_cast<std::int32_t>((record.size() + 127) / 128 * 128);
  fdiold::TFileInfo info;
  fdiold::ReadFileInfo(ctx.headers(), unit, info);
  if (info.HeaderBlock != 0) fuzz::Violation("HeaderBlock is not the unit's block");
  fdiold::TFileInfo again;
  fdiold::ReadFileInfo(ctx.headers(), unit, again);
  if (!(again == info)) fuzz::Violation("two reads of one record differ");
  const auto state = fdiold::ContentState(info);
  if (state != fdiold::csEmpty && state != fdiold::csPartial && state != fdiold::csComplete) {
    fuzz::Violation("content state out of range");
  }
  CheckComponent(info.Name);
  CheckComponent(folders::FolderEntryName(info.Name));

  if (folder) {
    ctx.Folders.RegisterFolder(info.Folder, info.Name);
    info.Folder = 0xFFFE;
    info.Attr = 0;
  }
  // The written length is the record's; a few KB tell as much as 2 GB would.
  info.FileSize = std::clamp(info.FileSize, 0, 4096);
  fdiold::WriteEmptyFile(ctx, info, 0);
  if (!ctx.Written.Register(info)) fuzz::Violation("a written file was forgotten");
  ctx.Folders.MovePendingFiles();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const std::span<const std::uint8_t> record(data + 1, size - 1);
  const auto page = (flags & 1) != 0 ? platform::CodePage::Windows1252 : platform::CodePage::Utf8;

  const deflex::CEntry entry = deflex::ReadCEntry(record, page);
  CheckComponent(entry.Name);
  CheckComponent(folders::FolderEntryName(entry.Name));

  fuzz::Sandbox& sandbox = fuzz::Sandbox::Get();
  static fuzz::Bytes block;
  MakeCBlock(record, block);
  const std::string& image = sandbox.Prepare("image.smg", block);
  auto program = sandbox.NewProgram();
  program->fs().setCodePage(page);
  fuzz::NullReporter reporter;
  try {
    const deflex::PartitionCEnd partitionC = deflex::ExtractPartitionC(*program, reporter, image);
    if (partitionC.partitionABegins != static_cast<std::int64_t>(kCBlock)) {
      fuzz::Violation("a lone /c/ block did not end partition /c/ at its end");
    }
    PartitionA(*program, reporter, record, (flags & 2) != 0);
  } catch (const platform::IoError& error) {
    // A name the file system refuses ends a partition /a/ job this way.
    sandbox.Note(error.what());
  }
  sandbox.Check();
  return 0;
}
