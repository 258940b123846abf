#include "fdiold/lists.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/base/program_state.h"
#include "chain_builder.h"
#include "fdi_writer.h"
#include "fdiold/context.h"
#include "list_lookups_reference.h"
#include "lists_reference.h"
#include "recording_reporter.h"

namespace veskar::fdiold {
namespace {

using testing::Bytes;
using testing::ChainBuilder;
using testing::EntryFields;

constexpr std::uint16_t kNone = 0xFFFF;

class RecordingLog : public LogSink {
 public:
  void WriteLine(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

TFDIUnit UnitAt(UnitKind kind, std::uint16_t block, std::uint16_t slot, std::uint16_t instance = 0,
                std::int32_t stamp = 0) {
  TFDIUnit unit;
  unit.Kind = kind;
  unit.Block = block;
  unit.Slot = slot;
  unit.Instance = instance;
  unit.Stamp = stamp;
  return unit;
}

// "block_slot" of every unit, in list order.
std::vector<std::string> Places(const TFileChain& list) {
  std::vector<std::string> out;
  for (const TFDIUnit& unit : list) {
    out.push_back(std::to_string(unit.Block) + "_" + std::to_string(unit.Slot));
  }
  return out;
}

std::vector<std::uint16_t> Ordinals(const TFileChain& list) {
  std::vector<std::uint16_t> out;
  for (const TFDIUnit& unit : list) out.push_back(unit.Ordinal);
  return out;
}

// ---- Reading tables ----

TEST(ReadTableEntry, ReadsEntriesUntilBlockFfff) {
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
  EXPECT_FALSE(ReadTableEntry(table, position, entry));
  EXPECT_EQ(position, 24u);
}

TEST(ReadTableEntry, BytesPastTheDataReadAsFf) {
  // The second entry is cut after its ordinal: its stale place reads as none.
  Bytes table = testing::TableData({{3, 2, 7, 9}, {4, 1, 0, 0}}, false);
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
  for (std::uint16_t k = 0; k < 32; ++k) entries.push_back({static_cast<std::uint16_t>(k % 3), 1});
  const TFDIUnit table = PlaceTable(testing::TableData(entries, false));
  ASSERT_EQ(table.Size, 384);  // 32 entries of 12 bytes, no end entry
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
  std::size_t position = 21 * 12;
  TTableEntry entry;
  ASSERT_TRUE(ReadTableEntry(read, position, entry));
  EXPECT_EQ(entry.EntryBlock, 2);
  EXPECT_EQ(entry.StaleBlock, kNone);
  EXPECT_EQ(entry.StaleSlot, kNone);
  EXPECT_EQ(CountTableEntries(image, table), 22);
}

TEST_F(TableInImage, FirstEntryEndingTheTableMeansNoEntries) {
  const TFDIUnit table = PlaceTable(testing::TableData({}));
  EXPECT_EQ(CountTableEntries(image, table), 0);
  EXPECT_EQ(CountEntriesInBlock(image, table, 0xFFFF), 0);
}

TEST(ReadTableData, ReadsAtMostTheBufferSize) {
  ChainBuilder units(3, kLargeBlockSize);
  const FdiImage image = units.Image();
  TFDIUnit huge = UnitAt(UnitKind::MapTable, 0, 0);
  huge.Offset = 0;
  huge.Size = 0x48000;
  EXPECT_EQ(ReadTableData(image, huge).size(), kBufferSize);
}

// ---- Counting and finding ----

TEST(CountAndFind, GoByKindBlockSlotOrdinalAndInstance) {
  TFileChain list = {UnitAt(UnitKind::Map, 2, 0), UnitAt(UnitKind::Map, 2, 1, 1),
                     UnitAt(UnitKind::DataBlock, 2, 2), UnitAt(UnitKind::Map, 3, 0),
                     UnitAt(UnitKind::Map, 2, 3)};
  list[0].Ordinal = 1;
  list[1].Ordinal = 1;
  list[3].Ordinal = 1;
  list[4].Ordinal = 2;
  EXPECT_EQ(CountUnits(list, UnitKind::Map, 0), 3);
  EXPECT_EQ(CountUnits(list, UnitKind::Map, 1), 1);
  EXPECT_EQ(CountUnits(list, UnitKind::MapTable, 0), 0);
  EXPECT_EQ(CountUnitsInBlock(list, UnitKind::Map, 2, 0), 2);
  EXPECT_EQ(CountUnitsInBlock(list, UnitKind::Map, 2, 1), 1);
  EXPECT_EQ(CountUnitsInBlock(list, UnitKind::DataBlock, 2, 0), 1);
  EXPECT_EQ(CountUnitsInBlock(list, UnitKind::Map, 4, 0), 0);

  std::uint16_t index = 99;
  EXPECT_TRUE(FindUnitAt(list, 2, 2, index));
  EXPECT_EQ(index, 2);  // of any kind
  EXPECT_FALSE(FindUnitAt(list, 2, 9, index));
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(FindListedUnit(list, 2, 1, 1, UnitKind::Map, index));
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(FindListedUnit(list, 2, 2, 0, UnitKind::Map, index));
  EXPECT_EQ(index, 4);
  EXPECT_FALSE(FindListedUnit(list, 2, 1, 0, UnitKind::DataBlock, index));
  EXPECT_FALSE(FindListedUnit(list, 3, 2, 0, UnitKind::Map, index));

  // The first of two units at one place is found.
  list.push_back(UnitAt(UnitKind::MapTable, 2, 0));
  EXPECT_TRUE(FindUnitAt(list, 2, 0, index));
  EXPECT_EQ(index, 0);
}

TEST(CountAndFind, FullListOfSixteenBitLength) {
  TFileChain list(kMaxChainUnits, UnitAt(UnitKind::Map, 5, 0));
  list.back().Slot = 1;
  EXPECT_EQ(CountUnits(list, UnitKind::Map, 0), 65535);
  EXPECT_EQ(CountUnitsInBlock(list, UnitKind::Map, 5, 0), 65535);
  std::uint16_t index = 0;
  ASSERT_TRUE(FindUnitAt(list, 5, 1, index));
  EXPECT_EQ(index, 65534);
  NumberMaps(list);
  EXPECT_EQ(list.back().Ordinal, 65535);
  ASSERT_TRUE(FindListedUnit(list, 5, 65535, 0, UnitKind::Map, index));
  EXPECT_EQ(index, 65534);
  EXPECT_FALSE(FindUnitAt(list, 6, 0, index));

  TFileChain blocks(kMaxChainUnits, UnitAt(UnitKind::DataBlock, 5, 0, 2));
  NumberDataBlocks(blocks, 3);
  EXPECT_EQ(blocks.back().Ordinal, 65535);

  TFileChain tables(kMaxChainUnits, UnitAt(UnitKind::MapTable, 5, 0, 0, 9));
  tables.back().Stamp = 1;
  TFDIUnit taken;
  ASSERT_TRUE(TakeOldestMapTable(tables, taken));
  EXPECT_EQ(taken.Stamp, 1);
  EXPECT_EQ(tables.size(), 65534u);
}

TEST(CountAndFind, ListedUnitsFindWhatAWalkFinds) {
  std::mt19937 random(99);
  for (int round = 0; round < 300; ++round) {
    TFileChain list;
    const std::size_t length = random() % 60;
    for (std::size_t k = 0; k < length; ++k) {
      TFDIUnit unit =
          UnitAt(random() % 2 == 0 ? UnitKind::Map : UnitKind::DataBlock,
                 static_cast<std::uint16_t>(random() % 3), static_cast<std::uint16_t>(k),
                 static_cast<std::uint16_t>(random() % 2));
      unit.Ordinal = static_cast<std::uint16_t>(random() % 4);
      list.push_back(unit);
    }
    const auto instance = static_cast<std::uint16_t>(random() % 2);
    const ListedUnits maps(list, UnitKind::Map, instance);
    for (std::uint16_t block = 0; block < 4; ++block) {
      for (std::uint16_t ordinal = 0; ordinal < 5; ++ordinal) {
        std::uint16_t expected = 0xFFFF;
        std::uint16_t found = 0xFFFF;
        ASSERT_EQ(maps.Find(block, ordinal, found),
                  FindListedUnit(list, block, ordinal, instance, UnitKind::Map, expected));
        ASSERT_EQ(found, expected) << "round " << round;
      }
    }
  }
}

// ---- Numbering ----

TEST(NumberMaps, CountRestartsAtEveryChangeOfBlock) {
  TFileChain list = {UnitAt(UnitKind::Map, 5, 0), UnitAt(UnitKind::Map, 5, 1),
                     UnitAt(UnitKind::Map, 7, 0), UnitAt(UnitKind::Map, 5, 2)};
  NumberMaps(list);
  EXPECT_EQ(Ordinals(list), (std::vector<std::uint16_t>{1, 2, 1, 1}));
}

TEST(NumberMaps, NumbersEveryInstanceAndLeavesOtherKinds) {
  TFileChain list = {UnitAt(UnitKind::Map, 0, 0, 3), UnitAt(UnitKind::DataBlock, 1, 0),
                     UnitAt(UnitKind::Map, 0, 1), UnitAt(UnitKind::MapTable, 1, 1),
                     UnitAt(UnitKind::Map, 0, 2)};
  list[1].Ordinal = 40;
  list[3].Ordinal = 41;
  NumberMaps(list);
  // Other kinds in between neither restart the count nor get a number.
  EXPECT_EQ(Ordinals(list), (std::vector<std::uint16_t>{1, 40, 2, 41, 3}));
  TFileChain empty;
  NumberMaps(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(NumberDataBlocks, NumbersPerInstanceWithinEachBlock) {
  TFileChain list = {UnitAt(UnitKind::DataBlock, 4, 0, 0), UnitAt(UnitKind::DataBlock, 4, 1, 1),
                     UnitAt(UnitKind::DataBlock, 4, 2, 0)};
  NumberDataBlocks(list, 2);
  EXPECT_EQ(Ordinals(list), (std::vector<std::uint16_t>{1, 1, 2}));
}

TEST(NumberDataBlocks, InstancesFromTheCountOnAreLeftAlone) {
  TFileChain list = {UnitAt(UnitKind::DataBlock, 4, 0, 0), UnitAt(UnitKind::DataBlock, 4, 1, 2),
                     UnitAt(UnitKind::DataBlock, 4, 2, 1), UnitAt(UnitKind::Map, 4, 3)};
  for (TFDIUnit& unit : list) unit.Ordinal = 9;
  NumberDataBlocks(list, 2);
  EXPECT_EQ(Ordinals(list), (std::vector<std::uint16_t>{1, 9, 1, 9}));
  NumberDataBlocks(list, 0);
  EXPECT_EQ(Ordinals(list), (std::vector<std::uint16_t>{1, 9, 1, 9}));

  // The largest count: instance 0xFFFE is numbered, 0xFFFF lies beyond it.
  TFileChain high = {UnitAt(UnitKind::DataBlock, 4, 0, 0xFFFE),
                     UnitAt(UnitKind::DataBlock, 4, 1, 0xFFFF),
                     UnitAt(UnitKind::DataBlock, 4, 2, 0xFFFE)};
  NumberDataBlocks(high, 0xFFFF);
  EXPECT_EQ(Ordinals(high), (std::vector<std::uint16_t>{1, 0, 2}));
}

// One walk per instance, as the numbering rule is worded.
void NumberDataBlocksPerInstance(TFileChain& list, std::uint16_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint16_t next = 1;
    std::uint16_t previousBlock = 0;
    for (TFDIUnit& unit : list) {
      if (unit.Kind != UnitKind::DataBlock) continue;
      if (unit.Block != previousBlock) {
        previousBlock = unit.Block;
        next = 1;
      }
      if (unit.Instance == i) unit.Ordinal = next++;
    }
  }
}

TEST(NumberDataBlocks, AgreesWithOneWalkPerInstance) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 500; ++round) {
    TFileChain list;
    const int length = static_cast<int>(random() % 40);
    for (int k = 0; k < length; ++k) {
      const UnitKind kind = random() % 4 == 0 ? UnitKind::Map : UnitKind::DataBlock;
      TFDIUnit unit =
          UnitAt(kind, static_cast<std::uint16_t>(random() % 4), static_cast<std::uint16_t>(k),
                 static_cast<std::uint16_t>(random() % 5));
      unit.Ordinal = static_cast<std::uint16_t>(random() % 3);
      list.push_back(unit);
    }
    const auto n = static_cast<std::uint16_t>(random() % 6);
    TFileChain expected = list;
    NumberDataBlocksPerInstance(expected, n);
    NumberDataBlocks(list, n);
    ASSERT_EQ(list, expected) << "round " << round;
  }
}

// ---- Taking map tables ----

TEST(TakeOldestMapTable, YieldsEveryTableOnceOldestFirst) {
  TFileChain list = {
      UnitAt(UnitKind::MapTable, 1, 0, 0, 5),  UnitAt(UnitKind::Map, 1, 1, 0, -9),
      UnitAt(UnitKind::MapTable, 1, 2, 1, 3),  UnitAt(UnitKind::MapTable, 1, 3, 0, 5),
      UnitAt(UnitKind::MapTable, 1, 4, 0, -2), UnitAt(UnitKind::MapTable, 1, 5, 0, 0x7FFFFFFF)};
  std::vector<std::string> order;
  TFDIUnit table;
  while (TakeOldestMapTable(list, table)) order.push_back(Places({table})[0]);
  // Equal stamps: the earlier first; any instance; 0x7FFFFFFF never.
  EXPECT_EQ(order, (std::vector<std::string>{"1_4", "1_2", "1_0", "1_3"}));
  EXPECT_EQ(Places(list), (std::vector<std::string>{"1_1", "1_5"}));
}

TEST(TakeOldestMapTable, NoMapTableMeansFalse) {
  TFileChain list = {UnitAt(UnitKind::Map, 1, 1)};
  TFDIUnit table = UnitAt(UnitKind::Other, 9, 9);
  EXPECT_FALSE(TakeOldestMapTable(list, table));
  EXPECT_EQ(table, UnitAt(UnitKind::Other, 9, 9));
  EXPECT_EQ(list.size(), 1u);
}

// ---- The one builder under the rules of files and of SEEM records ----

TFileChain BuildMapList(FdiContext& ctx, TFileChain& list, const TFDIUnit& table) {
  return fdiold::BuildMapList(ctx.Image, ctx.log(), list, table, ListRules::File);
}
TFileChain BuildSeemMapList(FdiContext& ctx, TFileChain& list, const TFDIUnit& table) {
  return fdiold::BuildMapList(ctx.Image, ctx.log(), list, table, ListRules::Seem);
}
TFileChain BuildDataList(FdiContext& ctx, TFileChain& list, const TFDIUnit& map,
                         std::uint16_t instance, std::uint16_t instanceCount) {
  return fdiold::BuildDataList(ctx.Image, ctx.log(), list, map, instance, instanceCount,
                               ListRules::File);
}
TFileChain BuildSeemDataList(FdiContext& ctx, TFileChain& list, const TFDIUnit& map,
                             std::uint16_t instance, std::uint16_t instanceCount) {
  return fdiold::BuildDataList(ctx.Image, ctx.log(), list, map, instance, instanceCount,
                               ListRules::Seem);
}

std::uint16_t Count(const TFileChain& listed) {
  return static_cast<std::uint16_t>(listed.size());
}

class BuilderTest : public ::testing::Test {
 protected:
  BuilderTest() {
    program.options.Verbose = true;
    ctx.Log = &log;
  }
  // Puts the table (map table or map) into the image at block 0, slot 0.
  TFDIUnit PlaceTable(std::uint8_t type, const std::vector<EntryFields>& entries,
                      std::int32_t stamp) {
    ChainBuilder units(1);
    TFDIUnit table = units.Add(0, type, testing::TableData(entries));
    table.Stamp = stamp;
    ctx.Image = units.Image();
    return table;
  }

