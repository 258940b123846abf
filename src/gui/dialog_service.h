#pragma once

#include <QString>
#include <optional>

#include "app/base/run_reporter.h"

class QFileDialog;
class QWidget;

namespace veskar::gui {

// Every modal box the main window opens goes through here, so that a test can
// answer it instead of a user and nothing ever waits for a click.
class DialogService {
 public:
  virtual ~DialogService() = default;

  // Runs the open dialog modally: the chosen path, or nothing when cancelled.
  virtual std::optional<QString> RunOpenDialog(QFileDialog& dialog) = 0;

  // A box with one OK button, modal to `owner`; returns when it is dismissed.
  virtual void ShowMessage(QWidget* owner, const QString& text, const QString& title,
                           app::MessageIcon icon) = 0;

  // The application's general error report: an error ended a job.
  virtual void ShowError(QWidget* owner, const QString& text) = 0;
};

// The real boxes, for the program.
class QtDialogService : public DialogService {
 public:
  std::optional<QString> RunOpenDialog(QFileDialog& dialog) override;
  void ShowMessage(QWidget* owner, const QString& text, const QString& title,
                   app::MessageIcon icon) override;
  void ShowError(QWidget* owner, const QString& text) override;
};

}  // namespace veskar::gui
