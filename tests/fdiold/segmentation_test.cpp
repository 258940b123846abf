/*
 * Tests the functions that cut an object's unit chain into file runs and then prepare each run for
 * writing. Chains are written as short U descriptions. The fixture places them in a ChainBuilder
 * image and stores that image in the context, so that ctx.headers() reads the header records back.
 * Runs repeats the driver's cutting loop and prints each run as "first..last name". The case
 * tables also check how many units remain, because cutting can delete small opening headers from
 * the chain. The later tests feed small hand-made runs to the preparation steps and check stamps,
 * kept units, ordinals and instance counts.
 */
#include "fdiold/segmentation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base/program_state.h"
#include "chain_builder.h"
#include "fdiold/context.h"
#include "fdiold/lists.h"
#include "recording_reporter.h"

namespace veskar::fdiold {
namespace {

using testing::ChainBuilder;
using testing::CompleteHeader;
using testing::EmptyHeader;
using testing::FileHeaderFields;
using testing::PartialHeader;

// A chain is written as a list of unit descriptions, in chain order. Each one names
// the unit's kind, its logical block and, for headers, the file header.
struct U {
  char kind;  // 'h' header, 'd' data block, 's' single data, 'm' map, 't' map table
  // Unit kinds other than headers also default to block 1, so plain D() units share a block with
  // default headers.
  std::uint16_t block = 1;
  // Read only for 'h'; the builder writes these fields as the header record.
  FileHeaderFields header = {};
  // Used for data, map and map table units; headers and single data ignore it.
  std::uint16_t instance = 0;
};

// Shorthand for a header unit in `block`.
U H(const FileHeaderFields& fields, std::uint16_t block = 1) {
  return U{'h', block, fields};
}
// Shorthand for a data unit of the given block and instance.
U D(std::uint16_t block = 1, std::uint16_t instance = 0) {
  return U{'d', block, {}, instance};
}

class SegmentationTest : public ::testing::Test {
 protected:
  // Places the units in the image and returns them as a chain.
  TFileChain Chain(const std::vector<U>& fieldSets) {
    ChainBuilder units(8);
    TFileChain chain;
    for (const U& fields : fieldSets) {
      switch (fields.kind) {
        case 'h':
          chain.push_back(units.Header(fields.block, fields.header));
          break;
        case 'd':
          chain.push_back(units.Data(fields.block, fields.instance));
          break;
        case 's':
          chain.push_back(units.Single(fields.block));
          break;
        case 'm':
          // Maps and tables are placed with empty entry lists; the segmentation reads only their
          // kind and block.
          chain.push_back(units.Map(fields.block, {}, fields.instance));
          break;
        default:
          chain.push_back(units.MapTable(fields.block, {}, fields.instance));
          break;
      }
    }
    // Set after every unit is placed. Each call replaces ctx.Image, so headers are read from the
    // image of the most recent Chain call.
    ctx.Image = units.Image();
    return chain;
  }

  // Every run of the chain as "first..last name", cut as the driver cuts an
  // object: it stops once a run reaches the last index of the chain as it was
  // at the start.
  std::vector<std::string> Runs(TFileChain& chain) {
    std::vector<std::string> runs;
    // Taken once, before any call: NextFileRun may delete units, and the stop test compares
    // against the chain's length at the start.
    const std::size_t count = chain.size();
    std::uint16_t first = 0;
    for (;;) {
      std::uint16_t last = 0;
      TFileInfo info;
      // False means no header from `first` on; the remaining units form no run.
      if (!NextFileRun(ctx.headers(), chain, first, last, info)) break;
      runs.push_back(std::to_string(first) + ".." + std::to_string(last) + " " + info.Name);
      // The loop stops once a run reaches the starting length. For example, with three units at
      // the start, a run 0..2 gives 2+1 ≥ 3 and stops.
      if (last + 1u >= count) break;
      first = static_cast<std::uint16_t>(last + 1);
    }
    return runs;
  }

