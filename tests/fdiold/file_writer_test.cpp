#include "fdiold/file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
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
using testing::Join;
using testing::Pattern;
using testing::Place;
using testing::ReadFileBytes;
using testing::UnitRef;
using testing::View;

TFileInfo FileInfo(std::string name, std::int32_t fileSize, std::int32_t stamp = 0,
                   std::uint16_t folder = 0) {
  TFileInfo info;
  info.Name = std::move(name);
  info.FileSize = fileSize;
  info.StoredSize = fileSize;
  info.Stamp = stamp;
  info.Folder = folder;
  return info;
}

// A run as the segmentation hands it over: the units of every version in
// image order, each with its version's stamp, maps and blocks numbered. A
// version without map or table leaves them at block 0 slot 0, the builder's
// lead unit.
struct Versioned {
  const FdiImageBuilder::Version* version;
  std::int32_t stamp;
};
TFileChain RunOf(const FdiImageBuilder& b, const std::vector<Versioned>& versions,
                 std::uint16_t& instanceCount) {
  TFileChain run;
  for (const Versioned& v : versions) {
    for (UnitRef ref : v.version->blocks) run.push_back(b.UnitOf(ref, v.stamp));
    if (!(v.version->map == UnitRef{})) run.push_back(b.UnitOf(v.version->map, v.stamp));
    if (!(v.version->table == UnitRef{})) run.push_back(b.UnitOf(v.version->table, v.stamp));
  }
  NumberMapsIfAny(run);
  PrepareDataBlocks(run, instanceCount);
  return run;
}

TEST(WriteAFile, SingleDataUnitOfTheNewestVersion) {
  struct Case {
    std::vector<std::int32_t> stamps;
    std::int32_t infoStamp;
    std::size_t chosen;
  };
  const std::vector<Case> cases = {
      {{0, 5, 0, 9}, 9, 3},  // the unit stamped like the header
      {{0, 5, 0, 9}, 5, 1},
      {{0, 5, 0, 9}, 7, 2},  // none: the last one without a stamp
      {{3, 4}, 7, 0},        // neither: the first one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.infoStamp);
    FdiImageBuilder b;
    std::vector<UnitRef> refs;
    for (std::size_t k = 0; k < c.stamps.size(); ++k) {
      refs.push_back(b.SingleData(View::File, 1, Pattern(128, static_cast<std::uint8_t>(k))));
    }
    FdiJob job;
    job.ctx.Image = b.Logical();
    TFileChain run;
    for (std::size_t k = 0; k < refs.size(); ++k) run.push_back(b.UnitOf(refs[k], c.stamps[k]));

    WriteAFile(job.ctx, run, FileInfo("a.bin", 128, c.infoStamp), 1, 0);
    EXPECT_EQ(ReadFileBytes(job.dir / "Phone/a.bin"),
              Pattern(128, static_cast<std::uint8_t>(c.chosen)));
  }
}

TEST(WriteAFile, NewestVersionThroughStaleMapsAndBlocks) {
  FdiImageBuilder b;
  const Bytes oldContent = Pattern(512, 1);
  const Bytes newContent = Pattern(512, 2);
  const auto v1 = b.MappedFile(1, {}, oldContent);
  const auto v2 = b.MappedFile(1, {}, newContent, &v1);
  FdiJob job(true);
  job.ctx.Image = b.Logical();
  std::uint16_t instances = 0;
  TFileChain run = RunOf(b, {{&v1, 1}, {&v2, 2}}, instances);

  WriteAFile(job.ctx, run, FileInfo("f.bin", 512, 2), instances, 0);

  EXPECT_EQ(ReadFileBytes(job.dir / "Phone/f.bin"), newContent);
  // The older table is resolved only for the stale units its successor names;
  // data come from the newer one alone.
  const std::string expected =
      "\r\nWriting file f.bin\r\n"
      "\r\nCreating map list for " +
      Place(v1.table) +
      "\r\n"
      "Adding map " +
      Place(v1.map) +
      "\r\n"
      "\r\nCreating data list for " +
      Place(v1.map) +
      "\r\n"
      "Adding block " +
      Place(v1.blocks[0]) +
      "\r\n"
      "Adding block " +
      Place(v1.blocks[1]) +
      "\r\n"
      "\r\nCreating map list for " +
      Place(v2.table) +
      "\r\n"
      "Removing map " +
      Place(v1.map) +
      "\r\n"
      "Adding map " +
      Place(v2.map) +
      "\r\n"
      "\r\nCreating data list for " +
      Place(v2.map) +
      "\r\n"
      "Removing block " +
      Place(v1.blocks[0]) +
      "\r\n"
      "Removing block " +
      Place(v1.blocks[1]) +
      "\r\n"
      "Adding block " +
      Place(v2.blocks[0]) +
      "\r\n"
      "Adding block " +
      Place(v2.blocks[1]) +
      "\r\n"
      "Writing block " +
      Place(v2.blocks[0]) +
      "\r\n"
      "Writing block " +
      Place(v2.blocks[1]) + "\r\n";
  EXPECT_EQ(job.log.text, expected);
  // The run has lost its map tables and the stale units.
  EXPECT_EQ(run.size(), 3u);
}

