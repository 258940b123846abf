/*
 * Tests unit headers and unit data in an image built from test blocks. ReadUnitHeader decodes the
 * 12-byte header in a block's slot into a TFDIUnit, with a signed Offset counted back from the
 * block's end; its two views differ only in how the type code maps to a kind. A slot table ends at
 * id 0xFFFF or after the block's last whole slot. ReadUnitData copies from the unit's absolute
 * place in the image, reads 0xFF outside the image and never copies past one buffer. The
 * TFileChain tests cover appending, deleting by index and the chain's size cap.
 */
#include "fdiold/units.h"

#include <gtest/gtest.h>

#include <vector>

#include "fdi_writer.h"
#include "test_bytes.h"

namespace veskar::fdiold {
namespace {

using testing::Bytes;
using testing::FdiBlock;
using testing::LogicalImage;
using testing::Pattern;

TEST(ReadUnitHeader, DecodesEveryField) {
  // Running with tail extra 0 and 48 shows that the extra only shifts Offset, by exactly 48
  // (261872 against 261824).
  for (const std::int32_t tailExtra : {0, 48}) {
    SCOPED_TRACE(tailExtra);
    FdiBlock first(kLargeBlockSize, tailExtra);
    FdiBlock second(kLargeBlockSize, tailExtra);
    second.AddRawHeader(0x1234, 0xBEEF, 1, 2, testing::kTypeMap, 0x7C);
    const FdiImage image = LogicalImage({first, second}, tailExtra);

    TFDIUnit unit;
    // Ordinal and Stamp are preset to 9, so the expected zeros prove that the read overwrites
    // them.
    unit.Ordinal = 9;
    unit.Stamp = 9;
    ASSERT_TRUE(ReadUnitHeader(image, 1, 0, unit));
    EXPECT_EQ(unit.Id, 0x1234);
    EXPECT_EQ(unit.Instance, 0xBEEF);
    EXPECT_EQ(unit.Ordinal, 0);
    EXPECT_EQ(unit.Block, 1);
    EXPECT_EQ(unit.Slot, 0);
    EXPECT_EQ(unit.Offset, tailExtra == 0 ? 261872 : 261824);
    EXPECT_EQ(unit.Size, 128);
    EXPECT_EQ(unit.Kind, UnitKind::Map);
    EXPECT_EQ(unit.State, 0x7C);
    EXPECT_EQ(unit.Stamp, 0);

    // The Seem view gives every field the same value except Kind, which is Other for this
    // file-view type code.
    TFDIUnit seem;
    ASSERT_TRUE(ReadUnitHeader(image, 1, 0, seem, UnitView::Seem));
    EXPECT_EQ(seem.Id, 0x1234);
    EXPECT_EQ(seem.Instance, 0xBEEF);
    EXPECT_EQ(seem.Block, 1);
    EXPECT_EQ(seem.Offset, unit.Offset);
    EXPECT_EQ(seem.Size, 128);
    EXPECT_EQ(seem.Kind, UnitKind::Other);
    EXPECT_EQ(seem.State, 0x7C);
  }
}

TEST(ReadUnitHeader, OffsetIsSignedForPositionsPastTheBlock) {
  FdiBlock block(kSmallBlockSize);
  // With both count fields at 0xFFFF, Size is 0xFFFF * 128, and Offset, kSmallBlockSize - 0xFFFF *
  // 128 - 16, is kept as a signed value.
  block.AddRawHeader(1, 0, 0xFFFF, 0xFFFF, testing::kTypeDataBlock);
  const FdiImage image = LogicalImage({block});
  TFDIUnit unit;
  ASSERT_TRUE(ReadUnitHeader(image, 0, 0, unit));
  EXPECT_EQ(unit.Offset, kSmallBlockSize - 0xFFFF * 128 - 16);
  EXPECT_EQ(unit.Size, 0xFFFF * 128);
}

struct KindCase {
  std::uint8_t type;
  UnitKind file;
  UnitKind seem;
};

TEST(ReadUnitHeader, TypeCodeSelectsTheKindInEachView) {
  // Each code maps to a kind in at most one view; codes outside both sets, such as 0x50 and 0xFF,
  // give Other in both.
  const KindCase cases[] = {
      {0xCE, UnitKind::Header, UnitKind::Other},     {0xD2, UnitKind::DataBlock, UnitKind::Other},
      {0xDE, UnitKind::SingleData, UnitKind::Other}, {0xD0, UnitKind::Map, UnitKind::Other},
      {0xDD, UnitKind::MapTable, UnitKind::Other},   {0x0E, UnitKind::Other, UnitKind::SingleData},
      {0x02, UnitKind::Other, UnitKind::DataBlock},  {0x00, UnitKind::Other, UnitKind::Map},
      {0x0D, UnitKind::Other, UnitKind::MapTable},   {0x50, UnitKind::Other, UnitKind::Other},
      {0xFF, UnitKind::Other, UnitKind::Other},
  };
  FdiBlock block;
  // Each case gets its own slot, so slot k holds cases[k].
  for (const KindCase& c : cases) block.AddRawHeader(3, 4, 1, 1, c.type);
  // Byte 9 is not part of the type.
  block.Put(9, {0xD2});
  const FdiImage image = LogicalImage({block});
  for (std::uint16_t slot = 0; slot < std::size(cases); ++slot) {
    const KindCase& c = cases[slot];
    SCOPED_TRACE(static_cast<int>(c.type));
    TFDIUnit unit;
    TFDIUnit seem;
    seem.Stamp = 77;
    ASSERT_TRUE(ReadUnitHeader(image, 0, slot, unit));
    ASSERT_TRUE(ReadUnitHeader(image, 0, slot, seem, UnitView::Seem));
    EXPECT_EQ(unit.Kind, c.file);
    EXPECT_EQ(seem.Kind, c.seem);
    // The views differ in the kind alone; no stamp is read.
    EXPECT_EQ(seem.Stamp, 0);
    seem.Kind = unit.Kind;
    // Copying the kind over first makes this comparison check every remaining field.
    EXPECT_EQ(seem, unit);
  }
}

TEST(ReadUnitHeader, OnlyFfFfEndsTheTable) {
  FdiBlock block;
  // Ids 0xFF00 and 0x00FF have one 0xFF byte each and must not end the table.
  block.AddRawHeader(0, 1, 1, 1, testing::kTypeDataBlock);
  block.AddRawHeader(0xFF00, 2, 1, 1, testing::kTypeDataBlock);
  block.AddRawHeader(0x00FF, 3, 1, 1, testing::kTypeDataBlock);
  block.AddRawHeader(0xFFFF, 4, 1, 1, testing::kTypeDataBlock);
  block.AddRawHeader(5, 5, 1, 1, testing::kTypeDataBlock);
  const FdiImage image = LogicalImage({block});

  TFDIUnit unit;
  ASSERT_TRUE(ReadUnitHeader(image, 0, 0, unit));
  EXPECT_EQ(unit.Id, 0);
  ASSERT_TRUE(ReadUnitHeader(image, 0, 1, unit));
  EXPECT_EQ(unit.Id, 0xFF00);
  ASSERT_TRUE(ReadUnitHeader(image, 0, 2, unit));
  EXPECT_EQ(unit.Id, 0x00FF);

  const TFDIUnit before = unit;
  EXPECT_FALSE(ReadUnitHeader(image, 0, 3, unit));
  // A failed read leaves the output unit untouched.
  EXPECT_EQ(unit, before);
  TFDIUnit seem;
  EXPECT_FALSE(ReadUnitHeader(image, 0, 3, seem, UnitView::Seem));
}

TEST(ReadUnitHeader, TableWithoutTerminatorEndsAfterItsLastWholeSlot) {
  for (const std::int32_t blockSize : {kSmallBlockSize, kLargeBlockSize}) {
    SCOPED_TRACE(blockSize);
    FdiBlock block(blockSize);
    block.Put(0, Bytes(static_cast<std::size_t>(blockSize), 0x00));
    // A second block follows, so that a slot reaching past the first block
    // would find readable bytes.
    FdiBlock next(blockSize);
    next.Put(0, Bytes(static_cast<std::size_t>(blockSize), 0x00));
    const FdiImage image = LogicalImage({block, next});
    // Slots are 12 bytes, so blockSize / 12 of them fit whole; the next one would cross into the
    // following block and is refused.
    const auto lastWhole = static_cast<std::uint16_t>(blockSize / 12 - 1);
    TFDIUnit unit;
    EXPECT_TRUE(ReadUnitHeader(image, 0, lastWhole, unit));
    EXPECT_FALSE(ReadUnitHeader(image, 0, lastWhole + 1, unit));
    // The highest slot number is refused as well.
    EXPECT_FALSE(ReadUnitHeader(image, 0, 0xFFFF, unit));
    TFDIUnit seem;
    EXPECT_TRUE(ReadUnitHeader(image, 0, lastWhole, seem, UnitView::Seem));
    EXPECT_FALSE(ReadUnitHeader(image, 0, lastWhole + 1, seem, UnitView::Seem));
  }
}

TEST(ReadUnitHeader, BlocksOutsideTheImageHaveNoUnits) {
  FdiBlock block;
  block.Put(0, Bytes(12, 0));
  const FdiImage image = LogicalImage({block});
  TFDIUnit unit;
  EXPECT_TRUE(ReadUnitHeader(image, 0, 0, unit));
  EXPECT_FALSE(ReadUnitHeader(image, 1, 0, unit));
  EXPECT_FALSE(ReadUnitHeader(image, 0xFFFF, 0, unit));
  // An empty image has no block 0 at all.
  EXPECT_FALSE(ReadUnitHeader(FdiImage(), 0, 0, unit));
}

TEST(ReadUnitData, CopiesTheUnitsBytes) {
  FdiBlock first;
  FdiBlock second(kLargeBlockSize, 48);
  first.AddUnit(1, 0, testing::kTypeDataBlock, Pattern(256, 1));
  second.AddUnit(1, 0, testing::kTypeDataBlock, Pattern(128, 2));
  const Bytes data = Pattern(300, 3);
  second.AddUnit(1, 0, testing::kTypeDataBlock, data);
  const FdiImage image = LogicalImage({first, second}, 48);

  TFDIUnit unit;
  // Block 1, slot 1 is the 300-byte unit; its length, 384, is 300 rounded up to three 128-byte
  // units, and the 84 bytes past the data read as 0xFF.
  ASSERT_TRUE(ReadUnitHeader(image, 1, 1, unit));
  ASSERT_EQ(UnitDataLength(unit), 384u);
  std::vector<std::uint8_t> buffer(kBufferSize, 0xAA);
  ASSERT_EQ(ReadUnitData(image, unit, buffer), 384u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 300), data);
  EXPECT_EQ(Bytes(buffer.begin() + 300, buffer.begin() + 384), Bytes(84, 0xFF));
  // The 0xAA byte just past 384 shows that nothing beyond the length is written.
  EXPECT_EQ(buffer[384], 0xAA);
}

TEST(ReadUnitData, SizeZeroCopiesNothing) {
  FdiBlock block;
  block.AddRawHeader(1, 0, 0, 1, testing::kTypeDataBlock);
  const FdiImage image = LogicalImage({block});
  TFDIUnit unit;
  ASSERT_TRUE(ReadUnitHeader(image, 0, 0, unit));
  std::vector<std::uint8_t> buffer(16, 0xAA);
  EXPECT_EQ(UnitDataLength(unit), 0u);
  EXPECT_EQ(ReadUnitData(image, unit, buffer), 0u);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(16, 0xAA));

