/*
 * Tests ProcessFile, the job run on one input. The tests check which inputs count as a ".hs" dump
 * and which as an image, and the order of reporter calls. They also check that no descriptor below
 * the output folder outlives a job, how a failing job ends, and the single end-of-job warning for
 * names the code page cannot hold. Each test has its own temporary folder and ProgramState, and
 * reads the recording reporter's calls as lines of text.
 */
#include "app/process_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "c_writer.h"
#include "fdi_objects.h"
#include "hs_writer.h"
#include "platform/io_error.h"
#include "platform/paths.h"
#include "recording_reporter.h"
#include "temp_dir.h"

namespace veskar::app {
namespace {

using Lines = std::vector<std::string>;

// The line the recording reporter writes for the box that ends a finished job: message, empty
// title and icon, joined by "|".
const std::string kComplete = "box Parsing complete||information";

class ProcessFileTest : public ::testing::Test {
 protected:
  // Runs one job on `relative` below the temporary folder, created empty
  // unless it exists.
  Lines Job(const std::string& relative) {
    const std::string path = dir / relative;
    // An input the test already wrote is left as it is. Only a missing input is made as an empty
    // file, together with its folders, so "x.hs/file" gets a folder named "x.hs".
    if (!state.fs().FileExists(path)) {
      state.fs().CreateFolderTree(platform::FolderOf(path));
      testing::WriteFileBytes(path, {});
    }
    testing::RecordingReporter reporter;
    ProcessFile(state, reporter, path);
    return reporter.calls;
  }

  static bool RanPartitionC(const Lines& calls) {
    // Only an image job parses partition /c/, so this status line tells an image job from a dump
    // job.
    return std::find(calls.begin(), calls.end(), "status Parsing partition /c/") != calls.end();
  }

  testing::TempDir dir;
  // One state serves every Job call of a test, so a later job starts from whatever an earlier job
  // left in it.
  ProgramState state;
};

TEST_F(ProcessFileTest, OnlyALowerCaseHsExtensionIsADump) {
  struct Case {
    const char* file;
    bool image;
  };
  // A dump needs exactly ".hs", in lower case and in the last component. "x.hs/file" is a file
  // named "file" inside a folder named "x.hs".
  const Case cases[] = {
      {"phone.smg", true},   {"dump.hs", false},  {"dump.HS", true}, {"dump.Hs", true},
      {"dump.hs.bin", true}, {"x.hs/file", true}, {"noext", true},   {"image.bin", true},
  };
  for (const Case& c : cases) {
    const Lines calls = Job(c.file);
    EXPECT_EQ(RanPartitionC(calls), c.image) << c.file;
    ASSERT_FALSE(calls.empty()) << c.file;
    // Every input here is an empty file, and both kinds of job must still end with the completion
    // box.
    EXPECT_EQ(calls.back(), kComplete) << c.file;
  }
}

// Nothing holds the output folder once a job has ended, however it ended: a
// removable disk can be unmounted between jobs.
TEST_F(ProcessFileTest, NoDescriptorOfTheOutputFolderOutlivesTheJob) {
  // Counts this process's descriptors whose /proc/self/fd link starts with the temporary folder's
  // path. A link that cannot be read is skipped.
  const auto heldBelowDir = [&] {
    int held = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
      if (!error && target.rfind(dir.path(), 0) == 0) ++held;
    }
    return held;
  };
  testing::CImage c;
  c.AddFile(1, testing::CEntryBytes(3, u"c.txt"), testing::BytesOf("c"));
  testing::FdiImageBuilder a(fdiold::kSmallBlockSize);
  a.SingleFile(10, {.name = u"a.txt", .stamp = 1, .folder = 3}, testing::BytesOf("a"));
  a.blocks()[0].SetSignature(false);
  // Build is given partition /a/'s bytes, so the image holds both partitions.
  testing::WriteFileBytes(dir / "phone.smg", c.Build(a.ImageBytes()));
  testing::RecordingReporter reporter;

