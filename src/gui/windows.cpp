#include "gui/windows.h"

#include "gui/about_box.h"
#include "gui/mode_dialog.h"

namespace veskar::gui {

ProgramWindows CreateWindows(DialogService& dialogs, JobFunction job) {
  ProgramWindows windows;
  windows.SDIAppForm = std::make_unique<TSDIAppForm>(dialogs, std::move(job));
  windows.AboutBox = new TAboutBox(windows.SDIAppForm.get());
  windows.OKRightDlg = new TOKRightDlg(windows.SDIAppForm.get());
  windows.SDIAppForm->SetDialogs(windows.AboutBox, windows.OKRightDlg);
  return windows;
}

}  // namespace veskar::gui
