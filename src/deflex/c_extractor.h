#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/base/program_state.h"
#include "app/base/run_reporter.h"
#include "deflex/c_entry.h"
#include "deflex/c_table.h"
#include "deflex/extract_c.h"
#include "evidence/job_record.h"
#include "folders/folder_registry.h"
#include "platform/file_system.h"

namespace veskar::deflex {

// Reads the records of one /c/ block into the table. Records that the table
// cannot hold or whose data leave the block are passed over.
void ScanCBlock(std::span<const std::uint8_t, kCBlockSize> block, CFileTable& table);

// Whether a block with these first two bytes belongs to partition /c/.
bool IsCBlockMark(std::uint8_t first, std::uint8_t second);

// One run of the partition /c/ extractor on one image: the chunk table, the
// folder registry of the partition and the job's reporter.
class CExtractor {
 public:
  CExtractor(app::ProgramState& program, app::RunReporter& reporter);

  // The whole run.
  PartitionCEnd ExtractPartitionC(const std::string& imagePath);

  // Walks the image block by block from its start and gathers every chunk of
  // the /c/ blocks; returns the offset of the first block that is not one
  // (the image's length when there is none). The table keeps places in
  // `image` where it can: it must stay valid while the table is used.
  std::int64_t ScanCBlocks(std::span<const std::uint8_t> image);

  // Writes the files and registers the folders that the table holds.
  void WriteCFiles();

  const CFileTable& Table() const { return table_; }

 private:
  void WriteFile(const CEntry& entry, const TFileBlockList& file);
  // Where the file's data chunks lie in the image, in file order.
  std::vector<evidence::ByteRun> ChunkRuns(std::span<const TChunk> data) const;

  app::ProgramState& program_;
  app::RunReporter& reporter_;
  folders::FolderRegistry folders_;
  CFileTable table_;
  platform::FileBytes image_;
  TBuffer fileBuffer_;
};

}  // namespace veskar::deflex
