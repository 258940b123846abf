/*
 * Checks unit counting, finding, ordinal numbering and the taking of map tables on TFileChain
 * lists. Small hand-built lists pin down each rule. Lists of the 65535-unit maximum check that
 * indices and ordinals reach the top of 16 bits. Lists drawn from fixed-seed generators check
 * ListedUnits and NumberDataBlocks against plain walks, so any failing round can be repeated.
 */
#include "fdiold/indexed_run.h"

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

// ---- Counting and finding ----

TEST(CountAndFind, GoByKindBlockSlotOrdinalAndInstance) {
  // Five units: maps at 2_0, 2_1 (instance 1), 3_0 and 2_3, and a data block at 2_2; the ordinals
  // below are set by hand rather than numbered.
  TFileChain list = {UnitAt(UnitKind::Map, 2, 0), UnitAt(UnitKind::Map, 2, 1, 1),
                     UnitAt(UnitKind::DataBlock, 2, 2), UnitAt(UnitKind::Map, 3, 0),
                     UnitAt(UnitKind::Map, 2, 3)};
  list[0].Ordinal = 1;
  list[1].Ordinal = 1;
  list[3].Ordinal = 1;
  list[4].Ordinal = 2;
  // Instance 0 maps are the units at 2_0, 3_0 and 2_3; the instance 1 map is counted apart.
  EXPECT_EQ(CountUnits(list, UnitKind::Map, 0), 3);
  EXPECT_EQ(CountUnits(list, UnitKind::Map, 1), 1);
  EXPECT_EQ(CountUnits(list, UnitKind::MapTable, 0), 0);
  EXPECT_EQ(CountUnitsInBlock(list, UnitKind::Map, 2, 0), 2);
  EXPECT_EQ(CountUnitsInBlock(list, UnitKind::Map, 2, 1), 1);
  EXPECT_EQ(CountUnitsInBlock(list, UnitKind::DataBlock, 2, 0), 1);
  EXPECT_EQ(CountUnitsInBlock(list, UnitKind::Map, 4, 0), 0);

  std::uint16_t index = 99;
  // FindUnitAt matches on place only, so it finds the data block.
  EXPECT_TRUE(FindUnitAt(list, 2, 2, index));
  EXPECT_EQ(index, 2);  // of any kind
  // A failed find leaves index unchanged.
  EXPECT_FALSE(FindUnitAt(list, 2, 9, index));
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(FindListedUnit(list, 2, 1, 1, UnitKind::Map, index));
  EXPECT_EQ(index, 1);
  // The ordinal, not the slot, selects the unit: 2_3 has ordinal 2 in block 2.
  EXPECT_TRUE(FindListedUnit(list, 2, 2, 0, UnitKind::Map, index));
  EXPECT_EQ(index, 4);
  EXPECT_FALSE(FindListedUnit(list, 2, 1, 0, UnitKind::DataBlock, index));
  // Block 3 has a map with ordinal 1 only, so ordinal 2 is not found there.
  EXPECT_FALSE(FindListedUnit(list, 3, 2, 0, UnitKind::Map, index));

  // The first of two units at one place is found.
  list.push_back(UnitAt(UnitKind::MapTable, 2, 0));
  // Index 0 and the appended map table share 2_0; the lower index wins.
  EXPECT_TRUE(FindUnitAt(list, 2, 0, index));
  EXPECT_EQ(index, 0);
}