  // A negative size counts as zero as well.
  unit.Size = -128;
  EXPECT_EQ(UnitDataLength(unit), 0u);
  EXPECT_EQ(ReadUnitData(image, unit, buffer), 0u);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(16, 0xAA));
}

// Data is read at its absolute place in the image; what lies outside the
// image reads as 0xFF, and no more than one buffer is ever copied.
TEST(ReadUnitData, HostileHeadersStayInsideImageAndBuffer) {
  FdiBlock first(kSmallBlockSize);
  FdiBlock second(kSmallBlockSize);
  first.Put(kSmallBlockSize - 128, Pattern(128, 5));
  second.Put(0, Pattern(64, 6));
  const FdiImage image = LogicalImage({first, second});
  std::vector<std::uint8_t> buffer(kBufferSize, 0xAA);

  TFDIUnit unit;
  // Offset is taken from the block's start in the image, so -128 from block 1 lands on the last
  // 128 bytes of block 0.
  unit.Block = 1;
  unit.Offset = -128;
  unit.Size = 128;
  ASSERT_EQ(ReadUnitData(image, unit, buffer), 128u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 128), Pattern(128, 5));

  // Before the image's start.
  unit.Block = 0;
  // Of the 128 bytes copied, the first 64 lie before the image and read as 0xFF; the rest start at
  // the image's first byte.
  unit.Offset = -64;
  ASSERT_EQ(ReadUnitData(image, unit, buffer), 128u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 64), Bytes(64, 0xFF));
  EXPECT_EQ(buffer[64], first.bytes()[0]);

  // Across a block's end into the next one, and past the image's end.
  unit.Offset = kSmallBlockSize - 128;
  // The size exceeds one buffer, so the length is capped at kBufferSize: 128 bytes from block 0's
  // end, then block 1, then 0xFF from 128 + kSmallBlockSize on.
  unit.Size = 0xFFFF * 128;
  ASSERT_EQ(UnitDataLength(unit), kBufferSize);
  ASSERT_EQ(ReadUnitData(image, unit, buffer), kBufferSize);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 128), Pattern(128, 5));
  EXPECT_EQ(Bytes(buffer.begin() + 128, buffer.begin() + 192), Pattern(64, 6));
  const std::size_t imageEnd = 128 + kSmallBlockSize;
  EXPECT_EQ(Bytes(buffer.begin() + imageEnd, buffer.end()), Bytes(kBufferSize - imageEnd, 0xFF));

  // Far outside, in either direction.
  unit.Block = 0xFFFF;
  unit.Offset = 0x7FFFFFF0;
  // Extreme block and offset values still give a full buffer of 0xFF.
  ASSERT_EQ(ReadUnitData(image, unit, buffer), kBufferSize);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(kBufferSize, 0xFF));
  unit.Block = 0;
  unit.Offset = -0x7FFFFFFF;
  ASSERT_EQ(ReadUnitData(image, unit, buffer), kBufferSize);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(kBufferSize, 0xFF));

  // A short buffer is never overrun.
  std::vector<std::uint8_t> small(10, 0xAA);
  // Here the copy is limited by the buffer's size, 10, not by the unit's length.
  EXPECT_EQ(ReadUnitData(image, unit, small), 10u);
}

