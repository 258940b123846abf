#include "fdiold/lists.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "list_test_support.h"
#include "lists_reference.h"

namespace veskar::fdiold {
namespace {

using testing::Bytes;
using namespace list_tests;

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
