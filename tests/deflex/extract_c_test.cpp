// Partition /c/ end to end: image bytes in, output tree and reporter calls out.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <iterator>

#include "c_writer.h"
#include "deflex/extract_c.h"
#include "platform/io_error.h"
#include "recording_reporter.h"
#include "temp_dir.h"
#include "test_bytes.h"

namespace veskar {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::CBlock;
using testing::CEntryBytes;
using testing::CImage;
using testing::Cut;
using testing::Join;
using Tree = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

// The tree below `root` with each file's bytes as text; folders end in "/".
Tree TreeText(const std::string& root) {
  // Copies each entry's bytes into a std::string so that whole trees can be compared against map
  // literals. Folder entries come out with empty text.
  Tree tree;
  for (const auto& [path, bytes] : testing::TreeOf(root)) {
    tree[path] = std::string(bytes.begin(), bytes.end());
  }
  return tree;
}

// Only the files of TreeText.
Tree FilesText(const std::string& root) {
  Tree files;
  for (const auto& [path, text] : TreeText(root)) {
    // A trailing '/' marks a folder, which is dropped here. back() assumes the path is not empty.
    if (path.back() != '/') files[path] = text;
  }
  return files;
}

// A block of another format: what partition /a/ would begin with.
Bytes ForeignBlock() {
  // One whole block of zero bytes carries neither the used mark nor 0xFFFF, so the scan stops in
  // front of it.
  return Bytes(0x20000, 0x00);
}

// Each test gets a fresh temporary folder, with the image at phone.smg and the output under out.
// Tests that run twice share both paths unless they change OutputDir.
class ExtractC : public ::testing::Test {
 protected:
  // The body runs after the members are built, so out already holds its path. dir is declared
  // before out and imagePath, which both read it, and it must stay first.
  ExtractC() { program.options.OutputDir = out; }

  // Writes the image beside the output folder and runs the extractor on it.
  void Run(const Bytes& image) {
    // Every call overwrites the same image path, so the file left behind is always the last image
    // run.
    testing::WriteFileBytes(imagePath, image);
    // Only the offset where partition /a/ begins is kept. Everything else is checked through the
    // output folder and the reporter.
    partitionABegins = deflex::ExtractPartitionC(program, reporter, imagePath).partitionABegins;
  }

  testing::TempDir dir;
  std::string out = dir / "out";
  // -1 is not a possible offset, so a test that checks it without calling Run fails.
  std::int64_t partitionABegins = -1;
  std::string imagePath = dir / "phone.smg";
  app::ProgramState program;
  testing::RecordingReporter reporter;
};

TEST_F(ExtractC, WritesFileIntoTableFolder) {
  CImage image;
  // Folder 3 appears in the tree as c/mobile/audio. A chunk size of 3 splits abcdef into two
  // chunks that must be joined.
  image.AddFile(4, CEntryBytes(3, u"a.txt"), BytesOf("abcdef"), 3);
  Run(image.Build(ForeignBlock()));

  EXPECT_EQ(TreeText(out), (Tree{{"c/", ""},
                                 {"c/mobile/", ""},
                                 {"c/mobile/audio/", ""},
                                 {"c/mobile/audio/a.txt", "abcdef"}}));
  EXPECT_EQ(reporter.calls, (Lines{"status Parsing partition /c/", "progress 0",
                                   "status Extracting a.txt", "progress 100", "status Done"}));
  // The foreign block after the single C block ends the partition at 0x20000.
  EXPECT_EQ(partitionABegins, 0x20000);
}

TEST_F(ExtractC, WritesBesideTheImageWithoutOutputFolder) {
  program.options.OutputDir.clear();
  CImage image;
  image.AddFile(0, CEntryBytes(0, u"x"), BytesOf("data"));
  Run(image.Build());
  const Tree files = FilesText(dir.path());
  // The two files are the image phone.smg and the extracted Phone/x.
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files.at("Phone/x"), "data");
}

