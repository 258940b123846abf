/*
 * Tests FdiImage, a logical view over raw file bytes in which each logical block is given by a
 * physical offset, and BuildImage, which scans a partition for numbered blocks and copies them
 * into logical order. Any byte outside a mapped block, before offset 0 or past the end of the file
 * reads as 0xFF. The BuildImage fixture writes a file to a temporary directory, reads it back
 * through the program's file system and rebuilds ctx.Image from it. Each test then checks the
 * block count, block size, tail extra, where blocks were copied, and the progress percentages the
 * reporter recorded.
 */
#include "fdiold/image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base/program_state.h"
#include "fdi_writer.h"
#include "fdiold/context.h"
#include "fdiold/image_builder.h"
#include "platform/io_error.h"
#include "recording_reporter.h"
#include "temp_dir.h"

namespace veskar::fdiold {
namespace {

using testing::Bytes;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FdiBlock;

// Reads one logical block whole; the block number is widened to 64 bits before the multiply so the
// offset of a block as high as 0xFFFE stays exact.
Bytes BlockBytes(const FdiImage& image, std::uint16_t block) {
  Bytes bytes(static_cast<std::size_t>(image.BlockSize()));
  image.Read(static_cast<std::int64_t>(block) * image.BlockSize(), bytes);
  return bytes;
}

// A block whose first bytes tell it apart from the others.
FdiBlock Marked(std::uint8_t mark, std::int32_t blockSize = kLargeBlockSize) {
  FdiBlock block(blockSize);
  block.Put(0, Bytes(64, mark));
  return block;
}

TEST(FdiImage, ReadsAcrossBlocksGapsAndEnds) {
  // Physical blocks: B, A; logical 0 = A, 1 = none, 2 = B.
  const Bytes file =
      testing::Concat({Marked(0xB0, kSmallBlockSize), Marked(0xA0, kSmallBlockSize)});
  // The offsets list maps logical block to physical offset: logical 0 is at kSmallBlockSize (A),
  // logical 1 is -1 (no block), logical 2 is at 0 (B); the last argument is the tail extra.
  const FdiImage image(file, {kSmallBlockSize, -1, 0}, kSmallBlockSize, 48);
  EXPECT_EQ(image.BlockCount(), 3);
  EXPECT_EQ(image.Size(), 3 * kSmallBlockSize);
  EXPECT_EQ(image.BlockTailExtra(), 48);

  // Starting 16 bytes before the end of logical 0, this read covers the last 16 bytes of A, all of
  // the unmapped block 1 and the first 16 bytes of B.
  Bytes out(kSmallBlockSize + 32);
  image.Read(kSmallBlockSize - 16, out);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 16),
            Bytes(file.begin() + 2 * kSmallBlockSize - 16, file.end()));
  EXPECT_EQ(Bytes(out.begin() + 16, out.begin() + 16 + kSmallBlockSize),
            Bytes(kSmallBlockSize, 0xFF));
  EXPECT_EQ(Bytes(out.end() - 16, out.end()), Bytes(16, 0xB0));

  EXPECT_EQ(image.ByteAt(0), 0xA0);
  // Negative offsets and offsets at or past Size read 0xFF instead of failing.
  EXPECT_EQ(image.ByteAt(-1), 0xFF);
  EXPECT_EQ(image.ByteAt(2 * kSmallBlockSize), 0xB0);
  EXPECT_EQ(image.ByteAt(3 * kSmallBlockSize), 0xFF);

  Bytes straddle(8);
  // A read may straddle the image's edges: the four bytes before offset 0 read 0xFF and the rest
  // come from A.
  image.Read(-4, straddle);
  EXPECT_THAT(straddle, ElementsAre(0xFF, 0xFF, 0xFF, 0xFF, 0xA0, 0xA0, 0xA0, 0xA0));
  // The last four bytes of B lie beyond its 64 marked bytes, and the next four lie past Size; all
  // eight read 0xFF.
  image.Read(3 * kSmallBlockSize - 4, straddle);
  EXPECT_THAT(straddle, ElementsAre(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF));
}

TEST(FdiImage, OffsetsOutsideTheFileReadAsFf) {
  // With a 100-byte file, the block at offset 50 gets 50 real bytes and the rest of its 128 read
  // 0xFF; the offsets -7 and 1 << 20 lie outside the file, so those blocks read entirely as 0xFF.
  const FdiImage image(Bytes(100, 0x11), {50, -7, 1 << 20}, 128, 0);
  Bytes out(3 * 128);
  image.Read(0, out);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 50), Bytes(50, 0x11));
  EXPECT_EQ(Bytes(out.begin() + 50, out.end()), Bytes(out.size() - 50, 0xFF));
}

