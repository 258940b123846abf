// Writes main.png, mode.png and about.png of the program's windows into the
// folder given as the only argument, for the documentation.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QStyle>
#include <QTextStream>
#include <QWidget>
#include <optional>

#include "gui/about_box.h"
#include "gui/dialog_service.h"
#include "gui/mode_dialog.h"
#include "gui/windows.h"

namespace {

// Shows the window and lets the event loop handle the pending show, layout and paint events, so
// that grab() renders the finished window. It returns false, with a message on standard error,
// when the PNG cannot be written.
bool Save(QWidget& window, const QDir& folder, const QString& name) {
  window.show();
  QApplication::processEvents();
  const QString path = folder.filePath(name);
  if (!window.grab().save(path, "PNG")) {
    QTextStream(stderr) << "cannot write " << path << "\n";
    return false;
  }
  window.hide();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Veskar");
  if (argc != 2) {
    QTextStream(stderr) << "usage: veskar-gui-screenshots FOLDER\n";
    // Exit status 2 means the wrong number of arguments; 1 means the folder could not be made or a
    // picture could not be written.
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  // mkpath creates every missing parent, so a nested folder that does not exist yet is accepted.
  if (!folder.exists() && !QDir().mkpath(folder.path())) {
    QTextStream(stderr) << "cannot create " << folder.path() << "\n";
    return 1;
  }

  veskar::gui::QtDialogService dialogs;
  veskar::gui::ProgramWindows windows = veskar::gui::CreateWindows(dialogs);
  bool ok = Save(*windows.SDIAppForm, folder, "main.png");
  // Save comes before "&& ok", so each picture is still attempted after an earlier one failed; "ok
  // && Save" would skip the rest.
  ok = Save(*windows.OKRightDlg, folder, "mode.png") && ok;
  ok = Save(*windows.AboutBox, folder, "about.png") && ok;
  return ok ? 0 : 1;
}
