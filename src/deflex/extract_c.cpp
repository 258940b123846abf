#include "deflex/extract_c.h"

#include <span>
#include <utility>

#include "app/base/job_output.h"
#include "app/base/progress.h"
#include "deflex/c_extractor.h"
#include "folders/folder_tables.h"
#include "platform/paths.h"

namespace veskar::deflex {

CExtractor::CExtractor(app::ProgramState& program, app::RunReporter& reporter)
    : program_(program), reporter_(reporter), folders_(folders::CDirs(), program.fs()) {}

PartitionCEnd CExtractor::ExtractPartitionC(const std::string& imagePath) {
  const std::string output = program_.StartJobOutput(imagePath);
  folders_.SetOutputFolder(output);
  folders_.ResetFolders();
  program_.fs().CreateFolderTree(output);
  table_.Clear();

  // The table refers to the chunks in the image's bytes instead of copying them.
  image_ = program_.fs().ReadAll(imagePath);
  table_.Lend(image_.Bytes());
  reporter_.ShowStatus("Parsing partition /c/");
  const std::int64_t partitionABegins = ScanCBlocks(image_.Bytes());

  WriteCFiles();
  table_.Clear();
  const auto blocks = static_cast<std::uint64_t>(partitionABegins + kCBlockSize - 1) / kCBlockSize;
  return {std::move(image_), partitionABegins, blocks};
}

void CExtractor::WriteCFiles() {
  const std::uint32_t n = static_cast<std::uint32_t>(table_.HighestFileNo()) + 1;
  reporter_.ShowProgress(0);
  // Only files that some record named are in the table; the numbers between
  // them are skipped without a progress call.
  for (const auto& [fileNo, file] : table_.Files()) {
    CEntry entry;
    if (const TChunk* zero = file.Chunk(0)) {
      entry = ReadCEntry(table_.Bytes(*zero), program_.fs().codePage());
      if (entry.LostNameKey) app::NoteNameLostCharacters(program_, *entry.LostNameKey);
    } else {
      entry.Name = std::to_string(program_.unnamed.Next()) + ".tmp";
    }
    if (entry.IsFolder) {
      folders_.RegisterFolder(entry.Folder, entry.Name);
    } else {
      WriteFile(entry, file);
    }
    reporter_.ShowProgress(app::StepPercent(fileNo, n));
  }
  folders_.MovePendingFiles();
  folders_.Release();
  reporter_.ShowStatus("Done");
}

void CExtractor::WriteFile(const CEntry& entry, const TFileBlockList& file) {
  const auto resolved = folders_.ResolveFolder(entry.Folder);
  std::string path = resolved.FolderPath + "/" + platform::SafeName(entry.Name);
  // Tested once: a second run keeps the first run's file and its own beside it.
  if (program_.fs().FileExists(path)) path += "1";
  if (resolved.UnregisteredPhone) folders_.QueuePendingMove(path, entry.Folder);
  reporter_.ShowStatus("Extracting " + platform::FileNamePart(path));

  // Chunk 0 is the entry; the data are the chunks after it, by number.
  const auto data = std::span(file.Chunks).subspan(file.Chunk(0) != nullptr ? 1 : 0);
  // One buffer for every file: its memory is touched once per run.
  TBuffer& buffer = fileBuffer_;
  buffer.clear();
  for (const TChunk& chunk : data) {
    const auto bytes = table_.Bytes(chunk);
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
  }
  if (const auto error = program_.fs().TrySave(path, buffer)) {
    reporter_.ShowFileError(path, "FileName Error", app::MessageIcon::None, error->message());
  } else if (program_.notes != nullptr) {
    program_.NoteFile(path, {evidence::FileSource::C, std::nullopt, ChunkRuns(data)});
  }
}

// Chunks kept as places in the image are runs of it; a chunk the table had
// to copy (one of a block the image cuts short) has none.
std::vector<evidence::ByteRun> CExtractor::ChunkRuns(std::span<const TChunk> data) const {
  std::vector<evidence::ByteRun> runs;
  std::uint64_t fileOffset = 0;
  for (const TChunk& chunk : data) {
    if (chunk.Page == CFileTable::kLentPage) {
      evidence::AppendRun(runs, {fileOffset, chunk.At, chunk.Size});
    }
    fileOffset += chunk.Size;
  }
  return runs;
}

PartitionCEnd ExtractPartitionC(app::ProgramState& program, app::RunReporter& reporter,
                                const std::string& imagePath) {
  return CExtractor(program, reporter).ExtractPartitionC(imagePath);
}

}  // namespace veskar::deflex