  ProcessFile(state, reporter, dir / "phone.smg");
  EXPECT_EQ(reporter.calls.back(), kComplete);
  EXPECT_EQ(heldBelowDir(), 0);

  // A file where partition /a/'s folder goes ends the job after /c/ wrote.
  std::filesystem::remove_all(dir / "a");
  testing::WriteFileBytes(dir / "a", testing::BytesOf("in the way"));
  // The second job ends by exception, and it still must have closed every descriptor it opened
  // below dir.
  EXPECT_THROW(ProcessFile(state, reporter, dir / "phone.smg"), platform::IoError);
  EXPECT_EQ(heldBelowDir(), 0);
}

TEST_F(ProcessFileTest, ImageJobShowsTheBarAroundBothPartitions) {
  testing::CImage image;
  image.AddFile(0, testing::CEntryBytes(0, u"a"), testing::BytesOf("a"));
  image.AddFile(1, testing::CEntryBytes(0, u"b"), testing::BytesOf("b"));
  testing::WriteFileBytes(dir / "phone.smg", image.Build());

  const Lines calls = Job("phone.smg");
  // The exact opening expected from partition /c/ with its two files. Lines between this opening
  // and the last two are not checked.
  const Lines partitionC = {
      "visible 1",  "status Parsing partition /c/", "progress 0",   "status Extracting a",
      "progress 0", "status Extracting b",          "progress 100", "status Done"};
  ASSERT_GE(calls.size(), partitionC.size() + 2);
  EXPECT_EQ(Lines(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(partitionC.size())),
            partitionC);
  // The bar is hidden once, just before the single completion box.
  EXPECT_EQ(Lines(calls.end() - 2, calls.end()), (Lines{"visible 0", kComplete}));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), kComplete), 1);
  // File b of the image lands in a "Phone" folder beside the input.
  EXPECT_TRUE(state.fs().FileExists(dir / "Phone/b"));
}

TEST_F(ProcessFileTest, MissingFileEndsTheJobWithTheFileError) {
  const std::string missing = dir / "missing.smg";
  testing::RecordingReporter reporter;
  try {
    ProcessFile(state, reporter, missing);
    // ProcessFile must throw for a missing input, so reaching this line fails the test.
    FAIL() << "no error";
  } catch (const platform::IoError& e) {
    // The error names the input path exactly as it was passed.
    EXPECT_EQ(e.path(), missing);
  }
  // No later step: the bar stays shown and no "Parsing complete".
  EXPECT_EQ(reporter.calls, Lines{"visible 1"});

  // The next job starts afresh.
  EXPECT_EQ(Job("phone.smg").back(), kComplete);
}

// Names read from an image that the code page lacks characters of are
// counted once each per job, in one warning at its end. A ".hs" dump's names
// are bytes that stand as they are and lose nothing.
struct LostNamesCase {
  const char* name;
  platform::CodePage page;
  std::vector<std::u16string> cNames;  // files of partition /c/
  std::vector<std::u16string> aNames;  // files of partition /a/
  const char* hsName;                  // a ".hs" dump's file instead, when set
  const char* warning;                 // "" for none
};

// The warning text for one lost name under code page 1252, shared by the cases that expect it.
const std::string kLostOne =
    "1 name lost characters to code page 1252: \"?\" stands for each character it lacks";

