/*
 * Tests the collection passes over an FDI image. CollectFileUnits groups file-view units into
 * chains indexed by object id, and it files each header under the data id that the header names.
 * CollectSeemUnits does the same for SEEM units, and DumpExtraUnits handles units that belong to
 * neither view. With SaveAll set, each pass also dumps every unit it sees into EXTRAS, FILES or
 * SEEMS folders, named by the unit's own id. The fixture builds sample images, runs the passes
 * against a file system whose failures can be chosen, and compares chains, reporter calls and the
 * output tree.
 */
#include "fdiold/collection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/base/program_state.h"
#include "fdi_writer.h"
#include "forwarding_byte_file.h"
#include "platform/io_error.h"
#include "recording_reporter.h"
#include "temp_dir.h"

namespace veskar::fdiold {
namespace {

using testing::Bytes;
using ::testing::ElementsAre;
using testing::FdiBlock;

// The data of a unit as its dump holds it: padded with 0xFF to 128 bytes.
Bytes Padded(Bytes data) {
  // Rounds up to a multiple of 128 bytes: 200 becomes 256, 1 becomes 128, 128 stays 128, and an
  // empty input stays empty.
  data.resize((data.size() + 127) / 128 * 128, 0xFF);
  return data;
}

Bytes Fill(std::size_t length, std::uint8_t value) {
  return Bytes(length, value);
}

// Formats a unit as "block_slot:id:kind", the form that the expectations use.
std::string Where(const TFDIUnit& unit) {
  return std::to_string(unit.Block) + "_" + std::to_string(unit.Slot) + ":" +
         std::to_string(unit.Id) + ":" + std::to_string(static_cast<int>(unit.Kind));
}

std::vector<std::string> Where(const TFileChain& chain) {
  std::vector<std::string> out;
  for (const TFDIUnit& unit : chain) out.push_back(Where(unit));
  return out;
}

// Fails to create dump files whose path contains `failCreate`, and hands out
// files that fail every write for paths that contain `failWrite`.
class FailingFileSystem : public platform::FileSystem {
 public:
  // By default these patterns hold a control byte that no test path contains, so nothing fails
  // until a test sets them.
  std::string failCreate = "\x01";
  std::string failWrite = "\x01";

  std::unique_ptr<platform::ByteFile> CreateReplace(const std::string& path) override {
    if (path.find(failCreate) != std::string::npos) throw platform::IoError(path, "denied");
    auto file = platform::FileSystem::CreateReplace(path);
    // The real file is created before it is wrapped, so a path that matches failWrite still leaves
    // an empty file behind.
    if (path.find(failWrite) == std::string::npos) return file;
    return std::make_unique<BrokenFile>(std::move(file));
  }

 private:
  class BrokenFile : public testing::ForwardingByteFile {
   public:
    using ByteFile::Write;
    using ForwardingByteFile::ForwardingByteFile;
    void Write(std::span<const std::uint8_t>) override {
      throw platform::IoError(Path(), "disk full");
    }
    void Close() override {
      // The real file is closed first, so its handle is released even though Close then reports
      // failure.
      ForwardingByteFile::Close();
      throw platform::IoError(Path(), "disk full");
    }
  };
};

class CollectionTest : public ::testing::Test {
 protected:
  CollectionTest() {
    auto fs = std::make_unique<FailingFileSystem>();
    // The raw pointer stays usable after ownership moves to program, since the fixture holds both;
    // tests set failCreate and failWrite through it.
    failing = fs.get();
    program.setFileSystem(std::move(fs));
    ctx.OutDir = dir.path();
  }

