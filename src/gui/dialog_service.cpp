#include "gui/dialog_service.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace veskar::gui {
namespace {

QMessageBox::Icon QtIcon(app::MessageIcon icon) {
  switch (icon) {
    case app::MessageIcon::Information:
      return QMessageBox::Information;
    case app::MessageIcon::Warning:
      return QMessageBox::Warning;
    case app::MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

void RunBox(QWidget* owner, const QString& text, const QString& title, QMessageBox::Icon icon) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
  // Texts hold names from images and paths: none may turn the box rich text.
  box.setTextFormat(Qt::PlainText);
  // Modal to the main window only: while a job holds the user-interface
  // thread, no command of that window may start from inside the box.
  box.setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  box.exec();
}

}  // namespace

std::optional<QString> QtDialogService::RunOpenDialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.first();
}

void QtDialogService::ShowMessage(QWidget* owner, const QString& text, const QString& title,
                                  app::MessageIcon icon) {
  RunBox(owner, text, title, QtIcon(icon));
}

void QtDialogService::ShowError(QWidget* owner, const QString& text) {
  RunBox(owner, text, QApplication::applicationName(), QMessageBox::Critical);
}

}  // namespace veskar::gui