TEST(FdiImage, ReleaseEmptiesIt) {
  FdiImage image = testing::LogicalImage({Marked(1)});
  // After Release there are no blocks left, so every read falls outside and gives 0xFF.
  image.Release();
  EXPECT_EQ(image.BlockCount(), 0);
  EXPECT_EQ(image.ByteAt(0), 0xFF);
}

class BuildImageTest : public ::testing::Test {
 protected:
  // Writes the blocks after `partitionBase` bytes of partition /c/.
  std::uint16_t Build(const std::vector<FdiBlock>& blocks, std::int32_t partitionBase = 0,
                      const Bytes& trailing = {}) {
    // The bytes before the base are filled with 0xB4 so that the scan has to start at
    // partitionBase to find the blocks.
    Bytes file(static_cast<std::size_t>(partitionBase), 0xB4);
    const Bytes partitionA = testing::Concat(blocks);
    file.insert(file.end(), partitionA.begin(), partitionA.end());
    file.insert(file.end(), trailing.begin(), trailing.end());
    testing::WriteFileBytes(path, file);
    // Clearing the recorded calls first means Progress and calls.front() only see what this build
    // reported.
    reporter.calls.clear();
    ctx.Image = BuildImage(reporter, program.fs().ReadAll(path), partitionBase);
    return ctx.Image.BlockCount();
  }

  // The percentages from every recorded progress call, in the order they were reported.
  std::vector<std::string> Progress() const { return reporter.Only("progress "); }

  testing::TempDir dir;
  std::string path = dir / "phone.bin";
  app::ProgramState program;
  testing::RecordingReporter reporter;
  FdiContext ctx{program, reporter};
};

TEST_F(BuildImageTest, PutsBlocksInLogicalOrder) {
  const std::vector<FdiBlock> blocks = {Marked(0x20).SetLogical(2), Marked(0x00).SetLogical(0),
                                        Marked(0x10).SetLogical(1)};
  // The physical order is 2, 0, 1. Three blocks give a scan that reports 0, 25, 50 and a copy that
  // reports 50, 75, 100, after a leading 0.
  ASSERT_EQ(Build(blocks, 0x40000), 3);
  ASSERT_EQ(ctx.Image.BlockCount(), 3);
  EXPECT_EQ(ctx.Image.BlockSize(), kLargeBlockSize);
  EXPECT_EQ(ctx.Image.BlockTailExtra(), 0);
  EXPECT_EQ(BlockBytes(ctx.Image, 0), blocks[1].bytes());
  EXPECT_EQ(BlockBytes(ctx.Image, 1), blocks[2].bytes());
  EXPECT_EQ(BlockBytes(ctx.Image, 2), blocks[0].bytes());
  EXPECT_EQ(reporter.calls.front(), "status Creating image");
  EXPECT_THAT(Progress(), ElementsAre("0", "0", "25", "50", "50", "75", "100"));
}

TEST_F(BuildImageTest, UnnumberedBlocksAreScannedButNotCopied) {
  std::vector<FdiBlock> blocks;
  for (std::uint8_t p = 0; p < 10; ++p) {
    blocks.push_back(Marked(p));
    // Blocks 0 and 1 stay unnumbered and blocks 2 to 9 get the numbers 0 to 7, so the image holds
    // eight blocks.
    if (p >= 2) blocks.back().SetLogical(p - 2);
  }
  // The marker counts in a block without a number too.
  blocks[1].SetTailMarker();
  ASSERT_EQ(Build(blocks), 8);
  // The tail extra of 48 comes from the marker in unnumbered block 1.
  EXPECT_EQ(ctx.Image.BlockTailExtra(), 48);
  EXPECT_EQ(BlockBytes(ctx.Image, 0), blocks[2].bytes());
  EXPECT_EQ(BlockBytes(ctx.Image, 7), blocks[9].bytes());
  // The scan's ten reports climb from 0 to 50, but copying the eight numbered blocks stops at 89,
  // not 100.
  EXPECT_THAT(Progress(), ElementsAre("0", "0", "6", "11", "17", "22", "28", "33", "39", "44", "50",
                                      "50", "56", "61", "67", "72", "78", "83", "89"));
}