  app::ProgramState program;
  testing::RecordingReporter reporter;
  FdiContext ctx{program, reporter};
};

using Runs = std::vector<std::string>;

struct RunCase {
  const char* label;
  std::vector<U> chain;
  Runs runs;
  // Units left after every run was cut; fewer than given when opening headers were dropped.
  std::size_t unitsLeft;  // in the object's chain afterwards
};

// A and A2 share name and folder, so they are two versions of one file. Their stored sizes of 1000
// and 1200 both lie above the 640-byte small-file limit.
const FileHeaderFields A = CompleteHeader(u"A", 1000, 1);
const FileHeaderFields A2 = CompleteHeader(u"A", 1200, 2);
const FileHeaderFields B = CompleteHeader(u"B", 1000, 3);
// An empty header of B: a run ends just before it rather than walking its block.
const FileHeaderFields BEmpty = EmptyHeader(u"B");

TEST_F(SegmentationTest, NextFileRunCutsChainsIntoFiles) {
  // For example, {H(A,600), D, D}: the header opens a chain of 3 units at index 0, so it is
  // complete, small and deleted. The search finds no header after it, which gives no runs and
  // leaves 2 units.
  const RunCase cases[] = {
      {"a header alone", {H(A)}, {"0..0 A"}, 1},
      {"no header", {D(), D()}, {}, 2},
      {"small complete opening header is dropped", {H(CompleteHeader(u"A", 600)), D(), D()}, {}, 2},
      {"small complete opening headers are dropped one after the other",
       {H(CompleteHeader(u"A", 600)), H(CompleteHeader(u"B", 1)), D(), D()},
       {},
       2},
      {"641 bytes are not small", {H(CompleteHeader(u"A", 641)), D(), D()}, {"0..2 A"}, 3},
      {"640 bytes are", {H(CompleteHeader(u"A", 640)), D(), D(), H(B)}, {"0..2 B"}, 3},
      {"a small header with only one unit behind it stays",
       {H(CompleteHeader(u"A", 600)), D()},
       {"0..1 A"},
       2},
      {"a small header after other units stays",
       {D(), H(CompleteHeader(u"A", 600)), D(), D()},
       {"0..3 A"},
       4},
      {"a small partial header stays", {H(PartialHeader(u"A", 600, 300)), D(), D()}, {"0..2 A"}, 3},
      {"next file's header follows at once", {D(), H(A), H(B), D()}, {"0..1 A", "2..3 B"}, 4},
      {"data in another block than the header end the file at the header",
       {D(1), H(A, 1), D(2), H(B, 3)},
       {"0..1 A", "2..3 B"},
       4},
      {"data written behind the header into its block belong to it",
       {D(1), H(A, 1), D(1), H(B, 3)},
       {"0..2 A", "3..3 B"},
       4},
      {"the block walk may pass the next header and ends at the chain's end",
       {D(1), H(A, 1), D(1), H(B, 1), D(1)},
       {"0..4 A"},
       5},
      {"an empty next file ends the run just before it",
       {D(1), H(A, 1), D(1), H(BEmpty, 1)},
       {"0..2 A", "3..3 B"},
       4},
      {"an empty next file, blocks apart",
       {D(1), H(A, 2), D(3), H(BEmpty, 4)},
       {"0..2 A", "3..3 B"},
       4},
      {"versions of one file form one run", {D(), H(A), D(), H(A2)}, {"0..3 A"}, 4},
      {"the run ends at the file's last version",
       {D(1), H(A, 1), D(2), H(A2, 2), H(B, 3), D(3)},
       {"0..3 A", "4..5 B"},
       6},
      {"same name in another folder is another file",
       {D(1), H(CompleteHeader(u"A", 1000, 1, 3), 1), D(2), H(CompleteHeader(u"A", 1000, 1, 4), 3)},
       {"0..1 A", "2..3 A"},
       4},
      {"units after the last header of the last file",
       {H(A, 1), D(2), H(B, 2), D(4), D(5)},
       {"0..0 A", "1..4 B"},
       5},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.label);
    TFileChain chain = Chain(c.chain);
    EXPECT_EQ(Runs(chain), c.runs);
    // The unit count catches deletions that the run text alone would not show.
    EXPECT_EQ(chain.size(), c.unitsLeft);
  }
}

TEST_F(SegmentationTest, NextFileRunReportsTheFilesLastHeader) {
  TFileChain chain = Chain({D(), H(A), D(), H(A2)});
  std::uint16_t last = 0;
  TFileInfo info;
  // No other file follows index 1, so the run takes the rest of the chain and keeps the record of
  // the header it started from.
  ASSERT_TRUE(NextFileRun(ctx.headers(), chain, 0, last, info));
  // With no other file behind it the run keeps the first header's record.
  EXPECT_EQ(info.StoredSize, 1000);

  // M is H(A2) at index 3 and N is H(B) directly after it, so the run ends at M and reports M's
  // record: stored size 1200 in block 3.
  chain = Chain({D(1), H(A, 1), D(2), H(A2, 3), H(B, 4)});
  ASSERT_TRUE(NextFileRun(ctx.headers(), chain, 0, last, info));
  EXPECT_EQ(last, 3);
  EXPECT_EQ(info.StoredSize, 1200);
  EXPECT_EQ(info.HeaderBlock, 3);
}

TEST_F(SegmentationTest, NextFileRunWithoutHeaderLeavesItsOutputs) {
  TFileChain chain = Chain({H(A), D(), D()});
  std::uint16_t last = 77;
  TFileInfo info;
  info.Name = "untouched";
  // From index 1 only data follow, so no header is found and both outputs keep their earlier
  // values.
  EXPECT_FALSE(NextFileRun(ctx.headers(), chain, 1, last, info));
  EXPECT_EQ(last, 77);
  EXPECT_EQ(info.Name, "untouched");
  EXPECT_FALSE(NextFileRun(ctx.headers(), chain, 3, last, info));
  // A first at or past the chain's end finds no header either, even far beyond it.
  EXPECT_FALSE(NextFileRun(ctx.headers(), chain, 60000, last, info));
}

// Folder 7 renames files as it rewrites them.
const FileHeaderFields F7A = CompleteHeader(u"A", 1000, 1, 7);
// All three share folder 7 and stored size 1000, the two conditions under which a directly
// following header carries a run on.
const FileHeaderFields F7B = CompleteHeader(u"B", 1000, 2, 7);
const FileHeaderFields F7C = CompleteHeader(u"C", 1000, 3, 7);

TEST_F(SegmentationTest, NextFileRunContinuesUnderANewNameInFolder7) {
  // For example, in "headers to the chain's end", the backward scan finds C and then B as
  // other-file headers and stops at A, so M=1 and N=2. N follows M directly with an equal size, so
  // the walk goes on through B and C to the end and reports C's record for 0..3.
  const RunCase cases[] = {
      {"elsewhere a directly following header of another name ends the run",
       {D(), H(CompleteHeader(u"A", 1000, 1, 6)), H(CompleteHeader(u"B", 1000, 2, 6))},
       {"0..1 A", "2..2 B"},
       3},
      {"a different stored size ends the run",
       {D(), H(F7A), H(CompleteHeader(u"B", 999, 2, 7))},
       {"0..1 A", "2..2 B"},
       3},
      {"a unit between the headers ends the run",
       {D(1), H(F7A, 1), D(2), H(F7B, 3)},
       {"0..1 A", "2..3 B"},
       4},
      {"headers to the chain's end: the run takes the last name",
       {D(), H(F7A), H(F7B), H(F7C)},
       {"0..3 C"},
       4},
      {"an empty header ends the run before it",
       {D(), H(F7A), H(F7B), H(EmptyHeader(u"E", 0, 7))},
       {"0..2 B", "3..3 E"},
       4},
      {"another stored size ends the run before it",
       {D(), H(F7A), H(F7B), H(CompleteHeader(u"C", 2000, 3, 7))},
       {"0..2 B", "3..3 C"},
       4},
      {"a unit after the headers, another name further on: the run stops before the unit",
       {D(), H(F7A), H(F7B), D(), H(F7C)},
       {"0..2 B", "3..4 C"},
       5},
      {"a unit after the headers, only the same name further on: the run takes the rest",
       {D(), H(F7A), H(F7B), D(), H(CompleteHeader(u"B", 5, 9, 2))},
       {"0..4 B"},
       5},
      {"a unit after the headers, nothing further on",
       {D(), H(F7A), H(F7B), D(), D()},
       {"0..4 B"},
       5},
      {"a partial header of the new name, no other name behind it",
       {D(), H(F7A), H(PartialHeader(u"B", 3000, 1000, 2, 7)), D(), H(F7B)},
       {"0..4 B"},
       5},
      {"a partial header of the new name, another name further on",
       {D(1), H(F7A, 1), H(PartialHeader(u"B", 3000, 1000, 2, 7), 1), D(1), H(F7B, 1), D(3), D(2),
        H(F7C, 2)},
       {"0..5 B", "6..7 C"},
       8},
      {"a partial header of the new name, its name not seen again",
       {D(1), H(F7A, 1), H(PartialHeader(u"B", 3000, 1000, 2, 7), 1), D(2), H(F7C, 2)},
       {"0..2 B", "3..4 C"},
       5},
      // The block walk back from C may pass the partial header: it stops only
      // at the first new-name header, where the continuation began.
      {"a partial header in the next file's block, after more headers of the new name",
       {D(1), H(F7A, 1), H(F7B, 1), H(PartialHeader(u"B", 3000, 1000, 2, 7), 2), D(2), H(F7C, 2)},
       {"0..2 B", "3..5 B"},
       6},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.label);
    TFileChain chain = Chain(c.chain);
    EXPECT_EQ(Runs(chain), c.runs);
    EXPECT_EQ(chain.size(), c.unitsLeft);
  }
}

