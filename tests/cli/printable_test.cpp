/*
 * Checks that names are escaped before they reach the console or the trace. On the console,
 * controls and bytes that are not valid UTF-8 become visible escapes on every kind of line; in the
 * trace, each name becomes one JSON string. kNames gives each name together with both expected
 * forms, so the console tests and the trace test run on the same inputs. A status line is cut to
 * the terminal's columns by display width, never inside a character. The last test runs the whole
 * command line on a built image: a name read from the image is escaped the same way, while the
 * extracted file keeps its raw bytes.
 */
#include "cli/printable.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "c_writer.h"
#include "cli/cli.h"
#include "cli/console_reporter.h"
#include "cli/trace_reporter.h"
#include "code_page_texts.h"
#include "recording_reporter.h"
#include "temp_dir.h"

namespace veskar::cli {
namespace {

// A name as the reporters get it (UTF-8 code page), as the console shows it
// and as the trace quotes it.
struct NameCase {
  const char* what;
  // The raw bytes handed to the reporters; they may hold controls, NUL or invalid UTF-8.
  std::string name;
  std::string shown;
  std::string json;
};

// Invalid UTF-8 is judged byte by byte. The three-byte surrogate half gives three \xNN escapes on
// the console and three U+FFFD characters in the trace.
const std::vector<NameCase> kNames = {
    {"plain", "photo 1.jpg", "photo 1.jpg", "\"photo 1.jpg\""},
    {"colour sequence", "\x1b[31mred", "\\x1b[31mred", "\"\\u001b[31mred\""},
    {"title sequence", "\x1b]0;title\x07x", "\\x1b]0;title\\x07x", "\"\\u001b]0;title\\u0007x\""},
    {"newline", "one\ntwo", "one\\ntwo", "\"one\\ntwo\""},
    {"carriage return", "one\rtwo", "one\\rtwo", "\"one\\rtwo\""},
    {"tab and NUL", std::string("a\tb\0c", 5), "a\\tb\\x00c", "\"a\\tb\\u0000c\""},
    {"DEL", "x\x7fy", "x\\x7fy", "\"x\\u007fy\""},
    {"C1 CSI",
     "\xc2\x9b"
     "31m",
     "\\u009b31m", "\"\\u009b31m\""},
    {"C1 NEL",
     "a\xc2\x85"
     "b",
     "a\\u0085b", "\"a\\u0085b\""},
    {"invalid byte",
     "a\xff"
     "b",
     "a\\xffb",
     "\"a\xef\xbf\xbd"
     "b\""},
    {"truncated sequence", "a\xe2\x82", "a\\xe2\\x82", "\"a\xef\xbf\xbd\xef\xbf\xbd\""},
    {"overlong slash", "\xc0\xaf", "\\xc0\\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
    {"surrogate half", "\xed\xa0\x80", "\\xed\\xa0\\x80",
     "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
    {"letters beyond ASCII", "Дело ü 写真 \xf0\x9f\x98\x80", "Дело ü 写真 \xf0\x9f\x98\x80",
     "\"Дело ü 写真 \xf0\x9f\x98\x80\""},
    {"quote and backslash", "a\"b\\c", "a\"b\\c", "\"a\\\"b\\\\c\""},
};

// Without a terminal each call writes one finished line. The status and the titled box go to
// stderr, the error gets the program prefix, and the untitled information box goes to stdout.
TEST(NamesOnTheConsole, ControlsAndInvalidBytesAreEscapedOnEveryLine) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.what);
    std::ostringstream out, err;
    ConsoleReporter console(out, err, Screen(false), false, Texts(platform::CodePage::Utf8));
    console.ShowStatus("Extracting " + c.name);
    console.ShowMessageBox(c.name, "FileName Error", app::MessageIcon::Warning);
    console.ShowMessageBox(c.name, "", app::MessageIcon::Information);
    console.Error(c.name + ": No such file or directory");
    EXPECT_EQ(err.str(), "Extracting " + c.shown + "\nveskar: warning: FileName Error: " + c.shown +
                             "\nveskar: " + c.shown + ": No such file or directory\n");
    EXPECT_EQ(out.str(), c.shown + "\n");
  }
}

TEST(NamesOnTheConsole, StatusLineOnATerminalHoldsNoControlOfTheName) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.what);
    std::ostringstream out, err;
    Screen screen(true);
    // Two hundred columns hold every name uncut, so the line is only "\r", the escaped text and
    // the console's own erase-to-end sequence, which supplies the only ESC written.
    screen.columns = [] { return 200; };
    ConsoleReporter console(out, err, screen, false, Texts(platform::CodePage::Utf8));
    console.ShowStatus("Extracting " + c.name);
    EXPECT_EQ(err.str(), "\rExtracting " + c.shown + "\x1b[K");
  }
}

