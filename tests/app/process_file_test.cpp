#include "app/process_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "c_writer.h"
#include "fdi_objects.h"
#include "platform/io_error.h"
#include "platform/paths.h"
#include "recording_reporter.h"
#include "temp_dir.h"

namespace veskar::app {
namespace {

using Lines = std::vector<std::string>;

const std::string kComplete = "box Parsing complete||information";

class ProcessFileTest : public ::testing::Test {
 protected:
  // Runs one job on `relative` below the temporary folder, created empty
  // unless it exists.
  Lines Job(const std::string& relative) {
    const std::string path = dir / relative;
    if (!state.fs().FileExists(path)) {
      state.fs().CreateFolderTree(platform::FolderOf(path));
      testing::WriteFileBytes(path, {});
    }
    testing::RecordingReporter reporter;
    ProcessFile(state, reporter, path);
    return reporter.calls;
  }

  static bool RanPartitionC(const Lines& calls) {
    return std::find(calls.begin(), calls.end(), "status Parsing partition /c/") != calls.end();
  }

  testing::TempDir dir;
  ProgramState state;
};

TEST_F(ProcessFileTest, OnlyALowerCaseHsExtensionIsADump) {
  struct Case {
    const char* file;
    bool image;
  };
  const Case cases[] = {
      {"phone.smg", true},   {"dump.hs", false},  {"dump.HS", true}, {"dump.Hs", true},
      {"dump.hs.bin", true}, {"x.hs/file", true}, {"noext", true},   {"image.bin", true},
  };
  for (const Case& c : cases) {
    const Lines calls = Job(c.file);
    EXPECT_EQ(RanPartitionC(calls), c.image) << c.file;
    ASSERT_FALSE(calls.empty()) << c.file;
    EXPECT_EQ(calls.back(), kComplete) << c.file;
  }
}

// Nothing holds the output folder once a job has ended, however it ended: a
// removable disk can be unmounted between jobs.
TEST_F(ProcessFileTest, NoDescriptorOfTheOutputFolderOutlivesTheJob) {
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
  testing::WriteFileBytes(dir / "phone.smg", c.Build(a.ImageBytes()));
  testing::RecordingReporter reporter;

  ProcessFile(state, reporter, dir / "phone.smg");
  EXPECT_EQ(reporter.calls.back(), kComplete);
  EXPECT_EQ(heldBelowDir(), 0);

  // A file where partition /a/'s folder goes ends the job after /c/ wrote.
  std::filesystem::remove_all(dir / "a");
  testing::WriteFileBytes(dir / "a", testing::BytesOf("in the way"));
  EXPECT_THROW(ProcessFile(state, reporter, dir / "phone.smg"), platform::IoError);
  EXPECT_EQ(heldBelowDir(), 0);
}

TEST_F(ProcessFileTest, ImageJobShowsTheBarAroundBothPartitions) {
  testing::CImage image;
  image.AddFile(0, testing::CEntryBytes(0, u"a"), testing::BytesOf("a"));
  image.AddFile(1, testing::CEntryBytes(0, u"b"), testing::BytesOf("b"));
  testing::WriteFileBytes(dir / "phone.smg", image.Build());

  const Lines calls = Job("phone.smg");
  const Lines partitionC = {
      "visible 1",  "status Parsing partition /c/", "progress 0",   "status Extracting a",
      "progress 0", "status Extracting b",          "progress 100", "status Done"};
  ASSERT_GE(calls.size(), partitionC.size() + 2);
  EXPECT_EQ(Lines(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(partitionC.size())),
            partitionC);
  EXPECT_EQ(Lines(calls.end() - 2, calls.end()), (Lines{"visible 0", kComplete}));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), kComplete), 1);
  EXPECT_TRUE(state.fs().FileExists(dir / "Phone/b"));
}

TEST_F(ProcessFileTest, MissingFileEndsTheJobWithTheFileError) {
  const std::string missing = dir / "missing.smg";
  testing::RecordingReporter reporter;
  try {
    ProcessFile(state, reporter, missing);
    FAIL() << "no error";
  } catch (const platform::IoError& e) {
    EXPECT_EQ(e.path(), missing);
  }
  // No later step: the bar stays shown and no "Parsing complete".
  EXPECT_EQ(reporter.calls, Lines{"visible 1"});

  // The next job starts afresh.
  EXPECT_EQ(Job("phone.smg").back(), kComplete);
}

}  // namespace
}  // namespace veskar::app