TEST_F(SegmentationTest, NextFileRunKeepsTheNewNamesRecordInFolder7) {
  // An empty header right at the continuation (nothing stored, as nothing was
  // stored of A): the run ends before it, under the record of that header.
  TFileChain chain =
      Chain({D(), H(PartialHeader(u"A", 500, 0, 1, 7)), H(EmptyHeader(u"E", 4, 7)), D()});
  std::uint16_t last = 0;
  TFileInfo info;
  // M is the partial A header at index 1 and N is E at index 2; both stored 0, so the run
  // continues. The first walk step meets E, which is empty, so the run ends at 1. It ends under
  // E's record, because the continuation takes N's record at its start.
  ASSERT_TRUE(NextFileRun(ctx.headers(), chain, 0, last, info));
  EXPECT_EQ(last, 1);
  EXPECT_EQ(info.Name, "E");
  EXPECT_EQ(info.Stamp, 4);
}

TEST_F(SegmentationTest, NextFileRunOnAFullChain) {
  TFileChain chain = Chain({D(), H(A)});
  const TFDIUnit data = chain[0];
  const TFDIUnit header = chain[1];
  // Every position becomes a copy of the data unit; one header is then put at the back or the
  // front.
  chain.assign(kMaxChainUnits, data);
  chain.back() = header;
  std::uint16_t last = 0;
  TFileInfo info;
  ASSERT_TRUE(NextFileRun(ctx.headers(), chain, 0, last, info));
  // The header is the chain's last unit, so the run is that single index, the highest a full chain
  // has.
  EXPECT_EQ(last, 65534);

  chain.assign(kMaxChainUnits, data);
  chain.front() = header;
  ASSERT_TRUE(NextFileRun(ctx.headers(), chain, 0, last, info));
  // With the header first and only data behind it, no other file follows and the run takes the
  // whole chain.
  EXPECT_EQ(last, 65534);

  StampRuns(ctx.headers(), chain);
  // The header takes its own stamp of 1. The trailing data, with no header after them, keep their
  // stamp of 0.
  EXPECT_EQ(chain.front().Stamp, 1);
  EXPECT_EQ(chain.back().Stamp, 0);
  DropRepeatedHeaders(ctx.headers(), chain);
  // A single complete header has no neighbour to be merged with, so nothing is removed.
  EXPECT_EQ(chain.size(), kMaxChainUnits);
}