  app::ProgramState program;
  testing::RecordingReporter reporter;
  FdiContext ctx{program, reporter};
  RecordingLog log;
};

// What one builder did.
struct Outcome {
  std::uint16_t added;
  std::vector<std::string> listed;     // the list the build returned
  std::vector<std::string> remaining;  // the unit list afterwards

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "added " << o.added << ", listed";
  for (const auto& p : o.listed) *os << " " << p;
  *os << ", remaining";
  for (const auto& p : o.remaining) *os << " " << p;
}

struct MapListCase {
  const char* label;
  std::vector<TFDIUnit> list;
  std::vector<EntryFields> table;
  std::int32_t tableStamp;
  Outcome file;  // BuildMapList
  Outcome seem;  // BuildSeemMapList
};

TFDIUnit Map(std::uint16_t block, std::uint16_t slot, std::int32_t stamp = 5,
             std::uint16_t instance = 0) {
  return UnitAt(UnitKind::Map, block, slot, instance, stamp);
}

TEST_F(BuilderTest, MapListBuildersSideBySide) {
  const MapListCase cases[] = {
      {"table without entries", {Map(2, 0, 1)}, {}, 5, {0, {}, {"2_0"}}, {0, {}, {"2_0"}}},
      {"entries in table order",
       {Map(2, 0), Map(3, 0)},
       {{3, 1}, {2, 1}},
       5,
       {2, {"3_0", "2_0"}, {"2_0", "3_0"}},
       {2, {"3_0", "2_0"}, {"2_0", "3_0"}}},
      {"more entries than maps of instance 0: nothing deleted",
       {Map(2, 0, 1), Map(2, 1, 1), Map(2, 2, 1, 1)},
       {{2, 1, 2, 0}, {2, 2}, {2, 3}},
       5,
       {0, {}, {"2_0", "2_1", "2_2"}},
       {0, {}, {"2_0", "2_1", "2_2"}}},
      {"entry names no map: skipped by the file variant, ends the SEEM variant",
       {Map(2, 0), Map(3, 0)},
       {{7, 1}, {2, 1}},
       5,
       {1, {"2_0"}, {"2_0", "3_0"}},
       {0, {}, {"2_0", "3_0"}}},
      {"older stale map, block holding no more maps than listed there",
       {Map(2, 0, 1)},
       {{2, 1, 2, 0}},
       5,
       {0, {}, {}},
       {1, {"2_0"}, {"2_0"}}},
      {"older stale map, its block holding more maps",
       {Map(2, 0, 1), Map(2, 1)},
       {{2, 1, 2, 0}},
       5,
       {1, {"2_1"}, {"2_1"}},
       {1, {"2_1"}, {"2_1"}}},
      {"same stamp, block holding more maps than listed there",
       {Map(2, 0), Map(2, 1)},
       {{2, 1, 2, 0}},
       5,
       {1, {"2_1"}, {"2_1"}},
       {1, {"2_1"}, {"2_1"}}},
      {"same stamp, block holding as many maps as listed there",
       {Map(2, 0), Map(2, 1)},
       {{2, 1, 2, 0}, {2, 2}},
       5,
       {2, {"2_0", "2_1"}, {"2_0", "2_1"}},
       {2, {"2_0", "2_1"}, {"2_0", "2_1"}}},
      {"newer stale map stays in the file variant only",
       {Map(2, 0, 9), Map(2, 1)},
       {{2, 1, 2, 0}},
       5,
       {1, {"2_0"}, {"2_0", "2_1"}},
       {1, {"2_1"}, {"2_1"}}},
      {"c is counted on the list as earlier entries left it",
       {Map(2, 0), Map(2, 1), Map(2, 2)},
       {{2, 1, 2, 0}, {2, 2, 2, 1}},
       5,
       {2, {"2_1", "2_2"}, {"2_1", "2_2"}},
       {2, {"2_1", "2_2"}, {"2_1", "2_2"}}},
      {"stale map deleted for an earlier entry, named by a later one",
       {Map(2, 0), Map(2, 1), Map(2, 2)},
       {{2, 1, 2, 0}, {2, 1}},
       5,
       {2, {"2_1", "2_1"}, {"2_1", "2_2"}},
       {0, {}, {"2_1", "2_2"}}},
      {"map named twice is listed twice",
       {Map(2, 0), Map(3, 0)},
       {{2, 1}, {2, 1}},
       5,
       {2, {"2_0", "2_0"}, {"2_0", "3_0"}},
       {2, {"2_0", "2_0"}, {"2_0", "3_0"}}},
      {"stale markers that name no map of the list",
       {Map(kNone, 0, 1), UnitAt(UnitKind::DataBlock, 2, 0, 0, 1), Map(2, 1, 1), Map(2, 2, 1)},
       {{2, 1, kNone, 0}, {2, 2, 2, 0}, {2, 1, 4, 4}},
       5,
       {3, {"2_1", "2_2", "2_1"}, {"65535_0", "2_0", "2_1", "2_2"}},
       {3, {"2_1", "2_2", "2_1"}, {"65535_0", "2_0", "2_1", "2_2"}}},
      {"maps of other instances are numbered, never listed; older ones still go",
       {Map(2, 0, 1, 1), Map(2, 1), Map(2, 2, 5, 1)},
       {{2, 2, 2, 0}},
       5,
       {0, {}, {"2_1", "2_2"}},
       {1, {"2_1"}, {"2_0", "2_1", "2_2"}}},
  };
  for (const MapListCase& c : cases) {
    SCOPED_TRACE(c.label);
    const TFDIUnit table = PlaceTable(testing::kTypeMapTable, c.table, c.tableStamp);
    for (const bool seem : {false, true}) {
      SCOPED_TRACE(seem ? "BuildSeemMapList" : "BuildMapList");
      TFileChain list = c.list;
      const TFileChain listed =
          seem ? BuildSeemMapList(ctx, list, table) : BuildMapList(ctx, list, table);
      EXPECT_EQ((Outcome{Count(listed), Places(listed), Places(list)}), seem ? c.seem : c.file);
    }
  }
}

struct DataListCase {
  const char* label;
  std::vector<TFDIUnit> list;
  bool numbered;  // ordinals given before the build, as a record's preparation does
  std::vector<EntryFields> map;
  std::int32_t mapStamp;
  std::uint16_t instance;
  std::uint16_t instanceCount;
  Outcome file;  // BuildDataList
  Outcome seem;  // BuildSeemDataList
};

TFDIUnit Block(std::uint16_t block, std::uint16_t slot, std::uint16_t instance = 0,
               std::int32_t stamp = 5) {
  return UnitAt(UnitKind::DataBlock, block, slot, instance, stamp);
}

TEST_F(BuilderTest, DataListBuildersSideBySide) {
  const DataListCase cases[] = {
      {"blocks not numbered yet: only the file variant numbers before removal",
       {Block(4, 0), Block(4, 1)},
       false,
       {{4, 1}, {4, 2}},
       5,
       0,
       1,
       {2, {"4_0", "4_1"}, {"4_0", "4_1"}},
       {0, {}, {"4_0", "4_1"}}},
      {"more entries than blocks of the instance",
       {Block(4, 0, 0, 1), Block(4, 1, 1)},
       true,
       {{4, 1, 4, 0}, {4, 2}},
       5,
       0,
       2,
       {0, {}, {"4_0", "4_1"}},
       {0, {}, {"4_0", "4_1"}}},
      {"entry names no block: skipped by the file variant, ends the SEEM variant",
       {Block(4, 0), Block(5, 0)},
       true,
       {{9, 1}, {4, 1}},
       5,
       0,
       1,
       {1, {"4_0"}, {"4_0", "5_0"}},
       {0, {}, {"4_0", "5_0"}}},
      {"older stale block, block holding no more blocks than listed there",
       {Block(4, 0, 0, 1)},
       true,
       {{4, 1, 4, 0}},
       5,
       0,
       1,
       {0, {}, {}},
       {1, {"4_0"}, {"4_0"}}},
      {"same stamp and instance, block holding more blocks than listed there",
       {Block(4, 0), Block(4, 1)},
       true,
       {{4, 1, 4, 0}},
       5,
       0,
       1,
       {1, {"4_1"}, {"4_1"}},
       {1, {"4_1"}, {"4_1"}}},
      {"same stamp, stale block of another instance: the SEEM variant alone deletes",
       {Block(4, 0, 0), Block(4, 1, 1), Block(4, 2, 1)},
       true,
       {{4, 1, 4, 0}},
       5,
       1,
       2,
       {1, {"4_1"}, {"4_0", "4_1", "4_2"}},
       {1, {"4_1"}, {"4_1", "4_2"}}},
      {"newer stale block stays in the file variant only",
       {Block(4, 0, 0, 9), Block(4, 1)},
       true,
       {{4, 1, 4, 0}},
       5,
       0,
       1,
       {1, {"4_0"}, {"4_0", "4_1"}},
       {1, {"4_1"}, {"4_1"}}},
      {"blocks listed for the map's instance only",
       {Block(4, 0, 0), Block(4, 1, 1), Block(6, 0, 1)},
       true,
       {{4, 1}, {6, 1}},
       5,
       1,
       2,
       {2, {"4_1", "6_0"}, {"4_0", "4_1", "6_0"}},
       {2, {"4_1", "6_0"}, {"4_0", "4_1", "6_0"}}},
  };
  for (const DataListCase& c : cases) {
    SCOPED_TRACE(c.label);
    const TFDIUnit map = PlaceTable(testing::kTypeMap, c.map, c.mapStamp);
    for (const bool seem : {false, true}) {
      SCOPED_TRACE(seem ? "BuildSeemDataList" : "BuildDataList");
      TFileChain list = c.list;
      if (c.numbered) NumberDataBlocks(list, c.instanceCount);
      const TFileChain listed = seem
                                    ? BuildSeemDataList(ctx, list, map, c.instance, c.instanceCount)
                                    : BuildDataList(ctx, list, map, c.instance, c.instanceCount);
      EXPECT_EQ((Outcome{Count(listed), Places(listed), Places(list)}), seem ? c.seem : c.file);
    }
  }
}

TEST_F(BuilderTest, DataListBuildersRenumberTheBlocksThatRemain) {
  const TFDIUnit map = PlaceTable(testing::kTypeMap, {{4, 1, 4, 0}, {4, 2}}, 5);
  for (const bool seem : {false, true}) {
    TFileChain list = {Block(4, 0), Block(4, 1), Block(4, 2), Block(4, 3)};
    NumberDataBlocks(list, 1);
    const TFileChain listed =
        seem ? BuildSeemDataList(ctx, list, map, 0, 1) : BuildDataList(ctx, list, map, 0, 1);
    EXPECT_EQ(Places(listed), (std::vector<std::string>{"4_1", "4_2"}));
    EXPECT_EQ(Ordinals(list), (std::vector<std::uint16_t>{1, 2, 3}));
  }
}

TEST_F(BuilderTest, ListsHoldCopiesAsTheyWereWhenAdded) {
  const TFDIUnit table = PlaceTable(testing::kTypeMapTable, {{2, 1}}, 5);
  TFileChain list = {Map(2, 0)};
  const TFileChain listed = BuildMapList(ctx, list, table);
  list.clear();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].Ordinal, 1);
  EXPECT_EQ(listed[0].Stamp, 5);
}

TEST_F(BuilderTest, LogLinesName) {
  const TFDIUnit table = PlaceTable(testing::kTypeMapTable, {{2, 1, 2, 0}, {7, 1}}, 5);
  TFileChain list = {Map(2, 0, 1), Map(2, 12), Map(3, 0)};
  BuildMapList(ctx, list, table);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"\r\nCreating map list for 0_0",
                                                 "Removing map 2_0", "Adding map 2_12"}));

  log.lines.clear();
  const TFDIUnit map = PlaceTable(testing::kTypeMap, {{4, 1, 4, 0}, {4, 1}}, 5);
  list = {Block(4, 0, 0, 1), Block(4, 3), Block(5, 0)};
  NumberDataBlocks(list, 1);
  BuildSeemDataList(ctx, list, map, 0, 1);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"\r\nCreating data list for 0_0",
                                                 "Adding block 4_0", "Adding block 4_0"}));

  log.lines.clear();
  list = {Block(4, 0, 0, 1), Block(4, 3), Block(5, 0)};
  BuildDataList(ctx, list, map, 0, 1);
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"\r\nCreating data list for 0_0", "Removing block 4_0",
                                      "Adding block 4_3", "Adding block 4_3"}));
}

