#pragma once

#include <ostream>
#include <string>

#include "app/base/run_reporter.h"
#include "platform/file_system.h"

namespace veskar::cli {

// The reporter of the command line. On a terminal one stderr line shows the
// status and a progress bar and is rewritten in place; elsewhere each status
// text is one line and progress is not shown. Information boxes go to stdout,
// the others to stderr as warnings.
class ConsoleReporter : public app::RunReporter {
 public:
  ConsoleReporter(std::ostream& out, std::ostream& err, bool terminal, bool quiet,
                  const platform::FileSystem& texts);

  void ShowStatus(std::string_view text) override;
  void ShowProgress(int percent) override;
  void SetProgressVisible(bool visible) override;
  void ShowMessageBox(std::string_view text, std::string_view title,
                      app::MessageIcon icon) override;

  // Ends the in-place line, if one is shown.
  void FinishLine();

 private:
  void Redraw();

  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
  bool quiet_;
  // Converts the program's texts to UTF-8.
  const platform::FileSystem& texts_;
  std::string status_;
  int percent_ = 0;
  bool barVisible_ = false;
  bool lineShown_ = false;
};

}  // namespace veskar::cli