TEST(NamesOnTheConsole, Windows1252BytesThatAreC1ControlsAreEscaped) {
  std::ostringstream out, err;
  ConsoleReporter console(out, err, Screen(false), false, Texts(platform::CodePage::Windows1252));
  // 0x81 is no character in Windows-1252 and stands for U+0081; 0x9B is "›".
  console.ShowStatus("Extracting \x81\x9b\x1b");
  // The bytes are converted from the code page before escaping: 0x81 becomes the C1 control U+0081
  // and is escaped, 0x9B becomes U+203A and is written as its UTF-8 bytes, and ESC stays a C0
  // control shown as \x1b.
  EXPECT_EQ(err.str(), "Extracting \\u0081\xe2\x80\xba\\x1b\n");
}

TEST(NamesInTheTrace, EveryLineIsOneValidJsonObject) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.what);
    std::ostringstream trace;
    // Records each call it is passed as a string, so the test can see what the trace forwards.
    testing::RecordingReporter next;
    TraceReporter reporter(trace, next, Texts(platform::CodePage::Utf8));
    reporter.ShowStatus(c.name);
    reporter.ShowMessageBox(c.name, "FileName Error", app::MessageIcon::Warning);
    reporter.JobError(c.name);
    EXPECT_EQ(trace.str(), "{\"status\": " + c.json + "}\n{\"message\": " + c.json +
                               ", \"title\": \"FileName Error\", \"icon\": \"warning\"}\n"
                               "{\"error\": " +
                               c.json + "}\n");
    // The next reporter still gets the name as it is.
    EXPECT_EQ(next.calls.front(), "status " + c.name);
  }
}

TEST(StatusWidth, LongTextIsCutToTheColumnsWithoutSplittingACharacter) {
  struct WidthCase {
    std::string shown;
    std::size_t columns;
    std::string fitted;
  };
  const std::vector<WidthCase> cases = {
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abc..."},
      {"ДелоДело", 7, "Дело..."},
      // Wide characters take two columns each.
      {"写真写真写真", 8, "写真..."},
      {"写真写真写真", 9, "写真写..."},
      // A combining mark stays with its letter.
      {"e\xcc\x81"
       "abcdef",
       5,
       "e\xcc\x81"
       "a..."},
      {"abcdef", 2, ".."},
  };
  // With "..." taking three columns, eight columns leave five: two wide characters use four and a
  // third would need six, giving 写真...; nine columns leave six and fit three. At two columns only
  // the dots remain, cut to "..".
  for (const WidthCase& c : cases) {
    EXPECT_EQ(FitToColumns(c.shown, c.columns), c.fitted) << c.shown << " " << c.columns;
  }
}

// An image whose /c/ file name would colour the terminal, set its title and
// split the status line: the console and the trace show it escaped, the
// extracted file keeps its name.
TEST(NamesFromAnImage, ReachNeitherTheConsoleNorTheTraceAsControls) {
  testing::TempDir dir;
  // UTF-16 name holding a colour sequence, a title sequence ended by BEL, a newline, a carriage
  // return and the C1 control U+009B.
  const std::u16string name = u"\x1b[31mred\x1b]0;title\x07\nnext\rline\x9b";
  testing::CImage image;
  image.AddFile(1, testing::CEntryBytes(0, name), testing::BytesOf("data"));
  testing::WriteFileBytes(dir / "phone.smg", image.Build());

  // The two empty slots are filled below from strings that outlive the call, because argv keeps
  // only their pointers.
  std::vector<const char*> argv = {"veskar", "--trace", "", ""};
  const std::string trace = dir / "trace.jsonl";
  const std::string input = dir / "phone.smg";
  argv[2] = trace.c_str();
  argv[3] = input.c_str();
  std::ostringstream out, err;
  // Without a terminal each status is a whole line ending in a newline, which the search below
  // relies on.
  EXPECT_EQ(RunCli(static_cast<int>(argv.size()), argv.data(), out, err, Screen(false)), 0);

  const std::string shown = "\\x1b[31mred\\x1b]0;title\\x07\\nnext\\rline\\u009b";
  EXPECT_NE(err.str().find("\nExtracting " + shown + "\n"), std::string::npos) << err.str();
  // No raw ESC or CR anywhere on stderr proves that no sequence from the name reached the console.
  EXPECT_EQ(err.str().find('\x1b'), std::string::npos);
  EXPECT_EQ(err.str().find('\r'), std::string::npos);

  const auto bytes = testing::ReadFileBytes(trace);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("{\"status\": \"Extracting \\u001b[31mred\\u001b]0;title\\u0007\\nnext"
                      "\\rline\\u009b\"}\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);

  // On disk the name keeps its controls, with U+009B stored as its UTF-8 bytes.
  EXPECT_EQ(testing::ReadFileBytes(dir / "Phone/\x1b[31mred\x1b]0;title\x07\nnext\rline\xc2\x9b"),
            testing::BytesOf("data"));
}

}  // namespace
}  // namespace veskar::cli
