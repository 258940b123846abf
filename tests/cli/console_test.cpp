#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "cli/console_reporter.h"
#include "cli/job_files.h"
#include "cli/trace_reporter.h"
#include "code_page_texts.h"

namespace veskar::cli {
namespace {

using std::chrono::milliseconds;

// A console on a terminal of the given width, whose clock the test sets.
struct TerminalConsole {
  explicit TerminalConsole(int columns) {
    Screen screen(true);
    screen.columns = [columns] { return columns; };
    screen.clock = [this] { return std::chrono::steady_clock::time_point(now); };
    console.emplace(out, err, screen, false, Texts(platform::CodePage::Utf8));
  }
  // What the console drew since the last look.
  std::string Drawn() {
    std::string text = err.str();
    err.str("");
    return text;
  }

  std::ostringstream out, err;
  std::chrono::steady_clock::duration now{};
  std::optional<ConsoleReporter> console;
};

TEST(StatusLine, ShowsAsMuchOfTheStatusAsTheTerminalIsWide) {
  const std::string name(100, 'n');
  struct Case {
    int columns;
    bool bar;
    std::string drawn;
  };
  const std::vector<Case> cases = {
      {200, false, "\rExtracting " + name + "\x1b[K"},
      {200, true, "\rExtracting " + name + " [############............] 50%\x1b[K"},
      // The last column stays free.
      {40, true, "\rExtra... [############............] 50%\x1b[K"},
      {20, false, "\rExtracting nnnnn...\x1b[K"},
      // Too narrow for the bar: the status alone.
      {30, true, "\rExtracting nnnnnnnnnnnnnnn...\x1b[K"},
  };
  for (const Case& c : cases) {
    TerminalConsole terminal(c.columns);
    terminal.console->ShowProgress(50);
    terminal.console->ShowStatus("Extracting " + name);
    terminal.Drawn();
    terminal.now += milliseconds(100);
    terminal.console->SetProgressVisible(c.bar);
    EXPECT_EQ(terminal.Drawn(), c.drawn) << c.columns << (c.bar ? " with bar" : "");
  }
}

TEST(StatusLine, RedrawsAtMostTwentyTimesASecond) {
  TerminalConsole terminal(80);
  int redraws = 0;
  for (int i = 0; i < 1000; ++i) {
    terminal.console->ShowStatus("Extracting file " + std::to_string(i));
    if (!terminal.Drawn().empty()) ++redraws;
    terminal.now += milliseconds(1);
  }
  EXPECT_EQ(redraws, 20);
}

TEST(StatusLine, ChangeWithinTheIntervalIsDrawnByTheFirstCallAfterIt) {
  TerminalConsole terminal(80);
  terminal.console->ShowStatus("first");
  EXPECT_EQ(terminal.Drawn(), "\rfirst\x1b[K");
  terminal.now += milliseconds(10);
  terminal.console->ShowStatus("second");
  terminal.console->SetProgressVisible(true);
  EXPECT_EQ(terminal.Drawn(), "");
  terminal.now += milliseconds(50);
  terminal.console->ShowProgress(7);
  EXPECT_EQ(terminal.Drawn(), "\rsecond [#.......................] 7%\x1b[K");
}

// A file that could not be created: stderr gives the system's reason after
// the path, the trace keeps the box as the window shows it, every reporter
// on the way passes the reason on, and the job keeps it among its warnings.
TEST(FileErrors, ReasonFollowsThePathOnStderrOnly) {
  struct Case {
    const char* title;
    app::MessageIcon icon;
    const char* reason;
    std::string err;
    std::string trace;
  };
  const Case cases[] = {
      {"FileName Error", app::MessageIcon::None, "Permission denied",
       "veskar: warning: FileName Error: /out/caf\xc3\xa9.txt: Permission denied\n",
       "{\"message\": \"/out/caf\xc3\xa9.txt\", \"title\": \"FileName Error\", \"icon\": "
       "\"none\"}\n"},
      {"Error", app::MessageIcon::Warning, "c is a symbolic link, not followed",
       "veskar: warning: Error: /out/caf\xc3\xa9.txt: c is a symbolic link, not followed\n",
       "{\"message\": \"/out/caf\xc3\xa9.txt\", \"title\": \"Error\", \"icon\": "
       "\"warning\"}\n"},
      // A failure without a message of the system shows the path alone.
      {"FileName Error", app::MessageIcon::None, "",
       "veskar: warning: FileName Error: /out/caf\xc3\xa9.txt\n",
       "{\"message\": \"/out/caf\xc3\xa9.txt\", \"title\": \"FileName Error\", \"icon\": "
       "\"none\"}\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err, trace;
    const auto& texts = Texts(platform::CodePage::Windows1252);
    ConsoleReporter console(out, err, Screen(false), true, texts);
    TraceReporter traced(trace, console, texts);
    WarningRecorder reporter(traced);
    reporter.ShowFileError("/out/caf\xe9.txt", c.title, c.icon, c.reason);
    EXPECT_EQ(err.str(), c.err) << c.title << " " << c.reason;
    EXPECT_EQ(trace.str(), c.trace);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(console.warningCount(), 1);
    // A warning of the job, for its report and summary, with the reason.
    std::string warning = std::string(c.title) + ": /out/caf\xe9.txt";
    if (*c.reason != '\0') warning += std::string(": ") + c.reason;
    EXPECT_EQ(reporter.Take(), std::vector<std::string>{warning});
  }
}

}  // namespace
}  // namespace veskar::cli