TEST_F(ExtractC, AssemblesChunksByNumber) {
  CImage image;
  // 300000 bytes in chunks of 64 KiB fill more than two blocks.
  Bytes big(300000);
  for (std::size_t k = 0; k < big.size(); ++k) big[k] = static_cast<std::uint8_t>(k * 7);
  // 64 KiB chunks give four full chunks and a last one of 300000 - 262144 = 37856 bytes.
  image.AddFile(10, CEntryBytes(0, u"spread"), big, 0x10000);
  ASSERT_GE(image.BlockCount(), 3u);

  // The last copy of a chunk in the image wins, whatever block it is in.
  image.Block(0).AddChunk(7, 0, CEntryBytes(0, u"last-wins")).AddChunk(7, 1, BytesOf("A"));
  image.Block(0).AddChunk(7, 2, BytesOf("old"));
  // Block 5 holds the winning copy and also stretches the image to six blocks.
  image.Block(5).AddChunk(7, 2, BytesOf("new"));
  // Missing chunks add nothing; the highest chunk seen ends the file.
  image.Block(1).AddChunk(3, 0, CEntryBytes(0, u"gaps")).AddChunk(3, 1, BytesOf("one"));
  // Chunks 2 and 3 are absent, so the file is chunk 1 followed by chunk 4.
  image.Block(1).AddChunk(3, 4, BytesOf("four"));
  // Chunks arrive in any order and any block.
  image.Block(4).AddChunk(2, 2, BytesOf("-second"));
  image.Block(3).AddChunk(2, 1, BytesOf("first"));
  image.Block(2).AddChunk(2, 0, CEntryBytes(0, u"order"));
  // An entry alone gives an empty file; so does a chunk emptied later.
  image.Block(1).AddChunk(5, 0, CEntryBytes(0, u"empty"));
  image.Block(1).AddChunk(6, 0, CEntryBytes(0, u"emptied")).AddChunk(6, 1, BytesOf("x"));
  // This empty chunk replaces x under the same last-copy rule that gives last-wins its new.
  image.Block(4).AddChunk(6, 1, {});
  Run(image.Build());

  EXPECT_EQ(FilesText(out), (Tree{{"Phone/spread", std::string(big.begin(), big.end())},
                                  {"Phone/last-wins", "Anew"},
                                  {"Phone/gaps", "onefour"},
                                  {"Phone/order", "first-second"},
                                  {"Phone/empty", ""},
                                  {"Phone/emptied", ""}}));
  // No foreign block follows block 5, so partition /a/ begins where the image ends: 6 * 0x20000.
  EXPECT_EQ(partitionABegins, 6 * 0x20000);
}

// After an opening 0, each file reports 100 times its number over the highest file number, rounded
// half to even. For {0, 2, 4} that gives 0, 50 and 100, and a lone file 0 still reports 100.
TEST_F(ExtractC, ProgressFollowsFileNumbers) {
  struct Case {
    std::vector<std::uint16_t> files;
    Lines progress;
  };
  const Case cases[] = {
      {{0}, {"0", "100"}},
      {{0, 2, 4}, {"0", "0", "50", "100"}},
      // Halves go to the even neighbour: 0.5, 1.5 and 2.5 per cent.
      {{1, 3, 5, 200}, {"0", "0", "2", "2", "100"}},
  };
  for (const Case& c : cases) {
    testing::RecordingReporter recorder;
    CImage image;
    for (std::uint16_t fileNo : c.files) {
      // The name takes only the last digit, so 200 becomes f0. Contents are empty because only
      // progress is compared.
      image.AddFile(fileNo, CEntryBytes(0, u"f" + std::u16string(1, u'0' + fileNo % 10)), {});
    }
    testing::WriteFileBytes(imagePath, image.Build());
    // The fixture's program and output folder are shared by every case, so only the fresh recorder
    // is compared.
    deflex::ExtractPartitionC(program, recorder, imagePath);
    EXPECT_EQ(recorder.Only("progress "), c.progress) << c.files.size() << " files";
  }
}