// ---- Preparing a run ----

std::vector<std::string> Kinds(const TFileChain& run) {
  // One kind letter, then block and slot, e.g. "d2_0". Slot tells apart units of equal kind and
  // block, so the kept header shows.
  std::vector<std::string> out;
  for (const TFDIUnit& unit : run) {
    out.push_back(std::string(1, "hdsmto"[static_cast<int>(unit.Kind)]) +
                  std::to_string(unit.Block) + "_" + std::to_string(unit.Slot));
  }
  return out;
}

TEST_F(SegmentationTest, RunContentStatesCollectsTheHeadersStates) {
  // Each content state sets its own bit in a ContentStateSet.
  const auto bit = [](TContentState s) { return static_cast<ContentStateSet>(1u << s); };
  EXPECT_EQ(RunContentStates(ctx.headers(), Chain({D(), D()})), 0);
  // Two empty headers set one bit; data units add nothing.
  EXPECT_EQ(RunContentStates(ctx.headers(), Chain({D(), H(BEmpty), H(EmptyHeader(u"C"))})),
            bit(csEmpty));
  EXPECT_EQ(
      RunContentStates(ctx.headers(), Chain({H(A), D(), H(PartialHeader(u"A", 5, 0)), H(BEmpty)})),
      bit(csEmpty) | bit(csPartial) | bit(csComplete));
}

