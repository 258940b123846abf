#pragma once

#include <string_view>

namespace veskar::app {

enum class MessageIcon { None, Information, Warning };

// How a job reaches the user: a window, a console or a recorder in tests.
// Texts are held in the program's code page.
class RunReporter {
 public:
  virtual ~RunReporter() = default;
  virtual void ShowStatus(std::string_view text) = 0;
  virtual void ShowProgress(int percent) = 0;
  virtual void SetProgressVisible(bool visible) = 0;
  // Returns when the user has dismissed the box.
  virtual void ShowMessageBox(std::string_view text, std::string_view title, MessageIcon icon) = 0;
  // One output file that could not be created (a partition /c/ file, a raw
  // dump); the job goes on with the next. The box shows the path under
  // `title`; `reason` is the system's message, which only a reporter that
  // adds it to the box's text shows (the command line's screen). A reporter
  // that passes calls on to another passes this one on as it is.
  virtual void ShowFileError(std::string_view path, std::string_view title, MessageIcon icon,
                             std::string_view reason) {
    static_cast<void>(reason);
    ShowMessageBox(path, title, icon);
  }
  // Something the job survived but the user must know: output held back or
  // cut, a file it could not write. Returns at once; the job goes on.
  virtual void ShowWarning(std::string_view text) = 0;
};

}  // namespace veskar::app
