// The chunk table of partition /c/ against the literal table it replaces:
// one node and one buffer per chunk, later records replacing earlier ones.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "deflex/c_table.h"

namespace veskar::deflex {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The table as first written.
class LiteralTable {
 public:
  struct File {
    std::int32_t LastChunk = -1;
    std::map<std::uint16_t, Bytes> Chunks;
  };

  void Store(std::uint16_t fileNo, std::uint16_t chunkNo, std::span<const std::uint8_t> data) {
    if (fileNo > highest) highest = fileNo;
    File& file = files[fileNo];
    if (chunkNo > file.LastChunk) file.LastChunk = chunkNo;
    if (data.empty()) {
      file.Chunks.erase(chunkNo);
    } else {
      file.Chunks[chunkNo].assign(data.begin(), data.end());
    }
  }

  std::map<std::uint16_t, File> files;
  std::uint16_t highest = 0;
};

// What a table holds, in the literal table's terms.
std::map<std::uint16_t, LiteralTable::File> Contents(const CFileTable& table) {
  std::map<std::uint16_t, LiteralTable::File> out;
  for (const auto& [fileNo, file] : table.Files()) {
    LiteralTable::File& copy = out[fileNo];
    copy.LastChunk = file.LastChunk;
    for (const TChunk& chunk : file.Chunks) {
      const auto bytes = table.Bytes(chunk);
      EXPECT_FALSE(bytes.empty());
      copy.Chunks[chunk.No].assign(bytes.begin(), bytes.end());
    }
  }
  return out;
}

bool operator==(const LiteralTable::File& a, const LiteralTable::File& b) {
  return a.LastChunk == b.LastChunk && a.Chunks == b.Chunks;
}

void PrintTo(const LiteralTable::File& file, std::ostream* os) {
  *os << "last " << file.LastChunk << ":";
  for (const auto& [no, bytes] : file.Chunks) *os << " " << no << "(" << bytes.size() << ")";
}

struct RandomRun {
  int records;
  std::uint16_t files;
  std::uint16_t chunks;
  std::size_t largest;  // bytes of the largest chunk
};

// Records in random order, with replacements and emptied slots, compared
// after every few records (a look at the table may come between records).
// With `lend`, half the records name bytes of a buffer lent to the table.
void CompareOnRandomRecords(const RandomRun& run, std::uint32_t seed, bool lend = false) {
  std::mt19937 random(seed);
  CFileTable table;
  LiteralTable literal;
  Bytes lent(lend ? run.largest * 4 : 0);
  for (std::uint8_t& b : lent) b = static_cast<std::uint8_t>(random());
  table.Lend(lent);
  for (int k = 0; k < run.records; ++k) {
    const auto fileNo = static_cast<std::uint16_t>(random() % run.files);
    // Mostly ascending runs of chunk numbers, as real partitions store them,
    // with jumps back and forth.
    auto chunkNo = static_cast<std::uint16_t>(random() % run.chunks);
    if (random() % 3 == 0) chunkNo = static_cast<std::uint16_t>(k % run.chunks);
    Bytes fresh(random() % 5 == 0 ? 0 : 1 + random() % run.largest);
    for (std::uint8_t& b : fresh) b = static_cast<std::uint8_t>(random());
    std::span<const std::uint8_t> data = fresh;
    if (lend && random() % 2 == 0) {
      data = std::span(lent).subspan(random() % (lent.size() - fresh.size() + 1), fresh.size());
    }
    table.Store(fileNo, chunkNo, data);
    literal.Store(fileNo, chunkNo, data);
    if (random() % 16 == 0) {
      const auto probe = static_cast<std::uint16_t>(random() % run.files);
      const auto probeChunk = static_cast<std::uint16_t>(random() % run.chunks);
      const auto it = literal.files.find(probe);
      ASSERT_EQ(table.File(probe) != nullptr, it != literal.files.end());
      if (it == literal.files.end()) continue;
      const auto found = it->second.Chunks.find(probeChunk);
      const auto bytes = table.Bytes(probe, probeChunk);
      ASSERT_EQ(Bytes(bytes.begin(), bytes.end()),
                found == it->second.Chunks.end() ? Bytes() : found->second);
    }
  }
  EXPECT_EQ(table.HighestFileNo(), literal.highest);
  EXPECT_EQ(Contents(table), literal.files);
}

TEST(CFileTable, AgreesWithOneBufferPerChunk) {
  const RandomRun runs[] = {
      {0, 1, 1, 1},      {20, 1, 4, 3},      {300, 3, 40, 8},
      {2000, 5, 300, 4}, {3000, 2, 9182, 2}, {5000, 40, 50, 16},
  };
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    for (const RandomRun& run : runs) {
      for (const bool lend : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << "seed " << seed << ", records " << run.records << ", lent " << lend);
        CompareOnRandomRecords(run, seed, lend);
      }
    }
  }
}

TEST(CFileTable, ChunksInsideLentBytesAreNotCopied) {
  Bytes image(64);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i);
  CFileTable table;
  table.Lend(std::span(image).first(48));
  table.Store(1, 1, std::span(image).subspan(40, 8));  // ends where the lent bytes end
  table.Store(1, 2, std::span(image).subspan(0, 1));
  EXPECT_EQ(table.PageBytes(), 0u);
  table.Store(1, 3, std::span(image).subspan(44, 8));  // runs past them: copied
  EXPECT_EQ(table.PageBytes(), 8u);
  image[44] = 0xEE;  // the lent bytes are read where they are, the copy is not
  EXPECT_EQ(table.Bytes(1, 1)[4], 0xEE);
  EXPECT_EQ(table.Bytes(1, 3)[0], 44);
  table.Clear();
  table.Store(1, 1, std::span(image).subspan(0, 4));  // nothing is lent after a clear
  EXPECT_EQ(table.PageBytes(), 4u);
}

TEST(CFileTable, ReplacedBytesAreDroppedAsTheyGrow) {
  // Large chunks replaced again and again: the pages hold what the slots
  // use, not every record ever stored.
  CompareOnRandomRecords({600, 3, 6, kCBlockSize}, 5);

  CFileTable table;
  const Bytes big(kCBlockSize, 0x5A);
  for (int k = 0; k < 1000; ++k) table.Store(1, static_cast<std::uint16_t>(k % 3), big);
  EXPECT_LE(table.PageBytes(), std::size_t{16} << 20);
  const auto bytes = table.Bytes(1, 2);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), big);
}

TEST(CFileTable, EmptiedSlotsAndClear) {
  CFileTable table;
  const Bytes one = {1};
  table.Store(4, 5, one);
  table.Store(4, 2, one);
  table.Store(4, 5, {});  // in order: emptied where it is
  table.Store(4, 9, {});  // never filled: the file still saw it
  table.Store(4, 2, {});
  table.Store(4, 2, one);  // filled again after it was emptied
  ASSERT_NE(table.File(4), nullptr);
  EXPECT_EQ(table.File(4)->LastChunk, 9);
  ASSERT_EQ(table.File(4)->Chunks.size(), 1u);
  EXPECT_EQ(table.File(4)->Chunks[0].No, 2);
  EXPECT_EQ(table.File(4)->Chunk(5), nullptr);

  table.Clear();
  EXPECT_TRUE(table.Files().empty());
  EXPECT_EQ(table.HighestFileNo(), 0);
  EXPECT_EQ(table.PageBytes(), 0u);
}

}  // namespace
}  // namespace veskar::deflex