  // Units of every kind in two small blocks, and a third without units.
  void BuildSampleImage() {
    // Headers 12 and 50 both name data id 40, so they join object 40's chain, while type 0x50
    // belongs to neither view and goes to the extras pass only.
    FdiBlock zero(kSmallBlockSize);
    zero.AddUnit(12, 0, testing::kTypeHeader, header12);
    zero.AddUnit(40, 1, testing::kTypeDataBlock, Fill(200, 0x40));
    zero.AddUnit(3, 2, testing::kSeemSingleData, Fill(128, 0x03));
    zero.AddUnit(9, 0, 0x50, Fill(10, 0x09));
    zero.AddUnit(50, 0, testing::kTypeHeader, header50);
    FdiBlock one(kSmallBlockSize);
    one.AddUnit(7, 0, testing::kTypeMap, Fill(12, 0x71));
    one.AddUnit(7, 3, testing::kTypeMapTable, Fill(24, 0x72));
    one.AddUnit(7, 0, testing::kTypeHeader, header7);
    one.AddUnit(5, 0, testing::kSeemMapTable, Fill(12, 0x51));
    one.AddUnit(5, 0, testing::kSeemMap, Fill(12, 0x52));
    one.AddUnit(34, 1, testing::kSeemDataBlock, Fill(300, 0x34));
    one.AddUnit(8, 0, testing::kTypeSingleData, Fill(1, 0x08));
    // No chain or dump ever holds unit 60 in the next slot, so the passes stop reading block one
    // at this raw header with id 0xFFFF.
    one.AddRawHeader(0xFFFF, 0, 1, 1, testing::kTypeDataBlock);
    one.AddUnit(60, 0, testing::kTypeDataBlock, Fill(1, 0x60));
    // The third block has no units, but it still counts toward the progress steps.
    ctx.Image = testing::LogicalImage({zero, one, FdiBlock(kSmallBlockSize)});
  }

  // Every raw dump of the sample image.
  std::map<std::string, Bytes> SampleDumps() const {
    // Keys ending in "/" are folders. A dump's folder is the unit's own id even for a header filed
    // elsewhere (header12 sits in FILES/12). Its name is block_slot_n, where n is the second
    // AddUnit argument, and its extension follows the kind: .hdr, .map, .lin for map tables, .bin
    // for data. FILES/0/ is made even when empty.
    return {
        {"EXTRAS/", {}},
        {"EXTRAS/0_3_0.bin", Padded(Fill(10, 0x09))},
        {"FILES/", {}},
        {"FILES/0/", {}},
        {"FILES/12/", {}},
        {"FILES/12/0_0_0.hdr", header12},
        {"FILES/40/", {}},
        {"FILES/40/0_1_1.bin", Padded(Fill(200, 0x40))},
        {"FILES/50/", {}},
        {"FILES/50/0_4_0.hdr", header50},
        {"FILES/7/", {}},
        {"FILES/7/1_0_0.map", Padded(Fill(12, 0x71))},
        {"FILES/7/1_1_3.lin", Padded(Fill(24, 0x72))},
        {"FILES/7/1_2_0.hdr", header7},
        {"FILES/8/", {}},
        {"FILES/8/1_6_0.bin", Padded(Fill(1, 0x08))},
        {"SEEMS/", {}},
        {"SEEMS/3/", {}},
        {"SEEMS/3/0_2_2.bin", Fill(128, 0x03)},
        {"SEEMS/34/", {}},
        {"SEEMS/34/1_5_1.bin", Padded(Fill(300, 0x34))},
        {"SEEMS/5/", {}},
        {"SEEMS/5/1_3_0.lin", Padded(Fill(12, 0x51))},
        {"SEEMS/5/1_4_0.map", Padded(Fill(12, 0x52))},
    };
  }

  // Runs the passes in the order extras, SEEM, then file view, which the status expectations
  // check.
  void RunAllPasses() {
    const std::uint16_t blocks = ctx.Image.BlockCount();
    DumpExtraUnits(ctx, blocks);
    seems = CollectSeemUnits(ctx, blocks);
    files = CollectFileUnits(ctx, blocks);
  }

