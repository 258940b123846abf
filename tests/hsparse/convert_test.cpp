#include "hsparse/convert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/base/program_state.h"
#include "app/base/progress.h"
#include "app/process_file.h"
#include "hs_writer.h"
#include "platform/io_error.h"
#include "recording_reporter.h"
#include "temp_dir.h"

namespace veskar::hsparse {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::HsDump;
using testing::HsStyle;
using Tree = std::map<std::string, Bytes>;

const std::vector<std::string> kEmptyRun = {"status Parsing hs", "visible 1", "progress 0",
                                            "status Done", "visible 0"};

class HsConvertTest : public ::testing::Test {
 protected:
  // The dump lies three folders down, so that a name climbing out of its
  // output folder would still land inside the temporary folder.
  std::string DumpFolder() const { return *dir / "p/q/r"; }
  std::string DumpPath() const { return DumpFolder() + "/dump.hs"; }

  void Convert(const HsDump& dump) {
    std::filesystem::create_directories(DumpFolder());
    dump.Save(DumpPath());
    ConvertHsDump(program, reporter, DumpPath());
  }

  // Everything below the temporary folder but the dump, relative to the
  // dump's folder.
  Tree Output() const {
    Tree tree;
    for (auto& [path, bytes] : testing::TreeOf(dir->path())) {
      if (path == "p/q/r/dump.hs" || path == "p/" || path == "p/q/" || path == "p/q/r/") continue;
      const std::string prefix = "p/q/r/";
      tree[path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : "OUTSIDE " + path] = bytes;
    }
    return tree;
  }

  // A new temporary folder and a new reporter, for the next case of a table.
  void Fresh() {
    dir = std::make_unique<testing::TempDir>();
    reporter.calls.clear();
  }

