// Input that another program shortens while a job reads it, or whose medium
// fails: the job ends with the input/output error naming the input, keeps
// what it wrote, and the next job runs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/process_file.h"
#include "c_writer.h"
#include "cli/cli.h"
#include "fdi_objects.h"
#include "hs_writer.h"
#include "platform/file_reading.h"
#include "platform/io_error.h"
#include "recording_reporter.h"
#include "shrinking_file_system.h"
#include "temp_dir.h"

namespace veskar {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::ReadFileBytes;
namespace fs = std::filesystem;

// Partition /c/ with a.txt, then partition /a/ (small blocks) with one.txt.
Bytes SampleImage() {
  testing::CImage c;
  c.AddFile(1, testing::CEntryBytes(3, u"a.txt"), BytesOf("abc"));
  testing::FdiImageBuilder a(fdiold::kSmallBlockSize);
  testing::FileHeaderFields header;
  header.name = u"one.txt";
  header.stamp = 1;
  header.folder = 3;
  a.SingleFile(10, header, BytesOf("first"));
  a.blocks()[0].SetSignature(false);
  return c.Build(a.ImageBytes());
}

constexpr const char* kCFile = "c/mobile/audio/a.txt";
constexpr const char* kAFile = "a/mobile/audio/one.txt";

class InputShrinks : public ::testing::Test {
 protected:
  InputShrinks() : program(std::make_unique<testing::ShrinkingFileSystem>()) {
    program.options.OutputDir = out;
    fs::create_directories(out);
  }

  testing::ShrinkingFileSystem& files() {
    return static_cast<testing::ShrinkingFileSystem&>(program.fs());
  }

  // Runs a job on `input`, shrinking it as set up; the message of the
  // input/output error that ended it ("" when it completed).
  std::string Run(const std::string& input) {
    files().hit = [input](const std::string& path) { return path == input; };
    try {
      app::ProcessFile(program, reporter, input);
    } catch (const platform::IoError& e) {
      EXPECT_EQ(e.path(), input);
      return e.message();
    }
    return "";
  }

  testing::TempDir dir;
  std::string out = dir / "out";
  app::ProgramState program;
  testing::RecordingReporter reporter;
};

TEST_F(InputShrinks, AnImageEndsTheJobWithTheErrorAndKeepsWhatWasWritten) {
  const Bytes image = SampleImage();
  struct Case {
    const char* what;
    // 0: the one read of the image, which both partitions share; 1: a read
    // after it, which never comes.
    int atRead;
    std::int64_t toBytes;
    bool fails;
    std::string message;
    bool cWritten;
  };
  const std::string shorter = platform::kFileBecameShorter;
  const std::vector<Case> cases = {
      {"cut to nothing before partition /c/", 0, 0, false, shorter, false},
      {"cut in half before partition /c/", 0, 0x10000, false, shorter, false},
      {"cut to nothing after the image was read", 1, 0, false, "", true},
      {"cut by one byte after the image was read", 1, std::int64_t(image.size()) - 1, false, "",
       true},
      {"medium fails under the read", 0, 0, true, std::strerror(EIO), false},
      {"medium fails after the image was read", 1, 0, true, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out);
    const std::string input = dir / (std::to_string(&c - cases.data()) + ".smg");
    testing::WriteFileBytes(input, image);
    program.setFileSystem(std::make_unique<testing::ShrinkingFileSystem>());
    files().atRead = c.atRead;
    files().toBytes = c.toBytes;
    files().fails = c.fails;
    EXPECT_EQ(Run(input), c.message);
    EXPECT_EQ(fs::exists(out + "/" + kCFile), c.cWritten);
    if (c.cWritten) {
      EXPECT_EQ(ReadFileBytes(out + "/" + kCFile), BytesOf("abc"));
    }
    // The job works on its own copy of the image: once it has it, partition
    // /a/ is extracted whatever happens to the file.
    EXPECT_EQ(fs::exists(out + "/" + kAFile), c.message.empty());
  }
  // The same file system, left alone, runs the next job to its end.
  fs::remove_all(out);
  const std::string next = dir / "next.smg";
  testing::WriteFileBytes(next, image);
  files().atRead = -1;
  EXPECT_EQ(Run(next), "");
  EXPECT_EQ(ReadFileBytes(out + "/" + kAFile), BytesOf("first"));
}

TEST_F(InputShrinks, AnImageCutBetweenThePiecesOfOneReadEndsTheJob) {
  // Larger than one piece of the whole-file read, so that the cut falls
  // between two of its reads.
  Bytes image = SampleImage();
  image.resize(std::size_t{9} << 20, 0xFF);
  const std::string input = dir / "large.smg";
  testing::WriteFileBytes(input, image);
  files().atRead = 1;
  files().toBytes = std::int64_t{8} << 20;
  EXPECT_EQ(Run(input), platform::kFileBecameShorter);
}

TEST_F(InputShrinks, AHsDumpEndsTheJobWithTheErrorAndKeepsTheFilesItClosed) {
  testing::HsDump dump;
  dump.FileName("x.txt").FileData(BytesOf("hi")).FileClose();
  dump.FileName("y.txt").FileData(BytesOf("yo")).FileClose();
  // Three reads a record: its head, its body and the search for the next one.
  for (const int atRead : {9, 10, 11, 12}) {
    SCOPED_TRACE(atRead);
    fs::remove_all(out);
    const std::string input = dir / "dump.hs";
    dump.Save(input);
    program.setFileSystem(std::make_unique<testing::ShrinkingFileSystem>());
    files().atRead = atRead;
    files().toBytes = 40;
    EXPECT_EQ(Run(input), platform::kFileBecameShorter);
    EXPECT_EQ(ReadFileBytes(out + "/a/x.txt"), BytesOf("hi"));
  }
}

struct CliRun {
  int status = 0;
  std::string out;
  std::string err;
};

CliRun RunCli(std::vector<std::string> args, std::unique_ptr<platform::FileSystem> files) {
  args.insert(args.begin(), "veskar");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  CliRun run;
  run.status =
      cli::RunCli(static_cast<int>(argv.size()), argv.data(), out, err, false, std::move(files));
  run.out = out.str();
  run.err = err.str();
  return run;
}

TEST(CommandLineInputShrinks, ReportsThePathExitsOneAndGoesOnWithTheNextFile) {
  testing::TempDir dir;
  const std::string first = dir / "first.smg";
  const std::string second = dir / "second.smg";
  testing::WriteFileBytes(first, SampleImage());
  testing::WriteFileBytes(second, SampleImage());
  // The first image is cut on disk between the question for its size and
  // the read of the image.
  auto files = std::make_unique<testing::ShrinkingFileSystem>();
  files->hit = [first](const std::string& path) { return path == first; };
  files->atRead = 0;
  files->toBytes = 0x10000;

  const CliRun run = RunCli({"-q", "-o", dir / "out/%n", first, second}, std::move(files));

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "veskar: " + first + ": the file became shorter while it was read\n");
  EXPECT_EQ(fs::file_size(first), 0x10000u);
  // Only the second job reaches partition /a/.
  EXPECT_FALSE(fs::exists(dir / "out/first.smg/" + kAFile));
  EXPECT_EQ(ReadFileBytes(dir / "out/second.smg/" + kAFile), BytesOf("first"));
}

}  // namespace
}  // namespace veskar
