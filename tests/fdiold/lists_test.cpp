/*
 * Runs the file and SEEM variants of the map-list and data-list builders on the same small unit
 * lists and tables, comparing what each lists and what it leaves behind. Each case gives units,
 * table entries and a stamp; PlaceTable writes the entries as a table, each variant builds from
 * its own copy of the list, and the results are compared as block_slot places. Further tests check
 * renumbering after removal, that listed units keep the values they held when added, the exact log
 * lines, and silence when the verbose option is off.
 */
#include "fdiold/lists.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "list_test_support.h"

namespace veskar::fdiold {
namespace {

using testing::Bytes;
using namespace list_tests;

// ---- The one builder under the rules of files and of SEEM records ----

// What one builder did.
struct Outcome {
  // The count the build reports for its list, compared beside the places so that any disagreement
  // between them shows.
  std::uint16_t added;
  std::vector<std::string> listed;     // the list the build returned
  std::vector<std::string> remaining;  // the unit list afterwards

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Lets gtest print an Outcome in failure messages as its count and two place lists.
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "added " << o.added << ", listed";
  for (const auto& p : o.listed) *os << " " << p;
  *os << ", remaining";
  for (const auto& p : o.remaining) *os << " " << p;
}

// One map-table case and the outcome expected from each variant; entries name an entry block and
// ordinal, and two more fields, where given, place a stale marker.
struct MapListCase {
  const char* label;
  std::vector<TFDIUnit> list;
  std::vector<EntryFields> table;
  // Map gives stamp 5 by default, so a table stamp of 5 puts those maps under the same-stamp rule.
  std::int32_t tableStamp;
  Outcome file;  // BuildMapList
  Outcome seem;  // BuildSeemMapList
};

// Defaults give the stamp most tables carry and instance 0, the only instance a map list names.
TFDIUnit Map(std::uint16_t block, std::uint16_t slot, std::int32_t stamp = 5,
             std::uint16_t instance = 0) {
  return UnitAt(UnitKind::Map, block, slot, instance, stamp);
}

TEST_F(BuilderTest, MapListBuildersSideBySide) {
  // Example, "older stale map, block holding no more maps than listed there": the file variant
  // deletes 2_0 as older than stamp 5, after which ordinal 1 names nothing; the SEEM variant
  // numbers first, finds 2_0 as ordinal 1 and keeps it, since c=1 is not above r=1.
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
    // Each variant starts from a fresh copy of the case's list, so neither sees the other's
    // deletions.
    for (const bool seem : {false, true}) {
      SCOPED_TRACE(seem ? "BuildSeemMapList" : "BuildMapList");
      TFileChain list = c.list;
      const TFileChain listed =
          seem ? BuildSeemMapList(ctx, list, table) : BuildMapList(ctx, list, table);
      // The remaining places are read from list after the build, since the builders change it in
      // place.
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
  // The instance the blocks must carry to count and be listed; instanceCount is passed on to
  // NumberDataBlocks.
  std::uint16_t instance;
  std::uint16_t instanceCount;
  Outcome file;  // BuildDataList
  Outcome seem;  // BuildSeemDataList
};

// Defaults give instance 0 and the stamp most maps carry.
TFDIUnit Block(std::uint16_t block, std::uint16_t slot, std::uint16_t instance = 0,
               std::int32_t stamp = 5) {
  return UnitAt(UnitKind::DataBlock, block, slot, instance, stamp);
}

TEST_F(BuilderTest, DataListBuildersSideBySide) {
  // Example, "same stamp, stale block of another instance": for instance 1, c counts the two
  // instance-1 blocks in block 4 against r=1; the file variant keeps 4_0, whose instance is 0 and
  // whose stamp is not older, while the SEEM variant deletes it on c > r.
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
      // Without this numbering the SEEM variant finds no block for any entry.
      if (c.numbered) NumberDataBlocks(list, c.instanceCount);
      const TFileChain listed = seem
                                    ? BuildSeemDataList(ctx, list, map, c.instance, c.instanceCount)
                                    : BuildDataList(ctx, list, map, c.instance, c.instanceCount);
      EXPECT_EQ((Outcome{Count(listed), Places(listed), Places(list)}), seem ? c.seem : c.file);
    }
  }
}

TEST_F(BuilderTest, DataListBuildersRenumberTheBlocksThatRemain) {
  // Both variants see c=4 above r=2 and delete 4_0; renumbering leaves ordinals 1, 2, 3, so the
  // entries' ordinals 1 and 2 name 4_1 and 4_2.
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
  // Clearing list afterwards leaves listed holding its own ordinal 1 and stamp 5.
  const TFileChain listed = BuildMapList(ctx, list, table);
  list.clear();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].Ordinal, 1);
  EXPECT_EQ(listed[0].Stamp, 5);
}

TEST_F(BuilderTest, LogLinesName) {
  // The table PlaceTable gives is logged at 0_0. The older 2_0 is deleted, 2_12 then becomes
  // ordinal 1 of block 2, and entry {7, 1} names nothing and logs nothing.
  const TFDIUnit table = PlaceTable(testing::kTypeMapTable, {{2, 1, 2, 0}, {7, 1}}, 5);
  TFileChain list = {Map(2, 0, 1), Map(2, 12), Map(3, 0)};
  BuildMapList(ctx, list, table);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"\r\nCreating map list for 0_0",
                                                 "Removing map 2_0", "Adding map 2_12"}));

  log.lines.clear();
  const TFDIUnit map = PlaceTable(testing::kTypeMap, {{4, 1, 4, 0}, {4, 1}}, 5);
  list = {Block(4, 0, 0, 1), Block(4, 3), Block(5, 0)};
  NumberDataBlocks(list, 1);
  // The SEEM variant keeps the older 4_0, as c=2 is not above r=2, and lists it for both entries.
  BuildSeemDataList(ctx, list, map, 0, 1);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"\r\nCreating data list for 0_0",
                                                 "Adding block 4_0", "Adding block 4_0"}));

  log.lines.clear();
  list = {Block(4, 0, 0, 1), Block(4, 3), Block(5, 0)};
  // The file variant deletes the older 4_0 and renumbers, so 4_3 becomes ordinal 1 and is listed
  // twice.
  BuildDataList(ctx, list, map, 0, 1);
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"\r\nCreating data list for 0_0", "Removing block 4_0",
                                      "Adding block 4_3", "Adding block 4_3"}));
}

TEST_F(BuilderTest, NothingIsLoggedWithoutVerbose) {
  // The build still works silently: 2_0 holds ordinal 1 when the entry checks it, c=2 > r=1
  // deletes it, and renumbering makes 2_1 the map listed.
  program.options.Verbose = false;
  const TFDIUnit table = PlaceTable(testing::kTypeMapTable, {{2, 1, 2, 0}}, 5);
  TFileChain list = {Map(2, 0, 1), Map(2, 1)};
  EXPECT_EQ(BuildSeemMapList(ctx, list, table).size(), 1u);
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace veskar::fdiold
