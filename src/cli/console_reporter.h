#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "app/base/run_reporter.h"
#include "platform/file_system.h"

namespace veskar::cli {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// What the command line knows of the screen that shows stderr.
struct Screen {
  Screen(bool terminal = false) : terminal(terminal) {}  // NOLINT: a bool says enough
  // stderr is a terminal.
  bool terminal;
  // The terminal's width in columns, asked at each redraw; 80 when unset or
  // when it answers 0.
  std::function<int()> columns;
  // The clock that spaces redraws; the steady clock when unset.
  SteadyClock clock;
};

// The reporter of the command line. On a terminal one stderr line shows the
// status and a progress bar and is rewritten in place, at most 20 times a
// second; elsewhere each status text is one line and progress is not shown.
// Information boxes go to stdout, the others to stderr as warnings
// ("veskar: warning: TITLE: TEXT"); a file that could not be created shows
// the system's reason after its path ("veskar: warning: FileName Error:
// PATH: REASON"). Every line goes through TerminalText.
class ConsoleReporter : public app::RunReporter {
 public:
  ConsoleReporter(std::ostream& out, std::ostream& err, Screen screen, bool quiet,
                  const platform::FileSystem& texts);

  void ShowStatus(std::string_view text) override;
  void ShowProgress(int percent) override;
  void SetProgressVisible(bool visible) override;
  void ShowMessageBox(std::string_view text, std::string_view title,
                      app::MessageIcon icon) override;
  void ShowFileError(std::string_view path, std::string_view title, app::MessageIcon icon,
                     std::string_view reason) override;

  // On a terminal, the line that names a job: "veskar: FILE -> OUTPUT" (UTF-8).
  void NameJob(std::string_view file, std::string_view output);
  // An error that ended a job or the run (text in UTF-8): "veskar: TEXT".
  void Error(std::string_view text);

  // Prints "veskar: warning: TEXT" on stderr, also when quiet.
  void ShowWarning(std::string_view text) override;
  // Warnings and boxes other than information shown so far: what makes a
  // completed job's exit status 3.
  int warningCount() const { return warnings_; }

  // Ends the in-place line, if one is shown.
  void FinishLine();

 private:
  // A box other than information as a warning line; `reason` follows the
  // text when there is one.
  void PrintBox(std::string_view text, std::string_view title, std::string_view reason);
  void RequestRedraw();
  void Redraw();
  int Columns() const;

  std::ostream& out_;
  std::ostream& err_;
  Screen screen_;
  bool quiet_;
  // Converts the program's texts to UTF-8.
  const platform::FileSystem& texts_;
  std::string status_;
  int percent_ = 0;
  bool barVisible_ = false;
  bool lineShown_ = false;
  std::chrono::steady_clock::time_point lastRedraw_{};
  bool redrawn_ = false;
  int warnings_ = 0;
};

}  // namespace veskar::cli