TEST_F(BuildImageTest, SignatureSelectsSmallBlocks) {
  struct Case {
    const char* label;
    bool a5;
    bool markerInSecond;
    std::int32_t tailExtra;
  };
  // The A5 signature alone gives a tail extra of 48. The F0 signature still selects small blocks
  // but gives 0 unless a tail marker appears in some block.
  const Case cases[] = {{"A5 A5 00 FF", true, false, 48},
                        {"F0 F0 00 FF", false, false, 0},
                        {"F0 F0 00 FF, marker elsewhere", false, true, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The signature is on the first physical block, which carries logical number 1, so the copy
    // also has to swap the two blocks.
    FdiBlock first = Marked(1, kSmallBlockSize).SetLogical(1).SetSignature(c.a5);
    FdiBlock second = Marked(2, kSmallBlockSize).SetLogical(0);
    if (c.markerInSecond) second.SetTailMarker();
    ASSERT_EQ(Build({first, second}, 0x20000), 2);
    EXPECT_EQ(ctx.Image.BlockSize(), kSmallBlockSize);
    EXPECT_EQ(ctx.Image.BlockTailExtra(), c.tailExtra);
    EXPECT_EQ(BlockBytes(ctx.Image, 0), second.bytes());
    EXPECT_EQ(BlockBytes(ctx.Image, 1), first.bytes());
  }
}

TEST_F(BuildImageTest, OnlyExactSignatureValuesCountInsideALargeBlock) {
  struct Case {
    Bytes signature;
    std::int32_t blockSize;
  };
  // Only the two exact four-byte values select small blocks. One byte off (FE, 01), a mixed pair
  // (A5 F0) or the same bytes in another order (FF 00 A5 A5) all keep large blocks.
  const Case cases[] = {
      {{0xA5, 0xA5, 0x00, 0xFF}, kSmallBlockSize}, {{0xF0, 0xF0, 0x00, 0xFF}, kSmallBlockSize},
      {{0xA5, 0xA5, 0x00, 0xFE}, kLargeBlockSize}, {{0xA5, 0xF0, 0x00, 0xFF}, kLargeBlockSize},
      {{0xFF, 0x00, 0xA5, 0xA5}, kLargeBlockSize}, {{0xF0, 0xF0, 0x01, 0xFF}, kLargeBlockSize}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blockSize);
    FdiBlock block = Marked(1).SetLogical(0);
    // The four bytes checked sit at offset 0x1FFFC of the first block.
    block.Put(0x1FFFC, c.signature);
    Build({block});
    EXPECT_EQ(ctx.Image.BlockSize(), c.blockSize);
  }
}

// Each image decides its block size and marker afresh.
TEST_F(BuildImageTest, NextImageStartsFromLargeBlocks) {
  Build({Marked(1, kSmallBlockSize).SetLogical(0).SetSignature(true)});
  ASSERT_EQ(ctx.Image.BlockSize(), kSmallBlockSize);
  ASSERT_EQ(ctx.Image.BlockTailExtra(), 48);
  // The small block size and the tail extra of 48 from the previous build must not carry over.
  ASSERT_EQ(Build({Marked(1).SetLogical(0)}), 1);
  EXPECT_EQ(ctx.Image.BlockSize(), kLargeBlockSize);
  EXPECT_EQ(ctx.Image.BlockTailExtra(), 0);
}

TEST_F(BuildImageTest, ShortOrEmptyPartitionGivesNoBlocks) {
  // Less than one block after the base, though the bytes look like a trailer.
  FdiBlock cut = Marked(1).SetLogical(0).SetTailMarker();
  // Dropping one byte leaves less than a full block after the base, so even its tail marker does
  // not count.
  cut.bytes().erase(cut.bytes().begin(), cut.bytes().begin() + 1);
  EXPECT_EQ(Build({cut}, 0x20000), 0);
  EXPECT_EQ(ctx.Image.BlockCount(), 0);
  EXPECT_EQ(ctx.Image.BlockTailExtra(), 0);
  EXPECT_THAT(Progress(), ElementsAre("0"));

  EXPECT_EQ(Build({}, 0x20000), 0);
  EXPECT_THAT(Progress(), ElementsAre("0"));

  // A base past the file's end.
  EXPECT_EQ(Build({Marked(1).SetLogical(0)}, 0), 1);
  // A base beyond the end of the file yields an empty image.
  EXPECT_EQ(BuildImage(reporter, program.fs().ReadAll(path), 0x7FFFFFFF).BlockCount(), 0);
  // Where partition /a/ begins is a 64-bit offset: a base past 4 GiB is no
  // base near the start.
  EXPECT_EQ(BuildImage(reporter, program.fs().ReadAll(path), 0x100000000).BlockCount(), 0);
}

