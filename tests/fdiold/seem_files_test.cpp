/*
 * Tests WriteSeemFile, which writes one seem record into the SEEMFILES folder beside the image.
 * Each test builds a logical image with FdiImageBuilder and picks that record's units in chain
 * order. RecordOf prepares those units and yields the instance count that WriteSeemFile takes. The
 * tests then read back the written files and, where they check it, the job's log text. The cases
 * cover a first unit of single data, assembly through map tables, several competing assemblies,
 * stale versions, a record without a map table, and content larger than the image.
 */
#include "fdiold/seem_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fdi_job.h"
#include "fdi_objects.h"
#include "fdiold/segmentation.h"
#include "test_bytes.h"
#include "unit_place.h"

namespace veskar::fdiold {
namespace {

using testing::Bytes;
using testing::FdiImageBuilder;
using testing::FdiJob;
using testing::Pattern;
using testing::Place;
using testing::ReadFileBytes;
using testing::TreeOf;
using testing::UnitRef;
using testing::View;

// A record's unit list as the collection pass files it, prepared as the
// driver prepares it.
TFileChain RecordOf(const FdiImageBuilder& b, const std::vector<UnitRef>& units,
                    std::uint16_t& instanceCount) {
  // Each UnitRef is turned into the unit the builder placed in the image, in the order given.
  TFileChain list;
  for (UnitRef ref : units) list.push_back(b.UnitOf(ref));
  // PrepareDataBlocks numbers the data blocks in place and sets instanceCount, which the caller
  // passes on to WriteSeemFile. Its bool result is not needed here.
  PrepareDataBlocks(list, instanceCount);
  return list;
}

// Flattens versions in the order given; each contributes its data blocks, then its map, then its
// map table.
std::vector<UnitRef> UnitsOf(const std::vector<const FdiImageBuilder::Version*>& versions) {
  // The result feeds RecordOf, so this order is the chain order WriteSeemFile sees.
  std::vector<UnitRef> units;
  for (const auto* v : versions) {
    units.insert(units.end(), v->blocks.begin(), v->blocks.end());
    units.push_back(v->map);
    units.push_back(v->table);
  }
  return units;
}

// With single data as the record's first unit, each unit goes to its own file
// SB<record>_<index>.dat, the map unit included. No map table is consulted.
TEST(WriteSeemFile, UnitByUnitWhenTheFirstIsSingleData) {
  FdiImageBuilder b;
  // 200 bytes are stored in a 256-byte unit, so the written file carries the image's 56 trailing
  // bytes as well.
  const Bytes first = Pattern(200, 1);  // padded to 256 in the image
  const UnitRef u0 = b.SingleData(View::Seem, 5, first);
  const UnitRef u1 = b.DataBlock(View::Seem, 5, 0, Pattern(128, 2));
  const UnitRef u2 = b.Map(View::Seem, 5, {u1});
  FdiJob job(true);
  job.ctx.Image = b.Logical();
  std::uint16_t instances = 0;
  TFileChain list = RecordOf(b, {u0, u1, u2}, instances);

  WriteSeemFile(job.ctx, list, 5, instances);

  Bytes padded = first;
  // The image pads the unit with 0xFF, and the file holds the whole unit, padding included.
  padded.resize(256, 0xFF);
  EXPECT_EQ(ReadFileBytes(job.dir / "SEEMFILES/SB5_0.dat"), padded);
  EXPECT_EQ(ReadFileBytes(job.dir / "SEEMFILES/SB5_1.dat"), Pattern(128, 2));
  // u2 is the map unit, written as its raw 128 bytes rather than interpreted.
  EXPECT_EQ(ReadFileBytes(job.dir / "SEEMFILES/SB5_2.dat").size(), 128u);
  EXPECT_EQ(TreeOf(job.dir.path()).size(), 4u);  // the folder and three files
  // Only the record line is logged: the unit-by-unit path builds no map or data lists.
  EXPECT_EQ(job.log.text, "\r\nWriting seem block5\r\n");
}

// One mapped version: the table leads to its map and the map to two blocks, whose contents are
// concatenated into SB0.dat with no index suffix.
TEST(WriteSeemFile, AssembledThroughItsMapTables) {
  FdiImageBuilder b;
  const Bytes content = Pattern(512, 3);
  const auto v = b.MappedRecord(0, content);
  FdiJob job(true);
  job.ctx.Image = b.Logical();
  std::uint16_t instances = 0;
  TFileChain list = RecordOf(b, UnitsOf({&v}), instances);

  WriteSeemFile(job.ctx, list, 0, instances);

  // 512 bytes of content spread over the version's blocks come back in order.
  EXPECT_EQ(ReadFileBytes(job.dir / "SEEMFILES/SB0.dat"), content);
  // The log shows the order of work: the map list is built from the table, then the data list from
  // the map, and only then are the blocks written.
  const std::string expected =
      "\r\nWriting seem block0\r\n"
      "\r\nCreating map list for " +
      Place(v.table) +
      "\r\n"
      "Adding map " +
      Place(v.map) +
      "\r\n"
      "\r\nCreating data list for " +
      Place(v.map) +
      "\r\n"
      "Adding block " +
      Place(v.blocks[0]) +
      "\r\n"
      "Adding block " +
      Place(v.blocks[1]) +
      "\r\n"
      "Writing block " +
      Place(v.blocks[0]) +
      "\r\n"
      "Writing block " +
      Place(v.blocks[1]) + "\r\n";
  EXPECT_EQ(job.log.text, expected);
}

// When a record holds several map tables, each is tried in chain order. The file gets the data of
// the last table whose assembly produced data, or nothing if none did.
TEST(WriteSeemFile, TheLastAssemblyThatGaveDataIsKept) {
  const Bytes first = Pattern(256, 1);
  const Bytes second = Pattern(384, 2);
  struct Case {
    const char* what;
    // How the second table of the record goes wrong, if at all.
    enum { kNone, kNoMap, kNoBlocks, kLaterMapFails, kBoth } broken;
    Bytes expected;
  };
  // Each case keeps a good first version holding `first`, except kBoth. The second table then
  // either assembles `second` or fails in the way the case names.
  const std::vector<Case> cases = {
      {"both assemble: the later one", Case::kNone, second},
      {"the later one's map list is empty", Case::kNoMap, first},
      {"the later one's map gives no data list", Case::kNoBlocks, first},
      // Data already taken from its first map are dropped again.
      {"the later one's second map gives no data list", Case::kLaterMapFails, first},
      {"none assembles: an empty record file", Case::kBoth, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FdiImageBuilder b;
    std::vector<UnitRef> units;
    // kBoth: the record holds only a map table unit written from raw table data, so no assembly
    // yields data and the file is created empty.
    if (c.broken == Case::kBoth) {
      units.push_back(b.Add(View::Seem, 9, 0, testing::kSeemMapTable,
                            testing::TableData({{b.CurrentBlock(), 7}})));
    } else {
      const auto v1 = b.MappedRecord(9, first);
      units = UnitsOf({&v1});
    }
    // The second table names two maps. m0 gives `good`, while m1 is written from raw table data
    // naming another block, so the whole assembly fails and what m0 gave is dropped.
    if (c.broken == Case::kLaterMapFails) {
      const UnitRef good = b.DataBlock(View::Seem, 9, 0, second);
      const UnitRef other = b.DataBlock(View::Seem, 9, 1, second);
      const UnitRef m0 = b.Map(View::Seem, 9, {good});
      const UnitRef m1 =
          b.Add(View::Seem, 9, 0, testing::kSeemMap, testing::TableData({{other.block, 40}}));
      const UnitRef t = b.MapTable(View::Seem, 9, {m0, m1});
      units.insert(units.end(), {good, other, m0, m1, t});
    } else if (c.broken == Case::kNone) {
      const auto v2 = b.MappedRecord(9, second);
      const auto more = UnitsOf({&v2});
      units.insert(units.end(), more.begin(), more.end());
    } else {
      // A map that names a block the record does not hold, and a table that
      // names either that map or no map at all.
      const UnitRef d = b.DataBlock(View::Seem, 9, 0, second);
      const UnitRef m =
          b.Add(View::Seem, 9, 0, testing::kSeemMap, testing::TableData({{d.block, 40}}));
      // kNoBlocks names the broken map through a proper map table. kNoMap writes the table from
      // raw data instead, which per the case label leaves the map list empty.
      const UnitRef t = c.broken == Case::kNoBlocks
                            ? b.MapTable(View::Seem, 9, {m})
                            : b.Add(View::Seem, 9, 0, testing::kSeemMapTable,
                                    testing::TableData({{m.block, 40}}));
      units.insert(units.end(), {d, m, t});
    }
    FdiJob job;
    job.ctx.Image = b.Logical();
    std::uint16_t instances = 0;
    TFileChain list = RecordOf(b, units, instances);
    WriteSeemFile(job.ctx, list, 9, instances);
    // A failed later table must not overwrite or truncate what the first one produced.
    EXPECT_EQ(ReadFileBytes(job.dir / "SEEMFILES/SB9.dat"), c.expected);
  }
}

// v2 is built on v1, so the record holds v1's maps and blocks as stale units beside v2's. Only the
// newer 768 bytes are written.
TEST(WriteSeemFile, NewerRecordThroughStaleMapsAndBlocks) {
  FdiImageBuilder b;
  const auto v1 = b.MappedRecord(3, Pattern(512, 1));
  const auto v2 = b.MappedRecord(3, Pattern(768, 2), &v1);
  FdiJob job;
  job.ctx.Image = b.Logical();
  std::uint16_t instances = 0;
  // Both versions' units go in, v1's first, as the collection pass would file them.
  TFileChain list = RecordOf(b, UnitsOf({&v1, &v2}), instances);
  WriteSeemFile(job.ctx, list, 3, instances);
  EXPECT_EQ(ReadFileBytes(job.dir / "SEEMFILES/SB3.dat"), Pattern(768, 2));
  // Map tables and the stale units are gone from the list.
  EXPECT_EQ(list.size(), v2.blocks.size() + 1);
}

// Record 4 has a data block and a map but no map table, so nothing is written, not even the
// SEEMFILES folder.
TEST(WriteSeemFile, WithoutMapTableNothingIsWrittenAndTempDatIsNeverTouched) {
  FdiImageBuilder b;
  const UnitRef d = b.DataBlock(View::Seem, 4, 0, Pattern(128, 1));
  const UnitRef m = b.Map(View::Seem, 4, {d});
  const auto v = b.MappedRecord(6, Pattern(256, 2));
  FdiJob job;
  job.ctx.Image = b.Logical();
  // A user's own file beside the image.
  testing::WriteFileBytes(job.dir / "temp.dat", testing::BytesOf("keep me"));
  // The modification time is taken before any write so that the later check shows temp.dat was not
  // rewritten, not merely that its bytes match.
  const auto before = std::filesystem::last_write_time(job.dir / "temp.dat");

  std::uint16_t instances = 0;
  TFileChain noTable = RecordOf(b, {d, m}, instances);
  WriteSeemFile(job.ctx, noTable, 4, instances);
  EXPECT_FALSE(std::filesystem::exists(job.dir / "SEEMFILES"));

  // The same counter is passed again; RecordOf's PrepareDataBlocks sets it for the new list.
  TFileChain mapped = RecordOf(b, UnitsOf({&v}), instances);
  WriteSeemFile(job.ctx, mapped, 6, instances);
  EXPECT_EQ(ReadFileBytes(job.dir / "SEEMFILES/SB6.dat"), Pattern(256, 2));
  EXPECT_EQ(ReadFileBytes(job.dir / "temp.dat"), testing::BytesOf("keep me"));
  EXPECT_EQ(std::filesystem::last_write_time(job.dir / "temp.dat"), before);
}

// The record's size is capped at the image size: 0x40000 bytes is 256 KiB, while the map names a
// 0x20000-byte block ten times.
TEST(WriteSeemFile, RecordNeverOutgrowsTheImage) {
  // A map that names one large block ten times: 1.25 MiB of content from a
  // 256 KiB image.
  FdiImageBuilder b;
  const Bytes big = Pattern(0x20000, 5);
  std::vector<UnitRef> units;
  const UnitRef large = b.DataBlock(View::Seem, 1, 0, big);
  units.push_back(large);
  // Nine further small data blocks in the same record and slot, so the map's repeated reference
  // has other units beside it in the chain.
  for (int k = 0; k < 9; ++k) units.push_back(b.DataBlock(View::Seem, 1, 0, Pattern(128, 0)));
  const std::vector<UnitRef> tenTimes(10, large);
  const UnitRef map = b.Map(View::Seem, 1, tenTimes);
  units.push_back(map);
  units.push_back(b.MapTable(View::Seem, 1, {map}));
  FdiJob job;
  job.ctx.Image = b.Logical();
  // The cap checked below equals this size, so the image must be exactly 0x40000 bytes.
  ASSERT_EQ(job.ctx.Image.Size(), 0x40000);
  std::uint16_t instances = 0;
  TFileChain list = RecordOf(b, units, instances);

  WriteSeemFile(job.ctx, list, 1, instances);

  const Bytes record = ReadFileBytes(job.dir / "SEEMFILES/SB1.dat");
  // 10 × 0x20000 would be 0x140000 bytes; the file stops at 0x40000, so it holds exactly two
  // copies of `big`, checked at offsets 0 and 0x20000.
  ASSERT_EQ(record.size(), 0x40000u);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), record.begin()));
  EXPECT_TRUE(std::equal(big.begin(), big.end(), record.begin() + 0x20000));
}

}  // namespace
}  // namespace veskar::fdiold
