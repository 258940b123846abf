/*
 * Checks what the hs dump converter writes below the dump's folder. File names are split on both
 * kinds of slash, and empty, '.' and '..' parts are dropped. A NUL ends the name, and a name of
 * one part goes under a/; a name with no part left ends the job. SEEM pieces go to SEEMS/, named
 * by their two tags; they are appended in dump order, pad only an existing shorter file to their
 * offset, and are skipped when a tag could leave the folder. The same records, spelled in either
 * case or with junk between records, convert alike.
 */
#include "hsparse/convert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hs_convert_fixture.h"
#include "hs_writer.h"
#include "platform/io_error.h"

namespace veskar::hsparse {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::HsDump;
using testing::HsStyle;

TEST_F(HsConvertTest, EmptyDumpOnlyReports) {
  Convert(HsDump());
  // With no records nothing is written, not even a folder, and the reporter sees only kEmptyRun.
  EXPECT_EQ(reporter.calls, kEmptyRun);
  EXPECT_EQ(Output(), Tree{});
}

TEST_F(HsConvertTest, FileNamesStayBelowTheOutputFolder) {
  struct Case {
    std::string name;
    std::string file;  // relative to the dump's folder; "" when none is written
  };
  // For example "../../../etc/passwd" loses its '..' parts and keeps etc/passwd, while "k/.." is
  // left with the single part k and so goes to a/k.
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
      // Folder entries are left out, except any entry starting with OUTSIDE, which is kept so that
      // it makes the comparison fail.
      if (path.back() != '/' || path.rfind("OUTSIDE", 0) == 0) files[path] = bytes;
    }
    EXPECT_EQ(files, (Tree{{c.file, BytesOf("hi")}}));
  }
}

TEST_F(HsConvertTest, NameWithNothingLeftEndsTheJobAtFolderA) {
  // None of these names leaves a part: empty, a lone slash, only '..' parts, or a NUL first.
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
      // The error names the a/ folder with nothing after it.
      EXPECT_EQ(e.path(), DumpFolder() + "/a/");
    }
    // k/x keeps the data it got before the failing name, and a/ had already been made.
    EXPECT_EQ(Output(), (Tree{{"a/", {}}, {"k/", {}}, {"k/x", BytesOf("kept")}}));
    EXPECT_EQ(reporter.Only("status "), std::vector<std::string>{"Parsing hs"});
  }
}

TEST_F(HsConvertTest, FileRecordsCreateFillAndReplace) {
  // A second name for the same path replaces its contents, so "one two" becomes "new"; a name
  // closed without data leaves an empty file.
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
  // A two-part name keeps its own folder, so AA/A.bin is not put under a/. The two SEEM pieces
  // share their tags and join as AAbb; the first piece's offset pads nothing because the file did
  // not exist yet.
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
      // Confirms that the lower-case style really changed the text, with no upper-case B left
      // anywhere.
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
  // Overwrites the first character of the first record, showing that the converter does not need
  // it to read that record.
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
  // For example 40 existing bytes and offset 100 give 60 zeros; an offset at or below the size, or
  // no file at all, adds none.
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
    // Expected bytes: the existing ones, then the padding zeros, then the piece's AB CD.
    expected.resize(expected.size() + c.zeros, 0);
    expected.push_back(0xAB);
    expected.push_back(0xCD);
    Convert(HsDump().Seem("0012", "0001", c.offset, {0xAB, 0xCD}));
    EXPECT_EQ(Output(), (Tree{{"SEEMS/", {}}, {"SEEMS/0012_0001.seem", expected}}));
  }
}

TEST_F(HsConvertTest, SeemPiecesJoinInDumpOrderAcrossDumps) {
  HsDump dump;
  // Pieces join in dump order, whatever their offsets and fifth argument: 0012_0001 gets ab then
  // cd, and 0012_0002 gets x.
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
  // Each of these tags contains '..', a slash, a backslash or a colon; in either tag position the
  // record is skipped and the record after it still converts.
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
  // The file name is the two tags joined by _ with .seem added, so a tag ending in a dot gives two
  // dots in a row.
  EXPECT_EQ(Output(), (Tree{{"SEEMS/", {}}, {"SEEMS/.abc_a.b..seem", BytesOf("ok")}}));
}

TEST_F(HsConvertTest, SeemFileNameEndsAtANulInATag) {
  Convert(HsDump()
              .Seem(std::string("ab\0c", 4), "0001", 0, BytesOf("1"))
              .Seem("0012", std::string("00\0\0", 4), 0, BytesOf("2"))
              .Seem(std::string("ab\0d", 4), "0002", 0, BytesOf("3")));
  // A NUL ends the whole file name and drops the _ and .seem as well. Pieces 1 and 3 both reach
  // SEEMS/ab and join as 13, and a second tag of 00 followed by two NULs gives 0012_00.
  EXPECT_EQ(Output(),
            (Tree{{"SEEMS/", {}}, {"SEEMS/ab", BytesOf("13")}, {"SEEMS/0012_00", BytesOf("2")}}));

  // A tag that begins with NUL leaves the folder's own path.
  Fresh();
  try {
    Convert(HsDump().Seem(std::string("\0abc", 4), "0001", 0, BytesOf("1")));
    ADD_FAILURE() << "no error";
  } catch (const platform::IoError& e) {
    // The name is empty, so the error names SEEMS/ itself.
    EXPECT_EQ(e.path(), DumpFolder() + "/SEEMS/");
  }
}

}  // namespace
}  // namespace veskar::hsparse