TEST_F(BuilderTest, NothingIsLoggedWithoutVerbose) {
  program.options.Verbose = false;
  const TFDIUnit table = PlaceTable(testing::kTypeMapTable, {{2, 1, 2, 0}}, 5);
  TFileChain list = {Map(2, 0, 1), Map(2, 1)};
  EXPECT_EQ(BuildSeemMapList(ctx, list, table).size(), 1u);
  EXPECT_TRUE(log.lines.empty());
}

// ---- The builders against their literal form ----

void PrintUnits(const TFileChain& list, std::ostream* os) {
  for (const TFDIUnit& u : list) {
    *os << " [" << static_cast<int>(u.Kind) << " " << u.Block << "_" << u.Slot << " i" << u.Instance
        << " o" << u.Ordinal << " s" << u.Stamp << "]";
  }
}

// The shape of random builds: how long lists and tables get, and over how
// many blocks their units, names and stale markers spread.
struct BuildShape {
  const char* what;
  std::size_t longestList;
  std::size_t fewestEntries;
  std::size_t mostEntries;
  bool tablesToo;  // map tables and headers among the units
  std::uint32_t unitBlocks;
  std::uint32_t namedBlocks;
  std::uint32_t staleBlocks;
};

// Random lists where places repeat, blocks interleave and kinds and instances
// mix, with tables whose entries name units that exist, that do not, and that
// a stale marker removes first.
class RandomBuilds : public BuilderTest {
 protected:
  TFDIUnit RandomUnit(const BuildShape& shape) {
    static constexpr UnitKind kKinds[] = {UnitKind::Map, UnitKind::DataBlock, UnitKind::MapTable,
                                          UnitKind::Header};
    TFDIUnit unit = UnitAt(kKinds[random() % (shape.tablesToo ? 4 : 2)],
                           Small(shape.unitBlocks, 30), Below(4), Below(2), 1 + Below(2));
    unit.Ordinal = Below(4);
    return unit;
  }