TEST_F(BuildImageTest, TrailingPartBlockIsIgnored) {
  FdiBlock tail = Marked(9).SetLogical(1).SetTailMarker();
  // The part block is a numbered block with a tail marker and its first 8 bytes removed, appended
  // after one full block; neither its number nor its marker may count.
  Bytes part(tail.bytes().begin() + 8, tail.bytes().end());
  ASSERT_EQ(Build({Marked(1).SetLogical(0)}, 0, part), 1);
  EXPECT_EQ(ctx.Image.BlockCount(), 1);
  EXPECT_EQ(ctx.Image.BlockTailExtra(), 0);
  // One physical block: the scan shows 0 then 50, the copy 100.
  EXPECT_THAT(Progress(), ElementsAre("0", "50", "100"));
}

TEST_F(BuildImageTest, NoNumberedBlockGivesAnEmptyImage) {
  // The three blocks are scanned (progress up to 50) but there is nothing to copy.
  ASSERT_EQ(Build({Marked(1), Marked(2), Marked(3)}), 0);
  EXPECT_EQ(ctx.Image.BlockCount(), 0);
  EXPECT_EQ(ctx.Image.ByteAt(0), 0xFF);
  EXPECT_THAT(Progress(), ElementsAre("0", "0", "25", "50"));
}

// A missing number keeps the numbers above it: its block reads as erased.
TEST_F(BuildImageTest, GapInTheNumberingReadsAsErasedBlock) {
  FdiBlock two = Marked(2).SetLogical(2);
  // Block two holds a data-block unit with id 5, so that a header can be read from the logical
  // block after the gap.
  two.AddUnit(5, 0, testing::kTypeDataBlock, Bytes(128, 0x55));
  ASSERT_EQ(Build({Marked(0).SetLogical(0), two}), 3);
  EXPECT_EQ(BlockBytes(ctx.Image, 1), Bytes(kLargeBlockSize, 0xFF));
  EXPECT_EQ(BlockBytes(ctx.Image, 2), two.bytes());
  TFDIUnit unit;
  // The erased block in the gap has no unit header to read.
  EXPECT_FALSE(ReadUnitHeader(ctx.Image, 1, 0, unit));
  ASSERT_TRUE(ReadUnitHeader(ctx.Image, 2, 0, unit));
  EXPECT_EQ(unit.Id, 5);
  EXPECT_THAT(Progress(), ElementsAre("0", "0", "50", "50", "75", "100"));
}

TEST_F(BuildImageTest, HighestNumberSetsTheCount) {
  // One block numbered 0xFFFE makes the count 0xFFFF; blocks 0 to 0xFFFD are unmapped and read
  // 0xFF.
  ASSERT_EQ(Build({Marked(7).SetLogical(0xFFFE)}), 0xFFFF);
  EXPECT_EQ(ctx.Image.BlockCount(), 0xFFFF);
  EXPECT_EQ(BlockBytes(ctx.Image, 0xFFFE), Marked(7).SetLogical(0xFFFE).bytes());
  EXPECT_EQ(ctx.Image.ByteAt(0), 0xFF);
  const std::vector<std::string> progress = Progress();
  // One progress report per logical block, plus the leading 0 and the scan's 50.
  ASSERT_EQ(progress.size(), 2u + 0xFFFF);
  EXPECT_EQ(progress[2], "50");
  EXPECT_EQ(progress.back(), "100");
}

TEST_F(BuildImageTest, LaterBlockWithTheSameNumberWins) {
  const std::vector<FdiBlock> blocks = {Marked(1).SetLogical(0), Marked(2).SetLogical(0)};
  // Both blocks carry number 0, so the second one copied overwrites the first and the count stays
  // 1.
  ASSERT_EQ(Build(blocks), 1);
  EXPECT_EQ(BlockBytes(ctx.Image, 0), blocks[1].bytes());
  EXPECT_THAT(Progress(), ElementsAre("0", "0", "50", "50"));
}

}  // namespace
}  // namespace veskar::fdiold