TEST_F(ExtractC, HighestTableNumbersNeedNoDenseTable) {
  CImage image;
  // 9181 serves as both file and chunk number. A chunk numbered 9182 is ignored in
  // OutOfRangeRecordsWriteNothingAndCountForNothing.
  image.Block(0).AddChunk(9181, 0, CEntryBytes(0, u"far")).AddChunk(9181, 9181, BytesOf("end"));
  // Chunks 2 to 9180 never appear, so chunk 1 and chunk 9181 join directly.
  image.Block(0).AddChunk(9181, 1, BytesOf("start-"));
  Run(image.Build());
  EXPECT_EQ(FilesText(out), (Tree{{"Phone/far", "start-end"}}));
  EXPECT_EQ(reporter.Only("progress "), (Lines{"0", "100"}));
}

// How the scan finds where partition /c/ ends.
struct ScanCase {
  const char* what;
  // The captureless lambdas in kScanCases convert to this pointer.
  Bytes (*image)();
  std::int32_t partitionBase;
  Tree files;
};

// A block whose records and data lie in its first 0x100 bytes, so that it
// can be cut short: file `fileNo` named `name` holding `contents`.
CBlock LowBlock(std::uint16_t fileNo, std::u16string_view name, const std::string& contents,
                std::uint16_t mark = testing::kCMarkUsed) {
  // Records hold length, offset, file number and chunk number. The entry sits at 0x40 and the
  // contents at 0x80, so both stay below 0x100 only while the entry has at most 0x40 bytes and the
  // contents at most 0x80.
  CBlock block(mark);
  const Bytes entry = CEntryBytes(0, name);
  block.AddRecord({static_cast<std::uint32_t>(entry.size()), 0x40, fileNo, 0});
  block.AddRecord({static_cast<std::uint32_t>(contents.size()), 0x80, fileNo, 1});
  std::copy(entry.begin(), entry.end(), block.bytes().begin() + 0x40);
  std::copy(contents.begin(), contents.end(), block.bytes().begin() + 0x80);
  return block;
}

Bytes First() {
  return LowBlock(1, u"one", "1").bytes();
}

const ScanCase kScanCases[] = {
    {"one block, nothing after it", [] { return First(); }, 0x20000, {{"Phone/one", "1"}}},
    {"erased blocks are passed over",
     [] {
       // The erased, record-free middle block is skipped, but the scan reads on, so the base is 3
       // * 0x20000.
       return Join({First(), CBlock(0xFFFF).bytes(), LowBlock(2, u"two", "2").bytes()});
     },
     0x60000,
     {{"Phone/one", "1"}, {"Phone/two", "2"}}},
    {"erased block with records is read",
     [] {
       // The 0xFFFF mark does not hide the block's records.
       return Join({First(), LowBlock(2, u"two", "2", 0xFFFF).bytes()});
     },
     0x40000,
     {{"Phone/one", "1"}, {"Phone/two", "2"}}},
    {"first foreign block ends the partition",
     [] {
       // The valid C block after the foreign one is never read.
       return Join({First(), ForeignBlock(), LowBlock(2, u"two", "2").bytes()});
     },
     0x20000,
     {{"Phone/one", "1"}}},
    {"half a mark is foreign",
     [] {
       // Mark 0xB4FF is handled like a foreign block: nothing is read from it and the base stays
       // at one block.
       return Join({First(), LowBlock(2, u"two", "2", 0xB4FF).bytes()});
     },
     0x20000,
     {{"Phone/one", "1"}}},
    {"foreign first block",
     [] {
       return Join({ForeignBlock(), First()});
     },
     0,
     {}},
    {"empty image", [] { return Bytes{}; }, 0, {}},
    {"short final block is read",
     [] {
       // The base is where the image ends, 0x20000 + 0x100, not a whole block further on.
       return Join({First(), Cut(LowBlock(2, u"two", "2").bytes(), 0x100)});
     },
     0x20100,
     {{"Phone/one", "1"}, {"Phone/two", "2"}}},
    {"bytes missing from a short block read as FF",
     [] {
       CBlock block;
       // The 0x20 bytes at 0xF0 straddle the cut at 0x100, leaving 0x10 bytes present and 0x10
       // missing.
       block.AddRecord({0x20, 0xF0, 3, 1});
       std::fill_n(block.bytes().begin() + 0xF0, 0x10, 'x');
       // What the block before holds there must not show through.
       Bytes first = First();
       // A reader that reused the previous block's buffer would show these z bytes in the missing
       // half.
       std::fill_n(first.begin() + 0x100, 0x10, 'z');
       // File 3 has no entry, so it becomes the program's first unnamed file, 0.tmp.
       return Join({first, Cut(block.bytes(), 0x100)});
     },
     0x20100,
     {{"Phone/one", "1"}, {"Phone/0.tmp", std::string(0x10, 'x') + std::string(0x10, '\xFF')}}},
    {"one byte FF is an erased block",
     [] {
       // A single 0xFF byte counts as an erased block: nothing is read, yet the base moves past
       // it.
       return Join({First(), Bytes{0xFF}});
     },
     0x20001,
     {{"Phone/one", "1"}}},
    {"short foreign block",
     [] {
       return Join({First(), Bytes(0x10, 0x00)});
     },
     0x20000,
     {{"Phone/one", "1"}}},
};