  std::unique_ptr<testing::TempDir> dir = std::make_unique<testing::TempDir>();
  app::ProgramState program;
  testing::RecordingReporter reporter;
};

TEST_F(HsConvertTest, EmptyDumpOnlyReports) {
  Convert(HsDump());
  EXPECT_EQ(reporter.calls, kEmptyRun);
  EXPECT_EQ(Output(), Tree{});
}

TEST_F(HsConvertTest, FileNamesStayBelowTheOutputFolder) {
  struct Case {
    std::string name;
    std::string file;  // relative to the dump's folder; "" when none is written
  };
  const Case cases[] = {
      {"/a/mobile/picture/x.jpg", "a/mobile/picture/x.jpg"},
      {"x.jpg", "a/x.jpg"},
      {"//b/y", "b/y"},
      {"\\c\\d.txt", "c/d.txt"},
      {"e\\f/g", "e/f/g"},
      {"b/./c//d", "b/c/d"},
      {"./x", "a/x"},
      {"...", "a/..."},
      {"../../../etc/passwd", "etc/passwd"},
      {"..\\..\\..\\x", "a/x"},
      {"k/../../../../y", "k/y"},
      {"k/..", "a/k"},
      {"x/", "a/x"},
      {std::string("m/n\0/../../../../z", 18), "m/n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    Fresh();
    Convert(HsDump().FileName(c.name).FileData(BytesOf("hi")).FileClose());
    Tree files;
    for (auto& [path, bytes] : Output()) {
      if (path.back() != '/' || path.rfind("OUTSIDE", 0) == 0) files[path] = bytes;
    }
    EXPECT_EQ(files, (Tree{{c.file, BytesOf("hi")}}));
  }
}

TEST_F(HsConvertTest, NameWithNothingLeftEndsTheJobAtFolderA) {
  for (const std::string& name :
       {std::string(), std::string("/"), std::string("../.."), std::string("\0abc", 4)}) {
    SCOPED_TRACE("name \"" + name + "\"");
    Fresh();
    // The open file is closed first and keeps what it got.
    try {
      Convert(HsDump()
                  .FileName("k/x")
                  .FileData(BytesOf("kept"))
                  .FileName(name)
                  .FileData(BytesOf("hi")));
      ADD_FAILURE() << "no error";
    } catch (const platform::IoError& e) {
      EXPECT_EQ(e.path(), DumpFolder() + "/a/");
    }
    EXPECT_EQ(Output(), (Tree{{"a/", {}}, {"k/", {}}, {"k/x", BytesOf("kept")}}));
    EXPECT_EQ(reporter.Only("status "), std::vector<std::string>{"Parsing hs"});
  }
}

TEST_F(HsConvertTest, FileRecordsCreateFillAndReplace) {
  Convert(HsDump()
              .FileName("k/old")
              .FileData(BytesOf("one"))
              .FileData(BytesOf(" two"))
              .FileClose()
              .FileName("k/old")
              .FileData(BytesOf("new"))
              .FileClose()
              .FileName("k/empty")
              .FileClose());
  EXPECT_EQ(Output(), (Tree{{"k/", {}}, {"k/old", BytesOf("new")}, {"k/empty", {}}}));
}

// The same records, spelled in every way a dump may spell them.
// g++ 12 at -O3 takes the strings of the case table for uninitialised on a path
// where their construction throws (-Wmaybe-uninitialized); a vector or a static
// table gives the same warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST_F(HsConvertTest, SpellingsOfTheSameDumpConvertAlike) {
  struct Case {
    const char* what;
    HsStyle style;
    std::string before;  // characters before the first record's "A"
  };
  const Case cases[] = {
      {"upper case", {}, ""},
      {"lower case", {true, ""}, ""},
      {"CR LF between records", {false, "\r\n"}, ""},
      {"LF and junk between records", {true, "\nxyz 0123 \r\n"}, ""},
  };
  // "A" inside bodies, both in names and data, must not split records.
  const Bytes data = {0xAA, 0x0A, 0xA0, 0x00, 0x41, 0xFF};
  const Tree expected = {
      {"AA/", {}},
      {"AA/A.bin", data},
      {"SEEMS/", {}},
      {"SEEMS/0012_0001.seem", BytesOf("AAbb")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    HsDump dump(c.style);
    dump.FileName("AA/A.bin")
        .FileData(data)
        .Seem("0012", "0001", 0xABCD, BytesOf("AA"))
        .Seem("0012", "0001", 0, BytesOf("bb"))
        .FileClose();
    if (c.style.lowerCase) {
      EXPECT_NE(dump.text().find("0000004a"), std::string::npos);
      EXPECT_EQ(dump.text().find('B'), std::string::npos);
    }
    Convert(dump);
    EXPECT_EQ(Output(), expected);
    EXPECT_EQ(reporter.Only("status "), (std::vector<std::string>{"Parsing hs", "Done"}));
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST_F(HsConvertTest, FirstRecordIsReadWhateverItsFirstCharacter) {
  HsDump dump;
  dump.FileName("x").FileData(BytesOf("1")).FileClose();
  std::string text = dump.text();
  text[0] = 'Z';
  Convert(HsDump().Text(text));
  EXPECT_EQ(Output(), (Tree{{"a/", {}}, {"a/x", BytesOf("1")}}));
}

TEST_F(HsConvertTest, SeemOffsetPadsOnlyAnExistingShortFile) {
  struct Case {
    int existing;  // bytes already in the file; -1: no file
    std::uint16_t offset;
    std::size_t zeros;
  };
  const Case cases[] = {
      {40, 100, 60}, {40, 10, 0}, {40, 0, 0},   {40, 40, 0},
      {40, 41, 1},   {0, 3, 3},   {-1, 100, 0}, {-1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("existing " + std::to_string(c.existing) + " offset " + std::to_string(c.offset));
    Fresh();
    Bytes expected;
    if (c.existing >= 0) {
      std::filesystem::create_directories(DumpFolder() + "/SEEMS");
      expected.assign(static_cast<std::size_t>(c.existing), 0x11);
      testing::WriteFileBytes(DumpFolder() + "/SEEMS/0012_0001.seem", expected);
    }
    expected.resize(expected.size() + c.zeros, 0);
    expected.push_back(0xAB);
    expected.push_back(0xCD);
    Convert(HsDump().Seem("0012", "0001", c.offset, {0xAB, 0xCD}));
    EXPECT_EQ(Output(), (Tree{{"SEEMS/", {}}, {"SEEMS/0012_0001.seem", expected}}));
  }
}

TEST_F(HsConvertTest, SeemPiecesJoinInDumpOrderAcrossDumps) {
  HsDump dump;
  dump.Seem("0012", "0001", 5, BytesOf("ab"), 1)
      .Seem("0012", "0002", 0, BytesOf("x"), 0xFFFFFFFF)
      .Seem("0012", "0001", 0, BytesOf("cd"), 0x4B);
  Convert(dump);
  EXPECT_EQ(Output(), (Tree{{"SEEMS/", {}},
                            {"SEEMS/0012_0001.seem", BytesOf("abcd")},
                            {"SEEMS/0012_0002.seem", BytesOf("x")}}));
  // A second dump into the same folder appends to the same files; its first
  // piece now finds a 4-byte file and pads it to its offset of 5.
  Convert(dump);
  EXPECT_EQ(Output(), (Tree{{"SEEMS/", {}},
                            {"SEEMS/0012_0001.seem", BytesOf(std::string("abcd\0abcd", 9))},
                            {"SEEMS/0012_0002.seem", BytesOf("xx")}}));
}

TEST_F(HsConvertTest, SeemRecordsWithTagsThatCouldLeaveTheFolderAreSkipped) {
  const std::string bad[] = {
      "..ab", "ab..", "a..b", "a/bc", "ab\\c", "C:ab", std::string(".\0..", 4)};
  for (const std::string& tag : bad) {
    for (bool first : {true, false}) {
      SCOPED_TRACE("tag \"" + tag + (first ? "\" first" : "\" second"));
      Fresh();
      Convert(HsDump()
                  .Seem(first ? tag : "0012", first ? "0001" : tag, 0, BytesOf("bad"))
                  .FileName("ok")
                  .FileData(BytesOf("1")));
      EXPECT_EQ(Output(), (Tree{{"a/", {}}, {"a/ok", BytesOf("1")}}));
    }
  }
  // A single dot is a harmless part of a name.
  Fresh();
  Convert(HsDump().Seem(".abc", "a.b.", 0, BytesOf("ok")));
  EXPECT_EQ(Output(), (Tree{{"SEEMS/", {}}, {"SEEMS/.abc_a.b..seem", BytesOf("ok")}}));
}

TEST_F(HsConvertTest, SeemFileNameEndsAtANulInATag) {
  Convert(HsDump()
              .Seem(std::string("ab\0c", 4), "0001", 0, BytesOf("1"))
              .Seem("0012", std::string("00\0\0", 4), 0, BytesOf("2"))
              .Seem(std::string("ab\0d", 4), "0002", 0, BytesOf("3")));
  EXPECT_EQ(Output(),
            (Tree{{"SEEMS/", {}}, {"SEEMS/ab", BytesOf("13")}, {"SEEMS/0012_00", BytesOf("2")}}));

  // A tag that begins with NUL leaves the folder's own path.
  Fresh();
  try {
    Convert(HsDump().Seem(std::string("\0abc", 4), "0001", 0, BytesOf("1")));
    ADD_FAILURE() << "no error";
  } catch (const platform::IoError& e) {
    EXPECT_EQ(e.path(), DumpFolder() + "/SEEMS/");
  }
}

TEST_F(HsConvertTest, RecordsWithImpossibleLengthsAreSteppedOver) {
  struct Case {
    std::uint16_t length;
    std::uint32_t type;
  };
  const Case cases[] = {{0, 74}, {7, 74}, {7, 1}, {1022, 74}, {1022, 1}, {0xFFFF, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    Fresh();
    // A body of "A"s: were it searched for records, one would be found.
    Convert(HsDump()
                .FileName("x")
                .Raw(c.type, c.length, std::string(2u * c.length + 5, 'A'))
                .FileData(BytesOf("1"))
                .FileClose());
    EXPECT_EQ(Output(), (Tree{{"a/", {}}, {"a/x", BytesOf("1")}}));
  }
}

TEST_F(HsConvertTest, LongestAndShortestRecordsAreWritten) {
  const Bytes longest(1013, 0x5A);
  Convert(HsDump().FileName("x").FileData(longest).FileData({}).Seem("0001", "0002", 9, {}));
  EXPECT_EQ(Output(),
            (Tree{{"a/", {}}, {"a/x", longest}, {"SEEMS/", {}}, {"SEEMS/0001_0002.seem", {}}}));
}

TEST_F(HsConvertTest, DumpCutShortLosesOnlyItsLastRecord) {
  struct Case {
    const char* what;
    HsDump last;
    int keep;  // characters of the last record kept; below 0: cut from its end
  };
  const Case cases[] = {
      {"inside the head", HsDump().FileData(BytesOf("9")), 10},
      {"right after the head", HsDump().FileData(BytesOf("9")), 28},
      {"inside a data body", HsDump().FileData(BytesOf("9")), -3},
      {"inside a trailer", HsDump().FileData(BytesOf("9")), -1},
      {"inside a name body", HsDump().FileName("late"), -5},
      {"inside a SEEM body", HsDump().Seem("0001", "0002", 0, BytesOf("9")), -1},
      {"inside a body too long to use", HsDump().Raw(74, 0xFFFF, "00000002"), 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    const int size = static_cast<int>(c.last.text().size());
    const int keep = c.keep < 0 ? size + c.keep : c.keep;
    HsDump dump;
    dump.FileName("x").FileData(BytesOf("1")).Text(c.last.text().substr(0, keep));
    Convert(dump);
    EXPECT_EQ(Output(), (Tree{{"a/", {}}, {"a/x", BytesOf("1")}}));
    EXPECT_EQ(reporter.Only("progress ").back(), "100");
    EXPECT_EQ(reporter.calls.back(), "visible 0");
  }
}

TEST_F(HsConvertTest, OneFileOpenAtATime) {
  Convert(HsDump()
              .FileData(BytesOf("lost"))
              .FileClose()
              .FileName("x")
              .FileData(BytesOf("a"))
              .Seem("0001", "0002", 0, BytesOf("s"))
              .FileData(BytesOf("b"))
              .FileRecord(3, BytesOf("ignored"))
              .FileRecord(0xFFFFFFFF, BytesOf("ignored"))
              .FileName("y")
              .FileData(BytesOf("c"))
              .FileClose()
              .FileData(BytesOf("lost"))
              .FileClose()
              .FileName("z")
              .FileData(BytesOf("open at the end")));
  EXPECT_EQ(Output(), (Tree{{"a/", {}},
                            {"a/x", BytesOf("ab")},
                            {"a/y", BytesOf("c")},
                            {"a/z", BytesOf("open at the end")},
                            {"SEEMS/", {}},
                            {"SEEMS/0001_0002.seem", BytesOf("s")}}));
}

TEST_F(HsConvertTest, CharactersAfterTheLastRecordEndTheDump) {
  struct Case {
    std::string tail;
    bool startsRecord;  // an "A" with more after it starts one more record
  };
  const Case cases[] = {
      {"\r\n", false},  {"xyz", false},   {"A", false},
      {"\r\nA", false}, {"\r\nAB", true}, {"A" + std::string(40, '0'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("tail \"" + c.tail + "\"");
    Fresh();
    HsDump dump;
    dump.FileName("x");
    std::vector<double> recordEnds = {static_cast<double>(dump.text().size())};
    dump.FileData(BytesOf("1"));
    if (c.startsRecord)
      recordEnds.push_back(static_cast<double>(dump.text().size() + c.tail.find('A')));
    dump.Text(c.tail);
    Convert(dump);
    EXPECT_EQ(Output(), (Tree{{"a/", {}}, {"a/x", BytesOf("1")}}));
    std::vector<std::string> progress = {"0"};
    for (double end : recordEnds) {
      progress.push_back(std::to_string(app::RoundPercent(end / dump.text().size() * 100)));
    }
    progress.push_back("100");
    EXPECT_EQ(reporter.Only("progress "), progress);
    EXPECT_EQ(reporter.Only("status "), (std::vector<std::string>{"Parsing hs", "Done"}));
  }
}

TEST_F(HsConvertTest, ProgressFollowsTheReadPosition) {
  // Eight records of one size: the halves go to the even neighbour.
  HsDump equal;
  for (int i = 0; i < 8; ++i) equal.Seem("0001", "0002", 0, {0x01});
  Convert(equal);
  EXPECT_EQ(reporter.calls.front(), "status Parsing hs");
  EXPECT_EQ(reporter.Only("progress "),
            (std::vector<std::string>{"0", "12", "25", "38", "50", "62", "75", "88", "100"}));

  // 218 of 400 characters: the position is divided by the size before it is
  // scaled, which gives 54.50000000000001.
  HsDump uneven;
  uneven.Seem("0001", "0002", 0, {0x01});
  uneven.Text(std::string(218 - uneven.text().size(), 'x'));
  uneven.Seem("0001", "0002", 0, {0x01});
  uneven.Text(std::string(400 - uneven.text().size(), 'x'));
  reporter.calls.clear();
  Convert(uneven);
  EXPECT_EQ(reporter.Only("progress "), (std::vector<std::string>{"0", "55", "100"}));
}

// A file system whose writes fail where a test says.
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
  class FailingWrites : public platform::ByteFile {
   public:
    explicit FailingWrites(std::unique_ptr<platform::ByteFile> file) : file_(std::move(file)) {}
    std::size_t Read(std::span<std::uint8_t> out) override { return file_->Read(out); }
    void Write(std::span<const std::uint8_t>) override { platform::ThrowIoError(Path(), 28); }
    void Seek(std::int64_t position) override { file_->Seek(position); }
    std::int64_t Position() override { return file_->Position(); }
    std::int64_t Size() override { return file_->Size(); }
    void Truncate(std::int64_t length) override { file_->Truncate(length); }
    void Close() override { file_->Close(); }
    const std::string& Path() const override { return file_->Path(); }

   private:
    std::unique_ptr<platform::ByteFile> file_;
  };

  std::unique_ptr<platform::ByteFile> Wrap(std::unique_ptr<platform::ByteFile> file) {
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
    if (c.existingSeem) {
      std::filesystem::create_directories(DumpFolder() + "/SEEMS");
      testing::WriteFileBytes(DumpFolder() + "/SEEMS/0001_0002.seem", {});
    }
    program.setFileSystem(std::make_unique<FailingFileSystem>(c.fail));
    EXPECT_THROW(Convert(c.dump), platform::IoError);
    EXPECT_EQ(reporter.Only("status "), std::vector<std::string>{"Parsing hs"});
  }
}

TEST_F(HsConvertTest, FolderThatCannotBeMadeFailsItsFile) {
  std::filesystem::create_directories(DumpFolder());
  testing::WriteFileBytes(DumpFolder() + "/f", BytesOf("file, not folder"));
  EXPECT_THROW(Convert(HsDump().FileName("f/g")), platform::IoError);
  EXPECT_EQ(testing::ReadFileBytes(DumpFolder() + "/f"), BytesOf("file, not folder"));
}

TEST_F(HsConvertTest, MissingDumpEndsTheJobBeforeAnyReport) {
  EXPECT_THROW(ConvertHsDump(program, reporter, *dir / "none.hs"), platform::IoError);
  EXPECT_TRUE(reporter.calls.empty());
}

TEST_F(HsConvertTest, ProcessFileSendsDumpsHere) {
  const HsDump dump =
      HsDump().FileName("/c/d.txt").FileData(BytesOf("x")).Seem("0001", "0002", 0, BytesOf("s"));
  std::filesystem::create_directories(DumpFolder());
  dump.Save(DumpPath());
  app::ProcessFile(program, reporter, DumpPath());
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
  program.options.OutputDir = *dir / "out";
  std::filesystem::create_directories(program.options.OutputDir);
  app::ProcessFile(program, reporter, DumpPath());
  Tree out;
  for (auto& [path, bytes] : testing::TreeOf(*dir / "out")) out[path] = bytes;
  EXPECT_EQ(out, (Tree{{"c/", {}},
                       {"c/d.txt", BytesOf("x")},
                       {"SEEMS/", {}},
                       {"SEEMS/0001_0002.seem", BytesOf("s")}}));
  EXPECT_EQ(testing::TreeOf(DumpFolder()).size(), 1u);
}

TEST_F(HsConvertTest, UnwritableOutputThroughProcessFileShowsNoCompletion) {
  program.setFileSystem(std::make_unique<FailingFileSystem>(FailingFileSystem::Fail::Create));
  std::filesystem::create_directories(DumpFolder());
  HsDump().FileName("x").Save(DumpPath());
  EXPECT_THROW(app::ProcessFile(program, reporter, DumpPath()), platform::IoError);
  EXPECT_TRUE(reporter.Only("box ").empty());
}

}  // namespace
}  // namespace veskar::hsparse
