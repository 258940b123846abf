#pragma once

#include <ostream>
#include <string>

#include "app/base/run_reporter.h"
#include "platform/code_page.h"

namespace veskar::cli {

// The reporter of the command line. On a terminal one stderr line shows the
// status and a progress bar and is rewritten in place; elsewhere each status
// text is one line and progress is not shown. Information boxes go to stdout,
// the others to stderr as warnings, as warnings do.
class ConsoleReporter : public app::RunReporter {
 public:
  ConsoleReporter(std::ostream& out, std::ostream& err, bool terminal, bool quiet,
                  platform::CodePage page);

  void ShowStatus(std::string_view text) override;
  void ShowProgress(int percent) override;
  void SetProgressVisible(bool visible) override;
  void ShowMessageBox(std::string_view text, std::string_view title,
                      app::MessageIcon icon) override;

  // Prints "veskar: warning: TEXT" on stderr, also when quiet.
  void ShowWarning(std::string_view text) override;
  // Warnings and boxes other than information shown so far: what makes a
  // completed job's exit status 3.
  int warningCount() const { return warnings_; }

  // Ends the in-place line, if one is shown.
  void FinishLine();

 private:
  void Redraw();

  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
  bool quiet_;
  platform::CodePage page_;
  std::string status_;
  int percent_ = 0;
  bool barVisible_ = false;
  bool lineShown_ = false;
  int warnings_ = 0;
};

}  // namespace veskar::cli
