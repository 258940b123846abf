/*
 * Tests reading a table made of 12-byte entries: ReadTableEntry decodes one entry at a position
 * and advances it, ReadTableData copies a table unit's bytes out of an image, and
 * CountTableEntries and CountEntriesInBlock walk those bytes. An entry whose block reads 0xFFFF
 * ends the table, and bytes missing at the data's end read as 0xFF. The TableInImage fixture must
 * run PlaceTable before a test uses its image.
 */
#include "fdiold/table_entries.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "list_lookups_reference.h"
#include "list_test_support.h"

namespace veskar::fdiold {
namespace {

using testing::Bytes;
using namespace list_tests;

// ---- Reading tables ----

TEST(ReadTableEntry, ReadsEntriesUntilBlockFfff) {
  // TableData closes the two entries with an end entry, so the reads land at 12, then at 24, then
  // find the end.
  const Bytes table = testing::TableData({{3, 2, 7, 9}, {0, 0, kNone, 5}});
  std::size_t position = 0;
  TTableEntry entry;
  ASSERT_TRUE(ReadTableEntry(table, position, entry));
  EXPECT_EQ(position, 12u);
  EXPECT_EQ(entry.EntryBlock, 3);
  EXPECT_EQ(entry.EntryOrdinal, 2);
  EXPECT_EQ(entry.StaleBlock, 7);
  EXPECT_EQ(entry.StaleSlot, 9);
  EXPECT_EQ(entry.Spare, 0);
  ASSERT_TRUE(ReadTableEntry(table, position, entry));
  EXPECT_EQ(entry.EntryBlock, 0);
  EXPECT_EQ(entry.StaleBlock, kNone);
  EXPECT_EQ(entry.StaleSlot, 5);
  EXPECT_EQ(position, 24u);
  // The end entry reports false and leaves the position where it was, so a caller stops at the end
  // entry itself.
  EXPECT_FALSE(ReadTableEntry(table, position, entry));
  EXPECT_EQ(position, 24u);
}

TEST(ReadTableEntry, BytesPastTheDataReadAsFf) {
  // The second entry is cut after its ordinal: its stale place reads as none.
  Bytes table = testing::TableData({{3, 2, 7, 9}, {4, 1, 0, 0}}, false);
  // 16 bytes: the whole first entry plus the second's block and ordinal; its other 8 bytes are
  // missing.
  table.resize(12 + 4);
  std::size_t position = 12;
  TTableEntry entry;
  ASSERT_TRUE(ReadTableEntry(table, position, entry));
  EXPECT_EQ(entry.EntryBlock, 4);
  EXPECT_EQ(entry.EntryOrdinal, 1);
  EXPECT_EQ(entry.StaleBlock, kNone);
  EXPECT_EQ(entry.StaleSlot, kNone);
  EXPECT_EQ(entry.Spare, kNone);
  // A cut EntryBlock is completed with 0xFF too.
  table.resize(12 + 1);
  position = 12;
  // The one byte left, plus a missing byte read as 0xFF, makes block 0xFFFF, which is the end
  // marker.
  table[12] = 0xFF;
  EXPECT_FALSE(ReadTableEntry(table, position, entry));
}

class TableInImage : public ::testing::Test {
 protected:
  // A unit of zero bytes first: the table's data lie directly before it, so a
  // read past the table's data would find zeros, not 0xFF.
  TFDIUnit PlaceTable(const Bytes& data) {
    units.Add(0, testing::kTypeSingleData, Bytes(128, 0x00));
    const TFDIUnit table = units.Add(0, testing::kTypeMap, data);
    image = units.Image();
    return table;
  }
  ChainBuilder units{1};
  FdiImage image;
};

TEST_F(TableInImage, TableFillingItsDataEndsAtTheDataEnd) {
  std::vector<EntryFields> entries;
  // Blocks cycle 0, 1, 2: block 0 gets k = 0, 3, ..., 30 (11 entries) and block 2 gets k = 2, ...,
  // 29 (10 entries).
  for (std::uint16_t k = 0; k < 32; ++k) entries.push_back({static_cast<std::uint16_t>(k % 3), 1});
  const TFDIUnit table = PlaceTable(testing::TableData(entries, false));
  ASSERT_EQ(table.Size, 384);  // 32 entries of 12 bytes, no end entry
  // Without an end entry, reading and counting stop at the unit's own data end rather than running
  // into the bytes beside it.
  EXPECT_EQ(ReadTableData(image, table).size(), 384u);
  EXPECT_EQ(CountTableEntries(image, table), 32);
  EXPECT_EQ(CountEntriesInBlock(image, table, 0), 11);
  EXPECT_EQ(CountEntriesInBlock(image, table, 2), 10);
  EXPECT_EQ(CountEntriesInBlock(image, table, 5), 0);
}

TEST_F(TableInImage, EntryCutByTheDataEndIsCompletedWithFf) {
  // 21 entries fill 252 of 256 bytes; the 22nd keeps only block and ordinal.
  std::vector<EntryFields> entries(22, EntryFields{2, 1, 0, 0});
  Bytes data = testing::TableData(entries, false);
  data.resize(256);
  const TFDIUnit table = PlaceTable(data);
  ASSERT_EQ(table.Size, 256);
  const Bytes read = ReadTableData(image, table);
  // 21 whole entries take 252 bytes, so this position is the cut entry.
  std::size_t position = 21 * 12;
  TTableEntry entry;
  ASSERT_TRUE(ReadTableEntry(read, position, entry));
  EXPECT_EQ(entry.EntryBlock, 2);
  EXPECT_EQ(entry.StaleBlock, kNone);
  EXPECT_EQ(entry.StaleSlot, kNone);
  // The cut entry still counts as an entry.
  EXPECT_EQ(CountTableEntries(image, table), 22);
}

TEST_F(TableInImage, FirstEntryEndingTheTableMeansNoEntries) {
  const TFDIUnit table = PlaceTable(testing::TableData({}));
  EXPECT_EQ(CountTableEntries(image, table), 0);
  // The end marker's own block value counts for nothing.
  EXPECT_EQ(CountEntriesInBlock(image, table, 0xFFFF), 0);
}

TEST(ReadTableData, ReadsAtMostTheBufferSize) {
  ChainBuilder units(3, kLargeBlockSize);
  const FdiImage image = units.Image();
  TFDIUnit huge = UnitAt(UnitKind::MapTable, 0, 0);
  huge.Offset = 0;
  huge.Size = 0x48000;
  // The size reaches past kBufferSize, so the copy stops at one buffer.
  EXPECT_EQ(ReadTableData(image, huge).size(), kBufferSize);
}

}  // namespace
}  // namespace veskar::fdiold