  // Both views find no unit: the highest number is 0 and only its empty
  // chain is there.
  void ExpectNothingCollected(std::uint16_t blocks) {
    // A highest id of 0 with ChainsById(1) means that the only chain is the empty one for id 0.
    files = CollectFileUnits(ctx, blocks);
    seems = CollectSeemUnits(ctx, blocks);
    EXPECT_EQ(files.highest, 0);
    EXPECT_EQ(seems.highest, 0);
    EXPECT_EQ(files.chains, ChainsById(1));
    EXPECT_EQ(seems.chains, ChainsById(1));
  }

  CollectedUnits files;
  CollectedUnits seems;

  const Bytes header12 = testing::FileHeaderRecord({.name = u"a.txt", .dataId = 40});
  const Bytes header50 = testing::FileHeaderRecord({.name = u"b.txt", .dataId = 40});
  const Bytes header7 = testing::FileHeaderRecord({.name = u"c.txt", .dataId = 7});

  testing::TempDir dir;
  app::ProgramState program;
  FailingFileSystem* failing = nullptr;
  testing::RecordingReporter reporter;
  FdiContext ctx{program, reporter};
};

TEST_F(CollectionTest, FileUnitsByObjectWithHeadersUnderTheirData) {
  BuildSampleImage();
  files = CollectFileUnits(ctx, 3);
  EXPECT_EQ(files.highest, 50);
  ASSERT_EQ(files.chains.size(), 51u);
  // In slot order, header 12 (kind 0), data 40 (kind 1) and header 50 come together under object
  // 40.
  EXPECT_THAT(Where(files.chains[40]), ElementsAre("0_0:12:0", "0_1:40:1", "0_4:50:0"));
  // Object 7 holds its map (kind 3), map table (kind 4) and header in slot order.
  EXPECT_THAT(Where(files.chains[7]), ElementsAre("1_0:7:3", "1_1:7:4", "1_2:7:0"));
  EXPECT_THAT(Where(files.chains[8]), ElementsAre("1_6:8:2"));
  // Ids whose headers were filed elsewhere, and ids of SEEM or other units, leave their own file
  // chains empty.
  for (const std::size_t id : {0, 3, 5, 9, 12, 34, 50}) {
    EXPECT_TRUE(files.chains[id].empty()) << id;
  }
  // Units come out exactly as decoded, with their own identifiers.
  TFDIUnit decoded;
  ASSERT_TRUE(ReadUnitHeader(ctx.Image, 0, 4, decoded));
  // The chain entry matches a fresh ReadUnitHeader decode, so filing under 40 keeps the header's
  // own Id of 50.
  EXPECT_EQ(files.chains[40][2], decoded);
  EXPECT_THAT(reporter.calls, ElementsAre("status Parsing partition /a/", "progress 0",
                                          "progress 0", "progress 50", "progress 100"));
  // Without SaveAll, the collection writes nothing.
  EXPECT_TRUE(testing::TreeOf(dir.path()).empty());
}

TEST_F(CollectionTest, SeemUnitsByRecordInTheFileView) {
  BuildSampleImage();
  seems = CollectSeemUnits(ctx, 3);
  EXPECT_EQ(seems.highest, 34);
  ASSERT_EQ(seems.chains.size(), 35u);
  EXPECT_THAT(Where(seems.chains[3]), ElementsAre("0_2:3:2"));
  // In the SEEM view, the map table comes first as kind 4 and then the map as kind 3, following
  // slot order.
  EXPECT_THAT(Where(seems.chains[5]), ElementsAre("1_3:5:4", "1_4:5:3"));
  EXPECT_THAT(Where(seems.chains[34]), ElementsAre("1_5:34:1"));
  // Id 33 lies just below the highest and has no units.
  for (const std::size_t id : {0, 7, 8, 9, 12, 33}) EXPECT_TRUE(seems.chains[id].empty()) << id;
  EXPECT_THAT(reporter.calls, ElementsAre("status Extracting SEEM data", "progress 0", "progress 0",
                                          "progress 50", "progress 100"));
  EXPECT_TRUE(testing::TreeOf(dir.path()).empty());
}

TEST_F(CollectionTest, HeaderFiledUnderItsOwnObjectWhenDataIdMatches) {
  FdiBlock block(kSmallBlockSize);
  block.AddUnit(12, 0, testing::kTypeHeader,
                testing::FileHeaderRecord({.name = u"x", .dataId = 12}));
  block.AddUnit(4, 0, testing::kTypeHeader,
                testing::FileHeaderRecord({.name = u"y", .dataId = 40}));
  ctx.Image = testing::LogicalImage({block});
  files = CollectFileUnits(ctx, 1);
  // Header 4 names data 40, which raises the highest to 40 even though no unit carries id 40.
  EXPECT_EQ(files.highest, 40);
  ASSERT_EQ(files.chains.size(), 41u);
  EXPECT_THAT(Where(files.chains[12]), ElementsAre("0_0:12:0"));
  EXPECT_THAT(Where(files.chains[40]), ElementsAre("0_1:4:0"));
  EXPECT_TRUE(files.chains[4].empty());
}

TEST_F(CollectionTest, OnlyOtherUnitsGiveZero) {
  FdiBlock block(kSmallBlockSize);
  block.AddUnit(70, 0, 0x50, Fill(1, 0));
  ctx.Image = testing::LogicalImage({block});
  // A unit of type 0x50 is in neither view, so both collections end up empty.
  ExpectNothingCollected(1);
}

TEST_F(CollectionTest, SaveAllDumpsEveryUnitOnce) {
  program.options.SaveAll = true;
  BuildSampleImage();
  RunAllPasses();
  EXPECT_EQ(testing::TreeOf(dir.path()), SampleDumps());
  EXPECT_THAT(
      reporter.Only("status "),
      ElementsAre("Retrieving extra data blocks", "Extracting SEEM data", "Parsing partition /a/"));
  EXPECT_TRUE(reporter.Only("box ").empty());
  // Dumps replace files of their names and leave other files alone.
  testing::WriteFileBytes(dir / "FILES/8/1_6_0.bin", Fill(1000, 0));
  testing::WriteFileBytes(dir / "FILES/8/mine.txt", Fill(3, 0));
  RunAllPasses();
  std::map<std::string, Bytes> expected = SampleDumps();
  expected["FILES/8/mine.txt"] = Fill(3, 0);
  EXPECT_EQ(testing::TreeOf(dir.path()), expected);
}

TEST_F(CollectionTest, EmptyImageStillMakesTheDumpFolders) {
  program.options.SaveAll = true;
  RunAllPasses();
  ExpectNothingCollected(0);
  // Each of the five progress calls reports 0, because there are no blocks to step through.
  EXPECT_THAT(reporter.Only("progress "), ElementsAre("0", "0", "0", "0", "0"));
  const std::map<std::string, Bytes> folders = {
      {"EXTRAS/", {}}, {"FILES/", {}}, {"FILES/0/", {}}, {"SEEMS/", {}}};
  EXPECT_EQ(testing::TreeOf(dir.path()), folders);
}

// Whatever a header says, its dump holds min(Size, 0x40000) bytes read at its
// place in the image, with 0xFF for what lies outside the image.
TEST_F(CollectionTest, DumpsOfHostileHeadersStayInBounds) {
  program.options.SaveAll = true;
  FdiBlock zero(kSmallBlockSize);
  zero.AddRawHeader(1, 0, 2, 0xFFFF, 0x50);  // before the image's start
  FdiBlock one(kSmallBlockSize);
  one.Put(0, Fill(12 * 3, 0x11));
  one.AddRawHeader(2, 0, 0xFFFF, 1, 0x50);             // far past the image's end
  one.AddRawHeader(3, 0, 1, 1 + 0x20000 / 128, 0x50);  // in the block before
  one.AddRawHeader(4, 0, 0, 1, 0x50);
  ctx.Image = testing::LogicalImage({zero, one});
  DumpExtraUnits(ctx, 2);

  const auto tree = testing::TreeOf(dir.path());
  // A place before the image's start reads as all 0xFF, here 256 bytes.
  EXPECT_EQ(tree.at("EXTRAS/0_0_0.bin"), Fill(256, 0xFF));
  // Both in-image reads below start 144 bytes before a block's end.
  const std::size_t inBlock = 128 + 16;
  Bytes far(one.bytes().end() - inBlock, one.bytes().end());
  // The dump is cut at the 0x40000-byte cap and padded with 0xFF past the image's end.
  far.resize(0x40000, 0xFF);
  EXPECT_EQ(tree.at("EXTRAS/1_0_0.bin"), far);
  EXPECT_EQ(tree.at("EXTRAS/1_1_0.bin"),
            Bytes(zero.bytes().end() - inBlock, zero.bytes().end() - inBlock + 128));
  // A header whose size is zero gives an empty dump.
  EXPECT_EQ(tree.at("EXTRAS/1_2_0.bin"), Bytes());
  // There are five entries, the EXTRAS folder and four dumps; no FILES or SEEMS folder appears,
  // since only the extras pass ran.
  EXPECT_EQ(tree.size(), 5u);
}

TEST_F(CollectionTest, DumpThatCannotBeCreatedIsReportedAndTheUnitFiled) {
  program.options.SaveAll = true;
  BuildSampleImage();
  // "/7/1_" matches all three dumps of object 7, and "/SEEMS/5/" matches both dumps of SEEM record
  // 5.
  failing->failCreate = "/7/1_";
  failing->failWrite = "/SEEMS/5/";
  RunAllPasses();

  const std::string base = dir.path();
  // Each failed creation raises one warning box naming its path, yet the units still reach their
  // chains.
  EXPECT_THAT(reporter.Only("box "), ElementsAre(base + "/FILES/7/1_0_0.map|Error|warning",
                                                 base + "/FILES/7/1_1_3.lin|Error|warning",
                                                 base + "/FILES/7/1_2_0.hdr|Error|warning"));
  EXPECT_THAT(Where(files.chains[7]), ElementsAre("1_0:7:3", "1_1:7:4", "1_2:7:0"));
  EXPECT_THAT(Where(seems.chains[5]), ElementsAre("1_3:5:4", "1_4:5:3"));

  std::map<std::string, Bytes> expected = SampleDumps();
  expected.erase("FILES/7/1_0_0.map");
  expected.erase("FILES/7/1_1_3.lin");
  expected.erase("FILES/7/1_2_0.hdr");
  // Failed writes leave empty files and are not reported.
  expected["SEEMS/5/1_3_0.lin"] = {};
  expected["SEEMS/5/1_4_0.map"] = {};
  EXPECT_EQ(testing::TreeOf(dir.path()), expected);
}

TEST_F(CollectionTest, MissingDumpFoldersShowOneBoxPerUnit) {
  program.options.SaveAll = true;
  FdiBlock block(kSmallBlockSize);
  block.AddUnit(1, 0, testing::kTypeDataBlock, Fill(1, 0));
  block.AddUnit(1, 1, testing::kTypeDataBlock, Fill(1, 0));
  ctx.Image = testing::LogicalImage({block});
  // CollectFileUnits does not create this missing parent, so each unit's dump fails and is
  // reported on its own.
  ctx.OutDir = dir / "missing";
  files = CollectFileUnits(ctx, 1);
  EXPECT_EQ(files.highest, 1);
  EXPECT_THAT(reporter.Only("box "), ElementsAre(dir / "missing/FILES/1/0_0_0.bin|Error|warning",
                                                 dir / "missing/FILES/1/0_1_1.bin|Error|warning"));
  // Both units are still collected despite the failed dumps.
  EXPECT_EQ(files.chains[1].size(), 2u);
}

}  // namespace
}  // namespace veskar::fdiold
