#pragma once

#include <QStringList>
#include <memory>

#include "gui/main_window.h"

namespace veskar::gui {

class TAboutBox;
class TOKRightDlg;

// The three windows that live as long as the program. The dialogs belong to
// the main window and go with it.
struct ProgramWindows {
  std::unique_ptr<TSDIAppForm> SDIAppForm;
  TAboutBox* AboutBox = nullptr;
  TOKRightDlg* OKRightDlg = nullptr;
};

// Makes the main window, the About box and the Operation Mode dialog, in this
// order, and wires the dialogs to the main window's commands.
ProgramWindows CreateWindows(DialogService& dialogs, JobFunction job = {});

// The program's arguments after Qt took its own: with a file after the
// program's name (a file manager's "Open with"), the Open command's job runs
// on it once the window system shows the main window; without one, nothing
// happens. Further arguments are ignored.
void OpenFileOnStart(TSDIAppForm& form, const QStringList& arguments);

}  // namespace veskar::gui
