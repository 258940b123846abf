#include "c_partition.h"

#include <algorithm>

#include "c_writer.h"

namespace veskar::mkimage {
namespace {

// The most data a chunk of a partition /c/ block carries: the block less its
// mark, one record and the record slot that ends the table.
constexpr std::size_t kMaxChunk = 0x20000 - 16 - 2 * 16;

}  // namespace

Bytes WritePartitionC(const ImagePlan& image, const Noise& noise, Rng rng, ImageStats& stats) {
  const PartPlan& plan = image.Plan(Part::C);
  testing::CImage current;
  testing::CImage older;
  std::vector<const PartPlan::Entry*> order;
  for (const PartPlan::Entry& entry : plan.entries) order.push_back(&entry);
  if (noise.cErased > 0) rng.Shuffle(order);
  for (const PartPlan::Entry* entry : order) {
    std::size_t chunkSize = rng.Chance(0.5) ? 0x8000 : 1 + rng.LogUniform(16, kMaxChunk - 1);
    // Chunk numbers end at 9181: a large file needs large chunks.
    const std::size_t size = entry->file != nullptr ? entry->file->data->size() : 0;
    chunkSize = std::max(chunkSize, (size + kCFileNumbers - 2) / (kCFileNumbers - 1));
    if (entry->file == nullptr) {
      const std::string stored = FolderEntryNameFor(LastPart(entry->folder), Part::C, rng);
      const Bytes bytes =
          testing::CEntryBytes(plan.ParentNumber(entry->folder), *Utf16Of(stored), true);
      const Bytes chunks =
          rng.Chance(noise.cFolderChunks) ? rng.RandomBytes(rng.Between(1, 300)) : Bytes();
      current.AddFile(entry->number, bytes, chunks, chunkSize);
      continue;
    }
    const FileItem& f = *entry->file;
    const std::uint16_t folder = plan.FolderNumber(f.folder);
    if (rng.Chance(noise.cOldCopies)) {
      // Older copies of the entry and of some chunks; the image's later
      // copies replace them, and they never reach past the file's last chunk.
      std::u16string oldName = f.name16;
      if (rng.Chance(0.5)) oldName += u"~old";
      const std::size_t oldSize = f.data->empty() ? 0 : rng.Below(f.data->size() + 1);
      ++stats.cOlderCopies;
      older.AddFile(entry->number, testing::CEntryBytes(folder, oldName), rng.RandomBytes(oldSize),
                    chunkSize);
    }
    current.AddFile(entry->number, testing::CEntryBytes(folder, f.name16), *f.data, chunkSize);
  }

  std::vector<const Bytes*> blocks;
  for (std::size_t i = 0; i < older.BlockCount(); ++i) blocks.push_back(&older.Block(i).bytes());
  std::vector<const Bytes*> rest;
  for (std::size_t i = 0; i < current.BlockCount(); ++i) rest.push_back(&current.Block(i).bytes());
  std::vector<testing::CBlock> blank;
  const auto blanks = static_cast<std::size_t>(
      static_cast<double>(rest.size() + 2) * noise.cErased + rng.Unit() * (noise.cErased > 0));
  blank.reserve(blanks);
  for (std::size_t k = 0; k < blanks; ++k) {
    blank.emplace_back(rng.Chance(0.7) ? testing::kCMarkErased : testing::kCMarkUsed);
    rest.push_back(&blank.back().bytes());
  }
  stats.cBlankBlocks = blanks;
  if (noise.cErased > 0) rng.Shuffle(rest);
  blocks.insert(blocks.end(), rest.begin(), rest.end());
  return Concat(blocks);
}

}  // namespace veskar::mkimage