// GoogleTest finds this through argument lookup and prints the case description instead of raw
// bytes.
void PrintTo(const ScanCase& c, std::ostream* os) {
  *os << c.what;
}

class ScanEnd : public ExtractC, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanEnd, SetsPartitionBaseAndReadsOnlyPartitionC) {
  Run(GetParam().image());
  EXPECT_EQ(partitionABegins, GetParam().partitionBase);
  EXPECT_EQ(FilesText(out), GetParam().files);
  const Lines status = reporter.Only("status ");
  // Both status texts must hold for every case, the empty image included.
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.front(), "Parsing partition /c/");
  EXPECT_EQ(status.back(), "Done");
}

// Parameter names may contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Images, ScanEnd, ::testing::ValuesIn(kScanCases), [](const auto& info) {
  std::string name = info.param.what;
  for (char& c : name) {
    // The cast stops bytes above 0x7F from reaching isalnum as negative values.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});

TEST_F(ExtractC, EmptyPartitionStillReportsItsStatusTexts) {
  Run(ForeignBlock());
  EXPECT_EQ(reporter.calls, (Lines{"status Parsing partition /c/", "progress 0", "status Done"}));
  // Not even the output folder is created when nothing is written.
  EXPECT_EQ(TreeText(out), Tree{});
}

TEST_F(ExtractC, OutOfRangeRecordsWriteNothingAndCountForNothing) {
  CImage image;
  image.AddFile(1, CEntryBytes(0, u"kept"), BytesOf("k"));
  // File 100 seen only through a record whose data leave the block: no
  // unnamed file for it, and it does not stretch the progress scale.
  image.Block(0).AddRecord({0x10, 0x1FFF8, 100, 1});
  image.Block(0).AddRecord({0x10, 0x100, 1, 9182});
  Run(image.Build());
  EXPECT_EQ(FilesText(out), (Tree{{"Phone/kept", "k"}}));
  // File 1 stays the highest number. Had file 100 counted, file 1 would report 1 instead of 100.
  EXPECT_EQ(reporter.Only("progress "), (Lines{"0", "100"}));
}

TEST_F(ExtractC, SecondImageSeesNoChunkOfTheFirst) {
  CImage first;
  // Three-byte chunks give file 1 two data chunks. If the first one lingered into the next run, x
  // would read AAACCC.
  first.AddFile(1, CEntryBytes(0, u"x"), BytesOf("AAABBB"), 3);
  first.AddFile(2, CEntryBytes(0, u"only-first"), BytesOf("1"));
  Run(first.Build());

  CImage second;
  second.Block(0).AddChunk(1, 0, CEntryBytes(0, u"x")).AddChunk(1, 2, BytesOf("CCC"));
  program.options.OutputDir = dir / "second";
  Run(second.Build());
  // only-first is also absent, so nothing from the first image is written again.
  EXPECT_EQ(FilesText(dir / "second"), (Tree{{"Phone/x", "CCC"}}));
}

TEST_F(ExtractC, SecondRunKeepsTheFirstRunsFiles) {
  auto imageWith = [](const std::string& contents) {
    CImage image;
    image.AddFile(1, CEntryBytes(3, u"a.txt"), BytesOf(contents));
    return image.Build();
  };
  Run(imageWith("first"));
  Run(imageWith("second"));
  // The second run finds a.txt from the first one and appends 1.
  EXPECT_EQ(reporter.Only("status Extracting "), (Lines{"a.txt", "a.txt1"}));
  // The name is tested once: a third run replaces a.txt1.
  Run(imageWith("third"));
  EXPECT_EQ(FilesText(out),
            (Tree{{"c/mobile/audio/a.txt", "first"}, {"c/mobile/audio/a.txt1", "third"}}));
}

TEST_F(ExtractC, UnnamedFilesDrawOneSequenceForTheProgramsLife) {
  CImage image;
  image.Block(0).AddChunk(1, 1, BytesOf("no entry"));
  // An empty chunk 0 gives no name either, so file 2 draws the next number of the sequence.
  image.Block(0).AddChunk(2, 0, {}).AddChunk(2, 1, BytesOf("empty entry"));
  Run(image.Build());
  EXPECT_EQ(FilesText(out), (Tree{{"Phone/0.tmp", "no entry"}, {"Phone/1028.tmp", "empty entry"}}));

  CImage later;
  later.Block(0).AddChunk(5, 1, BytesOf("later run"));
  program.options.OutputDir = dir / "later";
  Run(later.Build());
  // The sequence continues across runs of one program, so this run draws its third value.
  EXPECT_EQ(FilesText(dir / "later"), (Tree{{"Phone/28213.tmp", "later run"}}));

  // Another program starts its own sequence.
  app::ProgramState fresh;
  fresh.options.OutputDir = dir / "fresh";
  // This reads the image still at imagePath, the later one, with a program whose sequence starts
  // again.
  deflex::ExtractPartitionC(fresh, reporter, imagePath);
  EXPECT_EQ(FilesText(dir / "fresh"), (Tree{{"Phone/0.tmp", "later run"}}));
}

// Folder entries in file-number order, files before and after them.
Bytes FolderImage() {
  CImage image;
  // Folder 0xFFFE is not declared yet, so early.txt waits in Phone until Docs takes that number.
  image.AddFile(1, CEntryBytes(0xFFFE, u"early.txt"), BytesOf("e"));
  // 0xFFFF and 0xFFF0 are never declared, so stay.txt and never.txt remain in Phone.
  image.AddFile(2, CEntryBytes(0xFFFF, u"stay.txt"), BytesOf("s"));
  image.AddFile(3, CEntryBytes(0xFFF0, u"never.txt"), BytesOf("n"));
  // Registered as 0xFFFE; its data chunks make no file.
  image.AddFile(4, CEntryBytes(3, u"Docs", true), BytesOf("ignored"));
  // Sub.dir appears as Sub inside Docs.
  image.AddFile(5, CEntryBytes(0xFFFE, u"Sub.dir", true), {});  // 0xFFFD
  image.AddFile(6, CEntryBytes(0xFFFD, u"late.txt"), BytesOf("l"));
  // Because 0xFFF0 is unknown, Top lands directly in the output folder.
  image.AddFile(7, CEntryBytes(0xFFF0, u"Top", true), {});  // 0xFFFC, in the output folder
  image.AddFile(8, CEntryBytes(0xFFFC, u"in-top"), BytesOf("t"));
  image.AddFile(9, CEntryBytes(37, u"lic"), BytesOf("p"));
  return image.Build();
}

TEST_F(ExtractC, FolderEntriesAndPendingMoves) {
  Run(FolderImage());
  EXPECT_EQ(TreeText(out), (Tree{{"Phone/", ""},
                                 {"Phone/stay.txt", "s"},
                                 {"Phone/never.txt", "n"},
                                 {"Top/", ""},
                                 {"Top/in-top", "t"},
                                 {"c/", ""},
                                 {"c/mobile/", ""},
                                 {"c/mobile/audio/", ""},
                                 {"c/mobile/audio/Docs/", ""},
                                 {"c/mobile/audio/Docs/early.txt", "e"},
                                 {"c/mobile/audio/Docs/Sub/", ""},
                                 {"c/mobile/audio/Docs/Sub/late.txt", "l"},
                                 {"c/mobile/licenses/", ""},
                                 {"c/mobile/licenses/picture/", ""},
                                 {"c/mobile/licenses/picture/lic", "p"}}));
  // Folder entries change no status text.
  EXPECT_EQ(reporter.Only("status "),
            (Lines{"Parsing partition /c/", "Extracting early.txt", "Extracting stay.txt",
                   "Extracting never.txt", "Extracting late.txt", "Extracting in-top",
                   "Extracting lic", "Done"}));
  // There is one opening 0 and one step for each of the nine file numbers, folder entries
  // included.
  EXPECT_EQ(reporter.Only("progress ").size(), 10u);
}

TEST_F(ExtractC, PendingFileWhoseTargetExistsStaysInPhone) {
  Run(FolderImage());
  // Clearing the calls lets the box check see only the second run.
  reporter.calls.clear();
  Run(FolderImage());
  const Tree files = FilesText(out);
  // early.txt was moved away in the first run, so it is written under its
  // own name again and cannot be moved onto the first run's copy.
  EXPECT_EQ(files.at("Phone/early.txt"), "e");
  EXPECT_EQ(files.at("c/mobile/audio/Docs/early.txt"), "e");
  EXPECT_EQ(files.count("c/mobile/audio/Docs/early.txt1"), 0u);
  // stay.txt is never moved, so its second copy takes the 1 suffix in Phone.
  EXPECT_EQ(files.at("Phone/stay.txt1"), "s");
  // Numbering starts afresh: the second run's 0xFFFD is Sub again.
  EXPECT_EQ(files.at("c/mobile/audio/Docs/Sub/late.txt1"), "l");
  EXPECT_EQ(files.at("Top/in-top1"), "t");
  EXPECT_TRUE(reporter.Only("box ").empty());
}

TEST_F(ExtractC, PendingPathThatIsAFolderIsNeverMoved) {
  CImage image;
  image.AddFile(1, CEntryBytes(0, u"x", true), {});  // 0xFFFE: the folder Phone/x
  image.AddFile(2, CEntryBytes(0xFFFE, u"inside"), BytesOf("i"));
  // Meant for 0xFFFD, which is declared later; its path is the folder's.
  image.AddFile(3, CEntryBytes(0xFFFD, u"x"), BytesOf("f"));
  image.AddFile(4, CEntryBytes(3, u"Later", true), {});  // 0xFFFD
  Run(image.Build());
  // Writing file 3 fails because a folder already occupies Phone/x. The box text joins the path,
  // the error name and none with |.
  EXPECT_EQ(reporter.Only("box "), Lines{out + "/Phone/x|FileName Error|none"});
  // Later stays empty because the failed file is never moved into it.
  EXPECT_EQ(TreeText(out), (Tree{{"Phone/", ""},
                                 {"Phone/x/", ""},
                                 {"Phone/x/inside", "i"},
                                 {"c/", ""},
                                 {"c/mobile/", ""},
                                 {"c/mobile/audio/", ""},
                                 {"c/mobile/audio/Later/", ""}}));
}

TEST_F(ExtractC, FileThatCannotBeSavedIsReportedAndTheRunGoesOn) {
  // A folder at the target path makes writing Phone/blocked fail.
  ASSERT_TRUE(program.fs().CreateFolderTree(out + "/Phone/blocked"));
  CImage image;
  image.AddFile(1, CEntryBytes(0, u"blocked"), BytesOf("b"));
  // An empty name: the path is the folder's own.
  image.AddFile(2, CEntryBytes(0, u""), BytesOf("e"));
  // So is a 12-byte entry: folder 3 and no name.
  image.Block(0).AddChunk(3, 0, testing::Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3});
  image.AddFile(4, CEntryBytes(0, u"fine"), BytesOf("f"));
  Run(image.Build());

  // Each failure gives one box with the full path and still advances progress, so the four files
  // report 25, 50, 75 and 100.
  EXPECT_EQ(
      reporter.calls,
      (Lines{"status Parsing partition /c/", "progress 0", "status Extracting blocked",
             "box " + out + "/Phone/blocked|FileName Error|none", "progress 25",
             "status Extracting ", "box " + out + "/Phone/|FileName Error|none", "progress 50",
             "status Extracting ", "box " + out + "/c/mobile/audio/|FileName Error|none",
             "progress 75", "status Extracting fine", "progress 100", "status Done"}));
  EXPECT_EQ(FilesText(out), (Tree{{"Phone/fine", "f"}}));
}