TFDIUnit UnitWithId(std::uint16_t id) {
  TFDIUnit unit;
  unit.Id = id;
  return unit;
}

// Collects the ids in chain order, so a test can compare the whole chain at once.
std::vector<std::uint16_t> Ids(const TFileChain& chain) {
  std::vector<std::uint16_t> ids;
  for (const TFDIUnit& unit : chain) ids.push_back(unit.Id);
  return ids;
}

TEST(FileChain, AppendAndDelete) {
  TFileChain chain;
  for (std::uint16_t id = 1; id <= 4; ++id) AppendUnit(chain, UnitWithId(id));
  EXPECT_EQ(Ids(chain), (std::vector<std::uint16_t>{1, 2, 3, 4}));
  // DeleteUnit takes a position, not an id: deleting index 1 from 1, 2, 3, 4 leaves 1, 3, 4.
  DeleteUnit(chain, 1);
  EXPECT_EQ(Ids(chain), (std::vector<std::uint16_t>{1, 3, 4}));
  DeleteUnit(chain, 2);
  EXPECT_EQ(Ids(chain), (std::vector<std::uint16_t>{1, 3}));
  // Index 2 of a two-unit chain is out of range and changes nothing.
  DeleteUnit(chain, 2);
  EXPECT_EQ(Ids(chain), (std::vector<std::uint16_t>{1, 3}));
  DeleteUnit(chain, 0);
  DeleteUnit(chain, 0);
  EXPECT_TRUE(chain.empty());
  // Deleting from an empty chain does nothing.
  DeleteUnit(chain, 0);
  EXPECT_TRUE(chain.empty());
}

TEST(FileChain, FullChainTakesNoMoreUnits) {
  TFileChain chain(kMaxChainUnits - 1, UnitWithId(1));
  AppendUnit(chain, UnitWithId(2));
  ASSERT_EQ(chain.size(), kMaxChainUnits);
  // At kMaxChainUnits units, ChainLength reports 65535.
  EXPECT_EQ(ChainLength(chain), 65535);
  // An append to a full chain is dropped, so the last id stays 2.
  AppendUnit(chain, UnitWithId(3));
  ASSERT_EQ(chain.size(), kMaxChainUnits);
  EXPECT_EQ(chain.back().Id, 2);
}

}  // namespace
}  // namespace veskar::fdiold
