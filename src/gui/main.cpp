#include <QApplication>
#include <QStyle>

#include "gui/dialog_service.h"
#include "gui/windows.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // No display name: the platform would append it to every caption.
  QApplication::setApplicationName("Veskar");
  QApplication::setApplicationVersion("0.4");
  QApplication::setWindowIcon(application.style()->standardIcon(QStyle::SP_DriveHDIcon));

  veskar::gui::QtDialogService dialogs;
  veskar::gui::ProgramWindows windows = veskar::gui::CreateWindows(dialogs);
  windows.SDIAppForm->show();
  return QApplication::exec();
}