TEST_F(ExtractC, NamesFromTheImageStayInsideTheirFolder) {
  CImage image;
  std::uint16_t fileNo = 0;
  for (std::u16string name : {u"..", u".", u"a/b", u"c\\d", u"../up", u"x:y", u"/"}) {
    image.AddFile(fileNo++, CEntryBytes(0, name), BytesOf("n"));
  }
  image.AddFile(fileNo++, CEntryBytes(0, u"../../up.dir", true), {});  // 0xFFFE
  image.AddFile(fileNo++, CEntryBytes(3, u"..\\..", true), {});        // 0xFFFD
  image.AddFile(fileNo++, CEntryBytes(0xFFFD, u".."), BytesOf("i"));
  Run(image.Build());

  // Dot names gain a leading underscore, slashes and backslashes become underscores, and the colon
  // is kept.
  EXPECT_EQ(TreeText(out), (Tree{{"Phone/", ""},
                                 {"Phone/_..", "n"},
                                 {"Phone/_.", "n"},
                                 {"Phone/a_b", "n"},
                                 {"Phone/c_d", "n"},
                                 {"Phone/.._up", "n"},
                                 {"Phone/x:y", "n"},
                                 {"Phone/_", "n"},
                                 {"Phone/.._.._up/", ""},
                                 {"c/", ""},
                                 {"c/mobile/", ""},
                                 {"c/mobile/audio/", ""},
                                 {"c/mobile/audio/_./", ""},
                                 {"c/mobile/audio/_./_..", "i"}}));
  // Nothing beside the output folder but the image.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);
}

TEST_F(ExtractC, NamesInWindows1252) {
  program.fs().setCodePage(platform::CodePage::Windows1252);
  CImage image;
  image.AddFile(0, CEntryBytes(0, u"caf\u00E9\u4E2D"), BytesOf("c"));
  Run(image.Build());
  // Windows-1252 encodes é as 0xE9 and has no CJK character, which becomes ?.
  EXPECT_EQ(reporter.Only("status Extracting "), Lines{"caf\xE9?"});
  // The name on disk is the same text in UTF-8, with é as C3 A9.
  EXPECT_EQ(FilesText(out), (Tree{{"Phone/caf\xC3\xA9?", "c"}}));
}

TEST_F(ExtractC, MissingImageEndsTheRunWithTheFileError) {
  const std::string missing = dir / "missing.smg";
  try {
    deflex::ExtractPartitionC(program, reporter, missing);
    FAIL() << "no error";
  } catch (const platform::IoError& e) {
    EXPECT_EQ(e.path(), missing);
  }
  // The error is thrown before the first status call, and nothing is written.
  EXPECT_TRUE(reporter.calls.empty());
  EXPECT_EQ(TreeText(out), Tree{});
}

}  // namespace
}  // namespace veskar
