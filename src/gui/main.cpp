#include <QApplication>
#include <QIcon>

#include "gui/dialog_service.h"
#include "gui/windows.h"
#include "version.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // No display name: the platform would append it to every caption.
  QApplication::setApplicationName("Veskar");
  QApplication::setApplicationVersion(VESKAR_VERSION);
  // The desktop entry's name, by which a desktop finds the program's icon.
  QGuiApplication::setDesktopFileName("veskar-gui");
  // The icon of the desktop entry (data/icons), built into the program.
  QApplication::setWindowIcon(QIcon(":/icons/veskar.png"));

  veskar::gui::QtDialogService dialogs;
  veskar::gui::ProgramWindows windows = veskar::gui::CreateWindows(dialogs);
  windows.SDIAppForm->show();
  veskar::gui::OpenFileOnStart(*windows.SDIAppForm, QApplication::arguments());
  return QApplication::exec();
}
