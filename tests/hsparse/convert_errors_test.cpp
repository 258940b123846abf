/*
 * Checks that a conversion that cannot read its dump or write its output ends with
 * platform::IoError, without reporting Done or showing a completion box. FailingFileSystem,
 * installed with program.setFileSystem, throws in one chosen place: on creating a file, on opening
 * one to append, or on every write to the files it hands out. Further tests cover a folder blocked
 * by a file and a missing dump. Others cover how app::ProcessFile sends a dump to this converter,
 * with and without an output folder.
 */
#include "hsparse/convert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/process_file.h"
#include "forwarding_byte_file.h"
#include "hs_convert_fixture.h"
#include "hs_writer.h"
#include "platform/io_error.h"
#include "recording_reporter.h"
#include "temp_dir.h"

namespace veskar::hsparse {
namespace {

using testing::BytesOf;
using testing::HsDump;
using testing::HsStyle;

// In its chosen mode it throws before the base class touches the path; otherwise it delegates to
// platform::FileSystem and passes the file through Wrap.
class FailingFileSystem : public platform::FileSystem {
 public:
  enum class Fail { Create, Append, Write };
  explicit FailingFileSystem(Fail fail) : fail_(fail) {}

  std::unique_ptr<platform::ByteFile> CreateReplace(const std::string& path) override {
    if (fail_ == Fail::Create) platform::ThrowIoError(path, 28);
    return Wrap(FileSystem::CreateReplace(path));
  }
  std::unique_ptr<platform::ByteFile> OpenAppend(const std::string& path) override {
    if (fail_ == Fail::Append) platform::ThrowIoError(path, 28);
    return Wrap(FileSystem::OpenAppend(path));
  }

 private:
  // Forwards everything to the wrapped file except span writes, which throw with the file's own
  // path.
  class FailingWrites : public testing::ForwardingByteFile {
   public:
    using ByteFile::Write;
    using ForwardingByteFile::ForwardingByteFile;
    // The using-declaration above keeps ByteFile's other Write overloads visible, since declaring
    // this override would otherwise hide them.
    void Write(std::span<const std::uint8_t>) override { platform::ThrowIoError(Path(), 28); }
  };

  std::unique_ptr<platform::ByteFile> Wrap(std::unique_ptr<platform::ByteFile> file) {
    // Only the Write mode wraps; in the other modes the file is returned unchanged.
    if (fail_ != Fail::Write) return file;
    return std::make_unique<FailingWrites>(std::move(file));
  }

  Fail fail_;
};

TEST_F(HsConvertTest, OutputThatCannotBeWrittenEndsTheJob) {
  using Fail = FailingFileSystem::Fail;
  struct Case {
    const char* what;
    Fail fail;
    HsDump dump;
    bool existingSeem;
  };
  const Case cases[] = {
      {"create a file", Fail::Create, HsDump().FileName("x"), false},
      {"create a SEEM file", Fail::Create, HsDump().Seem("0001", "0002", 0, {1}), false},
      {"append to a SEEM file", Fail::Append, HsDump().Seem("0001", "0002", 0, {1}), true},
      {"write a file", Fail::Write, HsDump().FileName("x").FileData({1}), false},
      {"pad a SEEM file", Fail::Write, HsDump().Seem("0001", "0002", 9, {}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    // A SEEM file that already exists makes the piece append to it, which the append and padding
    // cases need; without it the piece creates the file instead.
    if (c.existingSeem) {
      std::filesystem::create_directories(DumpFolder() + "/SEEMS");
      testing::WriteFileBytes(DumpFolder() + "/SEEMS/0001_0002.seem", {});
    }
    program.setFileSystem(std::make_unique<FailingFileSystem>(c.fail));
    EXPECT_THROW(Convert(c.dump), platform::IoError);
    // The job stops before it reports Done.
    EXPECT_EQ(reporter.Only("status "), std::vector<std::string>{"Parsing hs"});
  }
}

TEST_F(HsConvertTest, FolderThatCannotBeMadeFailsItsFile) {
  std::filesystem::create_directories(DumpFolder());
  testing::WriteFileBytes(DumpFolder() + "/f", BytesOf("file, not folder"));
  // f already exists as a file, so the folder f needed for f/g cannot be made; the error is thrown
  // and f keeps its bytes.
  EXPECT_THROW(Convert(HsDump().FileName("f/g")), platform::IoError);
  EXPECT_EQ(testing::ReadFileBytes(DumpFolder() + "/f"), BytesOf("file, not folder"));
}

TEST_F(HsConvertTest, MissingDumpEndsTheJobBeforeAnyReport) {
  // A missing dump fails before anything is reported, so the reporter has no calls at all.
  EXPECT_THROW(ConvertHsDump(program, reporter, *dir / "none.hs"), platform::IoError);
  EXPECT_TRUE(reporter.calls.empty());
}

TEST_F(HsConvertTest, ProcessFileSendsDumpsHere) {
  const HsDump dump =
      HsDump().FileName("/c/d.txt").FileData(BytesOf("x")).Seem("0001", "0002", 0, BytesOf("s"));
  std::filesystem::create_directories(DumpFolder());
  dump.Save(DumpPath());
  app::ProcessFile(program, reporter, DumpPath());
  // ProcessFile hands the dump to the hs converter, which starts by reporting its status, showing
  // the bar and reporting 0. It ends with Done, then hides the bar, then shows the completion box.
  EXPECT_EQ(std::vector<std::string>(reporter.calls.begin(), reporter.calls.begin() + 3),
            (std::vector<std::string>{"status Parsing hs", "visible 1", "progress 0"}));
  EXPECT_EQ(reporter.calls.back(), "box Parsing complete||information");
  EXPECT_EQ(reporter.calls[reporter.calls.size() - 2], "visible 0");
  EXPECT_EQ(reporter.calls[reporter.calls.size() - 3], "status Done");
  EXPECT_EQ(Output(), (Tree{{"c/", {}},
                            {"c/d.txt", BytesOf("x")},
                            {"SEEMS/", {}},
                            {"SEEMS/0001_0002.seem", BytesOf("s")}}));

  // With an output folder the dump's own folder stays untouched.
  Fresh();
  std::filesystem::create_directories(DumpFolder());
  dump.Save(DumpPath());
  // With OutputDir set, the same tree is written below it instead of beside the dump.
  program.options.OutputDir = *dir / "out";
  std::filesystem::create_directories(program.options.OutputDir);
  app::ProcessFile(program, reporter, DumpPath());
  Tree out;
  for (auto& [path, bytes] : testing::TreeOf(*dir / "out")) out[path] = bytes;
  EXPECT_EQ(out, (Tree{{"c/", {}},
                       {"c/d.txt", BytesOf("x")},
                       {"SEEMS/", {}},
                       {"SEEMS/0001_0002.seem", BytesOf("s")}}));
  // Only the dump itself remains in its folder.
  EXPECT_EQ(testing::TreeOf(DumpFolder()).size(), 1u);
}

TEST_F(HsConvertTest, UnwritableOutputThroughProcessFileShowsNoCompletion) {
  program.setFileSystem(std::make_unique<FailingFileSystem>(FailingFileSystem::Fail::Create));
  std::filesystem::create_directories(DumpFolder());
  HsDump().FileName("x").Save(DumpPath());
  EXPECT_THROW(app::ProcessFile(program, reporter, DumpPath()), platform::IoError);
  // The error passes out of ProcessFile, and no box of any kind was shown before it.
  EXPECT_TRUE(reporter.Only("box ").empty());
}

}  // namespace
}  // namespace veskar::hsparse