TEST(CountAndFind, FullListOfSixteenBitLength) {
  TFileChain list(kMaxChainUnits, UnitAt(UnitKind::Map, 5, 0));
  // Only the last unit sits at 5_1, so finding it needs index 65534, the highest a full list has.
  list.back().Slot = 1;
  EXPECT_EQ(CountUnits(list, UnitKind::Map, 0), 65535);
  EXPECT_EQ(CountUnitsInBlock(list, UnitKind::Map, 5, 0), 65535);
  std::uint16_t index = 0;
  ASSERT_TRUE(FindUnitAt(list, 5, 1, index));
  EXPECT_EQ(index, 65534);
  // All 65535 maps are in block 5, so their ordinals run 1 to 65535 without restarting.
  NumberMaps(list);
  EXPECT_EQ(list.back().Ordinal, 65535);
  ASSERT_TRUE(FindListedUnit(list, 5, 65535, 0, UnitKind::Map, index));
  EXPECT_EQ(index, 65534);
  EXPECT_FALSE(FindUnitAt(list, 6, 0, index));

  TFileChain blocks(kMaxChainUnits, UnitAt(UnitKind::DataBlock, 5, 0, 2));
  NumberDataBlocks(blocks, 3);
  EXPECT_EQ(blocks.back().Ordinal, 65535);

  // Every table has stamp 9 except the last, which has stamp 1; it is taken and the list shrinks
  // by one.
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
    // ListedUnits indexes one kind and one instance once, then answers finds. Blocks 3 and ordinal
    // 4 never occur in the list, so absent answers are checked too.
    const ListedUnits maps(list, UnitKind::Map, instance);
    for (std::uint16_t block = 0; block < 4; ++block) {
      for (std::uint16_t ordinal = 0; ordinal < 5; ++ordinal) {
        // Both indices start at 0xFFFF so that a failed find must leave them equal as well.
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
  // The count restarts whenever the block changes, even when it returns to block 5, which was seen
  // before.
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
  // An empty list is left as it is.
  NumberMaps(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(NumberDataBlocks, NumbersPerInstanceWithinEachBlock) {
  TFileChain list = {UnitAt(UnitKind::DataBlock, 4, 0, 0), UnitAt(UnitKind::DataBlock, 4, 1, 1),
                     UnitAt(UnitKind::DataBlock, 4, 2, 0)};
  // Instances 0 and 1 count separately in block 4: instance 0 gets 1 and 2, instance 1 gets 1.
  NumberDataBlocks(list, 2);
  EXPECT_EQ(Ordinals(list), (std::vector<std::uint16_t>{1, 1, 2}));
}

TEST(NumberDataBlocks, InstancesFromTheCountOnAreLeftAlone) {
  TFileChain list = {UnitAt(UnitKind::DataBlock, 4, 0, 0), UnitAt(UnitKind::DataBlock, 4, 1, 2),
                     UnitAt(UnitKind::DataBlock, 4, 2, 1), UnitAt(UnitKind::Map, 4, 3)};
  for (TFDIUnit& unit : list) unit.Ordinal = 9;
  // Instance 2 is not below the count of 2, so it keeps 9, and the map is not a data block, so it
  // keeps 9 as well.
  NumberDataBlocks(list, 2);
  EXPECT_EQ(Ordinals(list), (std::vector<std::uint16_t>{1, 9, 1, 9}));
  // A count of 0 numbers nothing, so the ordinals set by the previous call stay.
  NumberDataBlocks(list, 0);
  EXPECT_EQ(Ordinals(list), (std::vector<std::uint16_t>{1, 9, 1, 9}));

  // The largest count: instance 0xFFFE is numbered, 0xFFFF lies beyond it.
  TFileChain high = {UnitAt(UnitKind::DataBlock, 4, 0, 0xFFFE),
                     UnitAt(UnitKind::DataBlock, 4, 1, 0xFFFF),
                     UnitAt(UnitKind::DataBlock, 4, 2, 0xFFFE)};
  // Instance 0xFFFF is not below the count, so it keeps its initial ordinal of 0, while both
  // 0xFFFE units are numbered 1 and 2.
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
      // Only data blocks of any instance move previousBlock, so a data block of another instance
      // in a new block still restarts this instance's count; units of other kinds change nothing.
      if (unit.Block != previousBlock) {
        previousBlock = unit.Block;
        next = 1;
      }
      if (unit.Instance == i) unit.Ordinal = next++;
    }
  }
}

TEST(NumberDataBlocks, AgreesWithOneWalkPerInstance) {
  // A fixed seed keeps the 500 rounds the same on every run.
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
    // The count of 0 to 5 against instances 0 to 4 means some rounds leave instances unnumbered,
    // and one map in four is mixed in.
    const auto n = static_cast<std::uint16_t>(random() % 6);
    TFileChain expected = list;
    NumberDataBlocksPerInstance(expected, n);
    NumberDataBlocks(list, n);
    // Whole lists are compared, so fields other than Ordinal must come out unchanged too.
    ASSERT_EQ(list, expected) << "round " << round;
  }
}

// ---- Taking map tables ----

TEST(TakeOldestMapTable, YieldsEveryTableOnceOldestFirst) {
  // Only map tables are candidates: the map at 1_1 with stamp -9 is ignored, and the instance does
  // not matter.
  TFileChain list = {
      UnitAt(UnitKind::MapTable, 1, 0, 0, 5),  UnitAt(UnitKind::Map, 1, 1, 0, -9),
      UnitAt(UnitKind::MapTable, 1, 2, 1, 3),  UnitAt(UnitKind::MapTable, 1, 3, 0, 5),
      UnitAt(UnitKind::MapTable, 1, 4, 0, -2), UnitAt(UnitKind::MapTable, 1, 5, 0, 0x7FFFFFFF)};
  std::vector<std::string> order;
  TFDIUnit table;
  while (TakeOldestMapTable(list, table)) order.push_back(Places({table})[0]);
  // Equal stamps: the earlier first; any instance; 0x7FFFFFFF never.
  EXPECT_EQ(order, (std::vector<std::string>{"1_4", "1_2", "1_0", "1_3"}));
  // The map and the table stamped 0x7FFFFFFF are all that remain.
  EXPECT_EQ(Places(list), (std::vector<std::string>{"1_1", "1_5"}));
}

TEST(TakeOldestMapTable, NoMapTableMeansFalse) {
  TFileChain list = {UnitAt(UnitKind::Map, 1, 1)};
  TFDIUnit table = UnitAt(UnitKind::Other, 9, 9);
  // Without a map table, both the output unit and the list are left untouched.
  EXPECT_FALSE(TakeOldestMapTable(list, table));
  EXPECT_EQ(table, UnitAt(UnitKind::Other, 9, 9));
  EXPECT_EQ(list.size(), 1u);
}

}  // namespace
}  // namespace veskar::fdiold