  std::vector<EntryFields> RandomEntries(const BuildShape& shape, std::size_t count) {
    std::vector<EntryFields> entries;
    for (std::size_t k = 0; k < count; ++k) {
      EntryFields entry{Below(shape.namedBlocks), Below(4)};
      if (random() % 3 != 0) {
        entry.staleBlock = Small(shape.staleBlocks, 8);
        entry.staleSlot = Below(4);
      }
      entries.push_back(entry);
    }
    return entries;
  }

  std::uint16_t Below(std::uint32_t n) { return static_cast<std::uint16_t>(random() % n); }
  // Below n, or now and then 0xFFFF.
  std::uint16_t Small(std::uint32_t n, std::uint32_t oneIn) {
    return random() % oneIn == 0 ? kNone : Below(n);
  }

  // What a build did: its result, its list, the list it filled and its log.
  struct Run {
    std::uint16_t added;
    TFileChain list;
    TFileChain listed;
    std::vector<std::string> log;
    friend bool operator==(const Run&, const Run&) = default;
    friend void PrintTo(const Run& run, std::ostream* os) {
      *os << "added " << run.added << "; list";
      PrintUnits(run.list, os);
      *os << "; listed";
      PrintUnits(run.listed, os);
      for (const std::string& line : run.log) *os << "; " << line;
    }
  };

