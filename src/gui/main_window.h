#pragma once

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <string>

#include "app/base/program_state.h"
#include "app/base/run_reporter.h"

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QStatusBar;
class QToolBar;
class QToolButton;

// The desktop window: the main window, its dialogs and the seam that shows them.
namespace veskar::gui {

class DialogService;
class TAboutBox;
class TOKRightDlg;

// One job on one file; the program runs app::ProcessFile.
using JobFunction =
    std::function<void(app::ProgramState&, app::RunReporter&, const std::string& path)>;

// The main window. It owns the program's state and is the reporter of every
// job, which runs on the user-interface thread inside the Open command.
class TSDIAppForm : public QMainWindow, public app::RunReporter {
  Q_OBJECT

 public:
  explicit TSDIAppForm(DialogService& dialogs, JobFunction job = {});
  ~TSDIAppForm() override;

  // The two dialogs are made after the main window and only used by it.
  void SetDialogs(TAboutBox* aboutBox, TOKRightDlg* modeDialog);

  app::ProgramState& state() { return state_; }
  // The status bar's one line.
  QString statusText() const;

  QToolBar* ToolBar1;
  QToolButton* ToolButton1;
  QProgressBar* ProgressBar1;
  QStatusBar* StatusBar;
  QMenuBar* MainMenu1;
  QAction* FileOpen1;
  QAction* FileExit1;
  QAction* HelpAbout1;
  QMenu* File1;
  QAction* Mode1;
  QMenu* Help1;
  QFileDialog* OpenDialog;

  // Steps 3 and 4 of the Open command for a chosen file: repaint, then run
  // the job on its absolute path in the program's code page. An error that
  // ends the job is shown in a box; the window stays usable.
  void OpenFile(const QString& chosen);

  void ShowStatus(std::string_view text) override;
  void ShowProgress(int percent) override;
  void SetProgressVisible(bool visible) override;
  void ShowMessageBox(std::string_view text, std::string_view title,
                      app::MessageIcon icon) override;
  // Kept until the job has ended, then shown in one box (ShowJobWarnings).
  void ShowWarning(std::string_view text) override;

 public slots:
  void FileOpen1Execute();
  void FileExit1Execute();
  void HelpAbout1Execute();
  void Mode1Click();
  void OpenDialogClose();

 private:
  void FormCreate();
  QString FromCodePage(std::string_view text);
  void ShowJobWarnings();

  DialogService& dialogs_;
  JobFunction job_;
  app::ProgramState state_;
  TAboutBox* aboutBox_ = nullptr;
  TOKRightDlg* modeDialog_ = nullptr;
  QLabel* statusLine_;
  // The first warnings of the running job, and how many it gave.
  QStringList jobWarnings_;
  qsizetype jobWarningCount_ = 0;
};

}  // namespace veskar::gui
