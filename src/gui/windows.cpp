#include "gui/windows.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <utility>

#include "gui/about_box.h"
#include "gui/mode_dialog.h"

namespace veskar::gui {
namespace {

// Starts the job on a file once the main window is exposed: the job holds the
// user-interface thread, so a window that is not on the screen before it
// starts stays blank until it ends. The job itself waits for the next turn of
// the event loop, after the window's first paint.
class StartFileOpener : public QObject {
 public:
  StartFileOpener(TSDIAppForm& form, QString path)
      : QObject(&form), form_(form), path_(std::move(path)) {
    QWindow* window = form.windowHandle();
    if (window != nullptr && window->isExposed()) {
      OpenSoon();
    } else {
      form.installEventFilter(this);
      if (window != nullptr) window->installEventFilter(this);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The native window exists only once the form is shown: watch it then.
    if (watched == &form_ && event->type() == QEvent::Show) {
      form_.windowHandle()->installEventFilter(this);
    } else if (watched != &form_ && event->type() == QEvent::Expose &&
               form_.windowHandle()->isExposed()) {
      form_.removeEventFilter(this);
      watched->removeEventFilter(this);
      OpenSoon();
    }
    return false;
  }

 private:
  void OpenSoon() {
    QTimer::singleShot(0, &form_, [this] {
      form_.OpenFile(path_);
      deleteLater();
    });
  }

  TSDIAppForm& form_;
  QString path_;
};

}  // namespace

ProgramWindows CreateWindows(DialogService& dialogs, JobFunction job) {
  ProgramWindows windows;
  windows.SDIAppForm = std::make_unique<TSDIAppForm>(dialogs, std::move(job));
  windows.AboutBox = new TAboutBox(windows.SDIAppForm.get());
  windows.OKRightDlg = new TOKRightDlg(windows.SDIAppForm.get());
  windows.SDIAppForm->SetDialogs(windows.AboutBox, windows.OKRightDlg);
  return windows;
}

void OpenFileOnStart(TSDIAppForm& form, const QStringList& arguments) {
  if (arguments.size() < 2) return;
  new StartFileOpener(form, arguments.at(1));
}

}  // namespace veskar::gui