  template <typename Build>
  Run RunBuild(TFileChain list, Build build) {
    log.lines.clear();
    const TFileChain listed = build(list);
    return {Count(listed), list, listed, log.lines};
  }

  std::mt19937 random{20251217};
};

TEST_F(RandomBuilds, AgreeWithTheLiteralBuilders) {
  // Short tables are looked up unit by unit; long ones through units
  // gathered by key, where removals must be followed in the counts.
  const BuildShape shapes[] = {
      {"short tables", 40, 0, 8, true, 3, 3, 3},
      {"long tables", 90, 9, 24, false, 2, 8, 2},
      {"long tables, spread blocks", 90, 9, 30, true, 4, 4, 4},
      {"long tables naming about as many as their blocks hold", 44, 9, 12, false, 2, 2, 2},
  };
  for (const BuildShape& shape : shapes) {
    for (int round = 0; round < 1500; ++round) {
      SCOPED_TRACE(::testing::Message() << shape.what << ", round " << round);
      TFileChain list;
      const std::size_t length = random() % shape.longestList;
      for (std::size_t k = 0; k < length; ++k) list.push_back(RandomUnit(shape));
      const std::uint16_t instance = Below(2);
      const std::uint16_t instanceCount = Below(3);
      if (random() % 2 == 0) NumberDataBlocks(list, instanceCount);
      if (random() % 2 == 0) NumberMaps(list);
      const std::int32_t stamp = 1 + Below(2);
      const std::vector<EntryFields> entries = RandomEntries(
          shape, shape.fewestEntries + random() % (shape.mostEntries - shape.fewestEntries + 1));

      const TFDIUnit table = PlaceTable(testing::kTypeMapTable, entries, stamp);
      EXPECT_EQ(
          RunBuild(list, [&](TFileChain& l) { return BuildMapList(ctx, l, table); }),
          RunBuild(list, [&](TFileChain& l) { return literal::BuildMapList(ctx, l, table); }));
      EXPECT_EQ(
          RunBuild(list, [&](TFileChain& l) { return BuildSeemMapList(ctx, l, table); }),
          RunBuild(list, [&](TFileChain& l) { return literal::BuildSeemMapList(ctx, l, table); }));

      const TFDIUnit map = PlaceTable(testing::kTypeMap, entries, stamp);
      EXPECT_EQ(RunBuild(list,
                         [&](TFileChain& l) {
                           return BuildDataList(ctx, l, map, instance, instanceCount);
                         }),
                RunBuild(list, [&](TFileChain& l) {
                  return literal::BuildDataList(ctx, l, map, instance, instanceCount);
                }));
      EXPECT_EQ(RunBuild(list,
                         [&](TFileChain& l) {
                           return BuildSeemDataList(ctx, l, map, instance, instanceCount);
                         }),
                RunBuild(list, [&](TFileChain& l) {
                  return literal::BuildSeemDataList(ctx, l, map, instance, instanceCount);
                }));
    }
  }
}

}  // namespace
}  // namespace veskar::fdiold