// Counting goes by the name as read. The same name in both partitions counts once, while two
// different names that both narrow to "?.txt" count twice.
const LostNamesCase kLostNamesCases[] = {
    {"NamesThePageHas",
     platform::CodePage::Windows1252,
     {u"caf\u00e9 \u20ac?.txt"},
     {u"na\u00efve.txt"},
     nullptr,
     ""},
    {"PartitionCName",
     platform::CodePage::Windows1252,
     {u"\u0414\u0435\u043b\u043e.txt", u"b"},
     {},
     nullptr,
     kLostOne.c_str()},
    {"PartitionAName",
     platform::CodePage::Windows1252,
     {},
     {u"a", u"\u4e2d.txt"},
     nullptr,
     kLostOne.c_str()},
    {"CharacterOutsideTheBasicPlane",
     platform::CodePage::Windows1252,
     {},
     {u"\U0001F600.txt"},
     nullptr,
     kLostOne.c_str()},
    {"SameNameInBothPartitionsCountsOnce",
     platform::CodePage::Windows1252,
     {u"\u4e2d.txt"},
     {u"\u4e2d.txt"},
     nullptr,
     kLostOne.c_str()},
    {"NamesThatNarrowAlikeCountApart",
     platform::CodePage::Windows1252,
     {u"\u0414.txt", u"\u0416.txt"},
     {u"\u4e2d.txt"},
     nullptr,
     "3 names lost characters to code page 1252: \"?\" stands for each character it lacks"},
    {"Utf8KeepsEveryCharacter",
     platform::CodePage::Utf8,
     {u"\u0414\u0435\u043b\u043e.txt"},
     {u"\u4e2d.txt"},
     nullptr,
     ""},
    // Partition /a/ narrows each code unit on its own: a character outside
    // the Basic Multilingual Plane is "??" also in UTF-8; /c/ keeps it.
    {"Utf8PartitionAOutsideTheBasicPlane",
     platform::CodePage::Utf8,
     {u"\U0001F600.txt"},
     {u"\U0001F601.txt"},
     nullptr,
     "1 name lost characters to code page UTF-8: \"?\" stands for each character it lacks"},
    {"HsNameIn1252", platform::CodePage::Windows1252, {}, {}, "a/caf\xe9\x81.txt", ""},
    {"HsNameInUtf8", platform::CodePage::Utf8, {}, {}, "a/\xd0\x94\xff.txt", ""},
};

class LostNames : public ::testing::TestWithParam<LostNamesCase> {
 protected:
  testing::TempDir dir;
  ProgramState state;
};

TEST_P(LostNames, OneWarningCountsTheNamesAtTheEndOfTheJob) {
  const LostNamesCase& c = GetParam();
  state.fs().setCodePage(c.page);
  std::string input = dir / "phone.smg";
  if (c.hsName != nullptr) {
    // Only the ".hs" extension makes a dump job, so dump cases use a different input name.
    input = dir / "dump.hs";
    testing::HsDump().FileName(c.hsName).FileData(testing::BytesOf("x")).FileClose().Save(input);
  } else {
    testing::CImage image;
    // Each name gets its own number, counting up from 0 in /c/ and from 10 in /a/.
    std::uint16_t fileNo = 0;
    for (const std::u16string& name : c.cNames) {
      image.AddFile(fileNo++, testing::CEntryBytes(3, name), testing::BytesOf("c"));
    }
    testing::Bytes partitionA;
    // With no /a/ names, the image is built with an empty /a/ part.
    if (!c.aNames.empty()) {
      testing::FdiImageBuilder a(fdiold::kSmallBlockSize);
      std::uint16_t object = 10;
      for (const std::u16string& name : c.aNames) {
        a.SingleFile(object++, {.name = name, .stamp = 1, .folder = 3}, testing::BytesOf("a"));
      }
      a.blocks()[0].SetSignature(false);
      partitionA = a.ImageBytes();
    }
    testing::WriteFileBytes(input, image.Build(partitionA));
  }
  testing::RecordingReporter reporter;

  ProcessFile(state, reporter, input);

  // An empty warning text means the job must warn of nothing. The whole list of warnings is
  // compared, so any extra warning also fails the test.
  const Lines expected = *c.warning == '\0' ? Lines{} : Lines{c.warning};
  EXPECT_EQ(reporter.Only("warning "), expected);
  EXPECT_EQ(reporter.calls.back(), kComplete);
}

INSTANTIATE_TEST_SUITE_P(Names, LostNames, ::testing::ValuesIn(kLostNamesCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veskar::app