TEST_F(SegmentationTest, DropRepeatedHeadersKeepsTheLaterOfAdjacentCompleteHeaders) {
  struct Case {
    const char* label;
    std::vector<U> run;
    // Units are compared by identity, so the expected run is rebuilt from the very input units.
    std::vector<std::size_t> kept;  // indexes of the input's units, in result order
  };
  const FileHeaderFields X = CompleteHeader(u"X", 100, 1);
  const FileHeaderFields Y = CompleteHeader(u"Y", 100, 2);
  const FileHeaderFields Z = CompleteHeader(u"Z", 100, 3);
  const FileHeaderFields P = PartialHeader(u"P", 100, 50);
  // For example, in "three in one block", Y takes X's place and then Z takes Y's, leaving D and Z.
  // In "the block of the survivor counts", Y in block 5 is compared with Z in block 6, so Z stays.
  const Case cases[] = {
      {"same block", {H(X, 5), H(Y, 5), D()}, {1, 2}},
      {"different blocks", {H(X, 5), H(Y, 6), D()}, {0, 1, 2}},
      {"three in one block", {D(), H(X, 5), H(Y, 5), H(Z, 5)}, {0, 3}},
      {"data between", {H(X, 5), D(5), H(Y, 5)}, {0, 1, 2}},
      {"partial and empty headers go", {H(P), D(), H(BEmpty), H(X), H(P)}, {1, 3}},
      {"a dropped header separates its neighbours", {H(X, 5), H(P, 5), H(Y, 5)}, {0, 2}},
      {"the block of the survivor counts", {H(X, 5), H(Y, 5), H(Z, 6)}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const TFileChain input = Chain(c.run);
    TFileChain run = input;
    DropRepeatedHeaders(ctx.headers(), run);
    TFileChain expected;
    // Copies of the input's own units, so Kinds shows which header survived, by its slot.
    for (std::size_t k : c.kept) expected.push_back(input[k]);
    EXPECT_EQ(Kinds(run), Kinds(expected));
  }
}

TEST_F(SegmentationTest, StampRunsGivesUnitsTheStampOfTheNextHeader) {
  // Units up to and including each header take that header's stamp: 11 for the first three and −4
  // for the next two.
  TFileChain run =
      Chain({D(), D(), H(CompleteHeader(u"S", 10, 11)), D(), H(CompleteHeader(u"S", 10, -4)), D()});
  // The last unit has no header after it, so it keeps this preset 99.
  run.back().Stamp = 99;
  StampRuns(ctx.headers(), run);
  std::vector<std::int32_t> stamps;
  for (const TFDIUnit& unit : run) stamps.push_back(unit.Stamp);
  EXPECT_EQ(stamps, (std::vector<std::int32_t>{11, 11, 11, -4, -4, 99}));

  TFileChain noHeader = Chain({D(), D()});
  noHeader[0].Stamp = 5;
  StampRuns(ctx.headers(), noHeader);
  // A run without headers leaves every stamp alone.
  EXPECT_EQ(noHeader[0].Stamp, 5);
  TFileChain empty;
  StampRuns(ctx.headers(), empty);
  EXPECT_TRUE(empty.empty());
}

TEST_F(SegmentationTest, NewestHeaderGoesByStampThenStoredSize) {
  struct Case {
    const char* label;
    std::vector<U> run;
    std::string name;
  };
  // The greatest stamp wins and a tie goes to the larger stored size. A full tie keeps the earlier
  // header, and −1 ranks below 0. A lone partial header still counts.
  const Case cases[] = {
      {"equal stamps, larger stored size",
       {H(CompleteHeader(u"a", 10, 7)), D(), H(CompleteHeader(u"b", 20, 7))},
       "b"},
      {"greater stamp first",
       {H(CompleteHeader(u"a", 10, 8)), H(CompleteHeader(u"b", 20, 7))},
       "a"},
      {"full tie keeps the earlier",
       {H(CompleteHeader(u"a", 10, 7)), H(CompleteHeader(u"b", 10, 7))},
       "a"},
      {"stamps are signed", {H(CompleteHeader(u"a", 10, -1)), H(CompleteHeader(u"b", 10, 0))}, "b"},
      {"one header", {D(), H(PartialHeader(u"a", 10, 5))}, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TFileInfo info;
    ASSERT_TRUE(NewestHeader(ctx.headers(), Chain(c.run), info));
    EXPECT_EQ(info.Name, c.name);
  }
  TFileInfo info;
  info.Name = "untouched";
  EXPECT_FALSE(NewestHeader(ctx.headers(), Chain({D()}), info));
  EXPECT_FALSE(NewestHeader(ctx.headers(), TFileChain{}, info));
  // Both failing calls leave info as it was.
  EXPECT_EQ(info.Name, "untouched");
}

TEST_F(SegmentationTest, DropHeadersAndNumberMapsIfAny) {
  TFileChain run = Chain({D(2), H(A, 2), U{'m', 5}, H(B, 3), U{'m', 5}, U{'t', 5}});
  // A table ordinal preset to 7 shows that numbering touches maps only.
  run[5].Ordinal = 7;
  DropHeaders(run);
  // Both headers are gone; the other units keep their order and slots.
  EXPECT_EQ(Kinds(run), (std::vector<std::string>{"d2_0", "m5_0", "m5_1", "t5_2"}));
  NumberMapsIfAny(run);
  // Maps are numbered 1, 2 in run order.
  EXPECT_EQ(run[1].Ordinal, 1);
  EXPECT_EQ(run[2].Ordinal, 2);
  EXPECT_EQ(run[3].Ordinal, 7);

  TFileChain noMaps = Chain({D(2), U{'t', 5}});
  noMaps[1].Ordinal = 3;
  const TFileChain before = noMaps;
  NumberMapsIfAny(noMaps);
  // With no map present, the run is left exactly as it was, the table's ordinal included.
  EXPECT_EQ(noMaps, before);
}

TEST_F(SegmentationTest, PrepareDataBlocksCountsInstancesAndNumbersBlocks) {
  struct Case {
    const char* label;
    std::vector<U> run;
    bool result;
    std::uint16_t instanceCount;
    std::vector<std::uint16_t> ordinals;
  };
  // The result is true when a data or single data unit has instance 0. The count is the largest
  // instance plus one, e.g. 2 → 3, or 1 with no data unit.
  const Case cases[] = {
      {"instances 1 and 2 only", {D(4, 1), D(4, 2), D(4, 1), U{'m', 4}}, false, 3, {1, 1, 2, 0}},
      {"instance 0 present", {D(4, 0), D(4, 1), D(5, 0), D(4, 0)}, true, 2, {1, 1, 1, 1}},
      {"single data units count as data units", {U{'s', 4, {}, 0}, D(4, 3)}, true, 4, {0, 1}},
      {"no data unit", {U{'m', 4}, U{'t', 4}}, false, 1, {0, 0}},
      // The count is 16-bit: instance 0xFFFF leaves it 0, so nothing is numbered.
      {"instance 0xFFFF", {D(4, 0), D(4, 0xFFFF)}, true, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TFileChain run = Chain(c.run);
    // Preset to 99 so that a case leaving the count unwritten would show.
    std::uint16_t count = 99;
    EXPECT_EQ(PrepareDataBlocks(run, count), c.result);
    EXPECT_EQ(count, c.instanceCount);
    std::vector<std::uint16_t> ordinals;
    for (const TFDIUnit& unit : run) ordinals.push_back(unit.Ordinal);
    EXPECT_EQ(ordinals, c.ordinals);
  }
}

}  // namespace
}  // namespace veskar::fdiold