TEST(WriteAFile, WhichMapTableGivesTheData) {
  // Two versions that do not mark each other stale, and a table whose only
  // entry names no map.
  FdiImageBuilder b;
  const Bytes first = Pattern(256, 1);
  const Bytes second = Pattern(256, 2);
  const auto v1 = b.MappedFile(1, {}, first);
  const auto v2 = b.MappedFile(1, {}, second);
  FdiImageBuilder::Version broken = v1;
  broken.blocks.clear();
  broken.map = {};
  broken.table =
      b.Add(View::File, 1, 0, testing::kTypeMapTable, testing::TableData({{b.CurrentBlock(), 9}}));

  struct Case {
    const char* what;
    std::vector<Versioned> versions;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {"newer stamp wins", {{&v1, 4}, {&v2, 5}}, second},
      {"older stamp later in the run loses", {{&v1, 5}, {&v2, 4}}, first},
      {"equal stamps: the later table", {{&v1, 5}, {&v2, 5}}, second},
      // The empty table is not counted, so no table is processed last.
      {"an older table resolves nothing", {{&v1, 5}, {&broken, 4}}, Bytes(256, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FdiJob job;
    job.ctx.Image = b.Logical();
    std::uint16_t instances = 0;
    TFileChain run = RunOf(b, c.versions, instances);
    WriteAFile(job.ctx, run, FileInfo("f.bin", 256, 5), instances, 0);
    EXPECT_EQ(ReadFileBytes(job.dir / "Phone/f.bin"), c.expected);
  }
}

TEST(WriteAFile, MapsOfOneTableAndEntriesThatNameNothing) {
  FdiImageBuilder b;
  const Bytes a = Pattern(128, 1), c = Pattern(128, 3), d = Pattern(128, 4);
  const UnitRef da = b.DataBlock(View::File, 1, 0, a);
  const UnitRef db = b.DataBlock(View::File, 1, 0, Pattern(128, 2));
  const UnitRef dc = b.DataBlock(View::File, 1, 0, c);
  const UnitRef dd = b.DataBlock(View::File, 1, 1, d);
  // The map of entry 0 names blocks of instance 0, that of entry 1 those of
  // instance 1; an entry naming no block is passed over.
  const UnitRef m0 =
      b.Add(View::File, 1, 0, testing::kTypeMap,
            testing::TableData(
                {b.EntryFor(View::File, 1, da), {da.block, 9}, b.EntryFor(View::File, 1, dc)}));
  const UnitRef m1 = b.Map(View::File, 1, {dd});
  const UnitRef t = b.MapTable(View::File, 1, {m0, m1});
  FdiJob job;
  job.ctx.Image = b.Logical();
  TFileChain run;
  for (UnitRef ref : {da, db, dc, dd, m0, m1, t}) run.push_back(b.UnitOf(ref, 1));
  std::uint16_t instances = 0;
  NumberMapsIfAny(run);
  ASSERT_TRUE(PrepareDataBlocks(run, instances));

  WriteAFile(job.ctx, run, FileInfo("f.bin", 4 * 128, 1), instances, 0);
  EXPECT_EQ(ReadFileBytes(job.dir / "Phone/f.bin"), Join({a, c, d, Bytes(128, 0)}));
}

TEST(WriteAFile, CutOrPaddedToTheDeclaredSize) {
  FdiImageBuilder b;
  const Bytes content = Pattern(1024, 7);
  const auto v = b.MappedFile(1, {}, content);
  struct Case {
    std::int32_t fileSize;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {600, Bytes(content.begin(), content.begin() + 600)},
      {1500, Join({content, Bytes(476, 0)})},
      {0, {}},
      {-5, {}},  // no length at all: written empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileSize);
    FdiJob job;
    job.ctx.Image = b.Logical();
    std::filesystem::create_directories(job.dir / "Phone");
    testing::WriteFileBytes(job.dir / "Phone/f.bin", Bytes(3000, 0xAA));
    std::uint16_t instances = 0;
    TFileChain run = RunOf(b, {{&v, 1}}, instances);
    WriteAFile(job.ctx, run, FileInfo("f.bin", c.fileSize, 1), instances, 0);
    EXPECT_EQ(ReadFileBytes(job.dir / "Phone/f.bin"), c.expected);
  }
}

TEST(WriteAFile, EmptyRunWritesZerosAndRunWithoutTableWritesNothing) {
  FdiImageBuilder b;
  const UnitRef d = b.DataBlock(View::File, 1, 0, Pattern(128, 1));
  const UnitRef m = b.Map(View::File, 1, {d});
  FdiJob job(true);
  job.ctx.Image = b.Logical();

  TFileChain empty;
  WriteAFile(job.ctx, empty, FileInfo("zeros.bin", 300, 1), 1, 0);
  EXPECT_EQ(ReadFileBytes(job.dir / "Phone/zeros.bin"), Bytes(300, 0));

  TFileChain noTable = {b.UnitOf(d, 1), b.UnitOf(m, 1)};
  std::uint16_t instances = 0;
  NumberMapsIfAny(noTable);
  PrepareDataBlocks(noTable, instances);
  WriteAFile(job.ctx, noTable, FileInfo("none.bin", 128, 1, 3), instances, 0);
  EXPECT_FALSE(std::filesystem::exists(job.dir / "a/mobile/audio"));
  ASSERT_EQ(job.ctx.Written.size(), 1u);
  EXPECT_EQ(job.ctx.Written[0].Name, "zeros.bin");
  EXPECT_EQ(job.log.text, "\r\nWriting file zeros.bin\r\n\r\nWriting file none.bin\r\n");
}

// A header left at the front of a run means the run holds no content of its
// own, even when maps and a table follow: the file is the declared size of
// zeros.
TEST(WriteAFile, RunStartingWithAHeaderIsWrittenAsZeros) {
  FdiImageBuilder b;
  const auto v = b.MappedFile(1, {.name = u"h.bin", .stamp = 1}, Pattern(256, 1));
  FdiJob job;
  job.ctx.Image = b.Logical();
  std::uint16_t instances = 0;
  TFileChain run = RunOf(b, {{&v, 1}}, instances);
  run.insert(run.begin(), b.UnitOf(v.header, 1));

  WriteAFile(job.ctx, run, FileInfo("h.bin", 200, 1), instances, 0);

  EXPECT_EQ(ReadFileBytes(job.dir / "Phone/h.bin"), Bytes(200, 0));
  ASSERT_EQ(job.ctx.Written.size(), 1u);
  // Nothing was resolved: the map table is still in the run.
  EXPECT_EQ(run.size(), v.blocks.size() + 3);
}

// A file of an earlier extraction is deleted and written anew, never written
// through: another name of the same file keeps its old bytes.
TEST(WriteAFile, ExistingFileIsReplacedNotOverwritten) {
  FdiImageBuilder b;
  const UnitRef unit = b.SingleData(View::File, 1, Pattern(128, 1));
  FdiJob job;
  job.ctx.Image = b.Logical();
  std::filesystem::create_directories(job.dir / "Phone");
  testing::WriteFileBytes(job.dir / "Phone/single.bin", Bytes(300, 0xAA));
  testing::WriteFileBytes(job.dir / "Phone/empty.bin", Bytes(300, 0xBB));
  std::filesystem::create_hard_link(job.dir / "Phone/single.bin", job.dir / "single-link");
  std::filesystem::create_hard_link(job.dir / "Phone/empty.bin", job.dir / "empty-link");

  TFileChain run = {b.UnitOf(unit, 1)};
  WriteAFile(job.ctx, run, FileInfo("single.bin", 128, 1), 1, 0);
  WriteEmptyFile(job.ctx, FileInfo("empty.bin", 0, 1), 0);

  EXPECT_EQ(ReadFileBytes(job.dir / "Phone/single.bin"), Pattern(128, 1));
  EXPECT_EQ(ReadFileBytes(job.dir / "Phone/empty.bin"), Bytes{});
  EXPECT_EQ(ReadFileBytes(job.dir / "single-link"), Bytes(300, 0xAA));
  EXPECT_EQ(ReadFileBytes(job.dir / "empty-link"), Bytes(300, 0xBB));
}

// A blank header names no file: nothing is saved and the job goes on, where
// saving under the folder's own path would end it.
TEST(WriteAFile, EmptyNameSavesNothingAndTheJobGoesOn) {
  FdiImageBuilder b;
  const UnitRef unit = b.SingleData(View::File, 1, Pattern(128, 1));
  FdiJob job(true);
  job.ctx.Image = b.Logical();

  TFileChain run = {b.UnitOf(unit, 1)};
  EXPECT_NO_THROW(WriteAFile(job.ctx, run, FileInfo("", 128, 1), 1, 0));
  EXPECT_NO_THROW(WriteEmptyFile(job.ctx, FileInfo("", 0, 1), 0));
  TFileChain next = {b.UnitOf(unit, 1)};
  WriteAFile(job.ctx, next, FileInfo("after.bin", 128, 1), 1, 0);

  EXPECT_EQ(ReadFileBytes(job.dir / "Phone/after.bin"), Pattern(128, 1));
  EXPECT_EQ(job.log.text, "\r\nWriting file \r\nWriting file \r\n\r\nWriting file after.bin\r\n");
}

TEST(RegisterWrittenFile, FirstVersionStaysUnlessALaterOneIsNewer) {
  struct Write {
    std::string name;
    std::uint16_t folder;
    std::int32_t stamp;
    bool skipped;
  };
  struct Case {
    const char* what;
    std::vector<Write> writes;
    // Content seed on disk for each distinct file, by path.
    std::vector<std::pair<std::string, std::uint8_t>> onDisk;
  };
  const std::vector<Case> cases = {
      {"newer replaces", {{"a.txt", 0, 4, false}, {"a.txt", 0, 9, false}}, {{"Phone/a.txt", 1}}},
      {"older skipped", {{"a.txt", 0, 9, false}, {"a.txt", 0, 4, true}}, {{"Phone/a.txt", 0}}},
      {"equal skipped", {{"a.txt", 0, 9, false}, {"a.txt", 0, 9, true}}, {{"Phone/a.txt", 0}}},
      {"negative stamps", {{"a.txt", 0, -3, false}, {"a.txt", 0, -2, false}}, {{"Phone/a.txt", 1}}},
      {"letter case differs",
       {{"a.txt", 0, 9, false}, {"A.txt", 0, 4, false}},
       {{"Phone/a.txt", 0}, {"Phone/A.txt", 1}}},
      {"folder differs",
       {{"a.txt", 0, 9, false}, {"a.txt", 1, 4, false}},
       {{"Phone/a.txt", 0}, {"a/a.txt", 1}}},
      {"three versions, newest in the middle",
       {{"a.txt", 0, 1, false}, {"a.txt", 0, 7, false}, {"a.txt", 0, 5, true}},
       {{"Phone/a.txt", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FdiImageBuilder b;
    std::vector<UnitRef> units;
    for (std::size_t k = 0; k < c.writes.size(); ++k) {
      units.push_back(b.SingleData(View::File, 1, Pattern(128, static_cast<std::uint8_t>(k))));
    }
    FdiJob job;
    job.ctx.Image = b.Logical();
    for (std::size_t k = 0; k < c.writes.size(); ++k) {
      const Write& w = c.writes[k];
      const TFileInfo info = FileInfo(w.name, 128, w.stamp, w.folder);
      // What RegisterWrittenFile would answer, asked on a copy of the state.
      TFileInfoList before = job.ctx.Written.Files();
      TFileChain run = {b.UnitOf(units[k], w.stamp)};
      WriteAFile(job.ctx, run, info, 1, 0);
      const bool replacedOrAdded = job.ctx.Written.Files() != before;
      EXPECT_EQ(replacedOrAdded, !w.skipped) << k;
    }
    for (const auto& [path, seed] : c.onDisk) {
      EXPECT_EQ(ReadFileBytes(job.dir / path), Pattern(128, seed)) << path;
    }
  }
}

TEST(RegisterWrittenFile, AnswersAndKeepsOneRecordPerNameAndFolder) {
  FdiJob job;
  TFileInfo info = FileInfo("x", 0, 4);
  EXPECT_FALSE(job.ctx.Written.Register(info));
  info.Stamp = 9;
  info.FileSize = 77;
  EXPECT_FALSE(job.ctx.Written.Register(info));
  ASSERT_EQ(job.ctx.Written.size(), 1u);
  EXPECT_EQ(job.ctx.Written[0], info);  // the whole record replaced
  info.Stamp = 9;
  EXPECT_TRUE(job.ctx.Written.Register(info));
  info.Folder = 2;
  EXPECT_FALSE(job.ctx.Written.Register(info));
  EXPECT_EQ(job.ctx.Written.size(), 2u);

  // Emptied between phases, the registry starts again.
  job.ctx.Written.clear();
  EXPECT_FALSE(job.ctx.Written.Register(info));
  EXPECT_TRUE(job.ctx.Written.Register(info));
}

TEST(WriteFiles, FolderAndPendingMoves) {
  FdiImageBuilder b;
  const UnitRef unit = b.SingleData(View::File, 1, Pattern(128, 1));
  FdiJob job(true);
  job.ctx.Image = b.Logical();
  job.ctx.Folders.ResetFolders();
  job.ctx.Folders.RegisterFolder(0, "Docs");  // becomes 0xFFFE

  WriteEmptyFile(job.ctx, FileInfo("phone.txt", 0, 1, 0), 0);
  WriteEmptyFile(job.ctx, FileInfo("waits.txt", 0, 1, 70), 0);
  TFileChain run = {b.UnitOf(unit, 1)};
  WriteAFile(job.ctx, run, FileInfo("in docs.txt", 128, 1, 0xFFFE), 1, 0);
  // Skipped as older, but still queued for its folder.
  WriteEmptyFile(job.ctx, FileInfo("waits.txt", 0, 0, 70), 0);
  // A name is one path component.
  WriteEmptyFile(job.ctx, FileInfo("../up/x", 0, 1, 0), 0);
  WriteEmptyFile(job.ctx, FileInfo("..", 0, 1, 0), 0);

  EXPECT_EQ(ReadFileBytes(job.dir / "Phone/phone.txt"), Bytes{});
  EXPECT_EQ(ReadFileBytes(job.dir / "Phone/waits.txt"), Bytes{});
  EXPECT_EQ(ReadFileBytes(job.dir / "Phone/Docs/in docs.txt"), Pattern(128, 1));
  EXPECT_EQ(ReadFileBytes(job.dir / "Phone/.._up_x"), Bytes{});
  EXPECT_EQ(ReadFileBytes(job.dir / "Phone/_.."), Bytes{});
  const folders::PendingMoveList& moves = job.ctx.Folders.PendingMoves();
  ASSERT_EQ(moves.size(), 2u);
  for (const folders::PendingMove& move : moves) {
    EXPECT_EQ(move.Path, job.dir / "Phone/waits.txt");
    EXPECT_EQ(move.Folder, 70);
  }
  // An empty file's line opens no section.
  EXPECT_EQ(job.log.text.rfind("Writing file phone.txt\r\nWriting file waits.txt\r\n"
                               "\r\nWriting file in docs.txt\r\n",
                               0),
            0u)
      << job.log.text;
}

}  // namespace
}  // namespace veskar::fdiold
