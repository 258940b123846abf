/*
 * Checks how the hs dump converter walks the records of a dump built as text by HsDump. Records
 * with lengths it cannot use are stepped over whole, and a dump cut short loses only its last
 * record. Output files are open one at a time, characters after the last record end the dump, and
 * progress follows the read position. Each looped case begins with Fresh(), then runs Convert and
 * compares Output(), a tree of paths and bytes in which folders end with '/', and the calls
 * recorded by reporter; a one-part file name such as x lands under a/.
 */
#include "hsparse/convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base/progress.h"
#include "hs_convert_fixture.h"
#include "hs_writer.h"

namespace veskar::hsparse {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::HsDump;
using testing::HsStyle;

TEST_F(HsConvertTest, RecordsWithImpossibleLengthsAreSteppedOver) {
  struct Case {
    std::uint16_t length;
    std::uint32_t type;
  };
  // Lengths 0, 7, 1022 and 0xFFFF under types 74 and 1; each body has 2 * length + 5 characters,
  // for example 19 for length 7, and the expected tree holds only what the records after it
  // produce.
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
  // A 1013-byte data record, an empty one, and a SEEM piece with offset 9 but no data; no SEEM
  // file existed, so the offset pads nothing and the file is created empty.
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
    // A negative keep counts back from the record's end: a 40-character record with keep -3 keeps
    // 37 characters.
    const int keep = c.keep < 0 ? size + c.keep : c.keep;
    HsDump dump;
    // The shortened record follows a complete name and data record, whose file must still come out
    // whole.
    dump.FileName("x").FileData(BytesOf("1")).Text(c.last.text().substr(0, keep));
    Convert(dump);
    EXPECT_EQ(Output(), (Tree{{"a/", {}}, {"a/x", BytesOf("1")}}));
    // Even when the dump is cut short, the run reports 100 percent and its last call hides the
    // progress bar.
    EXPECT_EQ(reporter.Only("progress ").back(), "100");
    EXPECT_EQ(reporter.calls.back(), "visible 0");
  }
}

TEST_F(HsConvertTest, OneFileOpenAtATime) {
  // Data before any name and data after a close are lost. A SEEM piece and file records of types 3
  // and 0xFFFFFFFF leave x open, so its two pieces join as ab. A new name closes the previous
  // file, and the file still open at the end is kept.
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
      {"\r\nA", false}, {"\r\nAB", true}, {std::string("A").append(40, '0'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "tail \"" << c.tail << "\"");
    Fresh();
    HsDump dump;
    dump.FileName("x");
    // Progress is reported at 0, where each later record starts, and at 100. The first later start
    // is where the name record ends, and a tail that starts a record adds the position of its 'A'.
    std::vector<double> recordEnds = {static_cast<double>(dump.text().size())};
    dump.FileData(BytesOf("1"));
    if (c.startsRecord)
      recordEnds.push_back(static_cast<double>(dump.text().size() + c.tail.find('A')));
    dump.Text(c.tail);
    Convert(dump);
    EXPECT_EQ(Output(), (Tree{{"a/", {}}, {"a/x", BytesOf("1")}}));
    std::vector<std::string> progress = {"0"};
    for (double end : recordEnds) {
      // Each expected percentage is position divided by dump size, times 100, rounded by
      // RoundPercent.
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
  // Pads with junk so the second record starts at character 218, then pads the text to 400
  // characters in all.
  uneven.Text(std::string(218 - uneven.text().size(), 'x'));
  uneven.Seem("0001", "0002", 0, {0x01});
  uneven.Text(std::string(400 - uneven.text().size(), 'x'));
  reporter.calls.clear();
  Convert(uneven);
  EXPECT_EQ(reporter.Only("progress "), (std::vector<std::string>{"0", "55", "100"}));
}

// A file system whose writes fail where a test says.

}  // namespace
}  // namespace veskar::hsparse
