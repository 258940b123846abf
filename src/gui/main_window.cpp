#include "gui/main_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCompleter>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <exception>
#include <optional>

#include "app/process_file.h"
#include "gui/about_box.h"
#include "gui/dialog_service.h"
#include "gui/mode_dialog.h"
#include "platform/code_page.h"
#include "platform/paths.h"
#include "version.h"

namespace veskar::gui {
namespace {

constexpr int kClientWidth = 363;
constexpr int kToolBarHeight = 41;
constexpr int kStatusBarHeight = 19;
constexpr int kClientHeight = 66;
// A box lists this many warnings of a job, then how many more there were.
constexpr qsizetype kWarningLines = 20;

// A hint is "tooltip|status tip".
void SetHint(QAction* action, const QString& hint) {
  const qsizetype bar = hint.indexOf('|');
  action->setToolTip(bar < 0 ? hint : hint.left(bar));
  action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

QAction* MakeAction(QWidget* owner, const char* name, const QString& text, const QString& hint) {
  auto* action = new QAction(text, owner);
  action->setObjectName(name);
  SetHint(action, hint);
  return action;
}

// A name completer shows its list in a window of its own, which closing the
// dialog leaves up.
void HideCompleterLists(QWidget& dialog) {
  for (QCompleter* completer : dialog.findChildren<QCompleter*>()) completer->popup()->hide();
}

// The first warnings, one a line, and how many more there were.
QString WarningsText(QStringList first, qsizetype count) {
  if (count > first.size()) first << QString("... and %1 more warnings").arg(count - first.size());
  return first.join('\n');
}

}  // namespace

TSDIAppForm::TSDIAppForm(DialogService& dialogs, JobFunction job)
    : dialogs_(dialogs), job_(job ? std::move(job) : JobFunction(app::ProcessFile)) {
  setObjectName("SDIAppForm");
  setWindowTitle("Veskar " VESKAR_VERSION);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  FileOpen1 = MakeAction(this, "FileOpen1", "&Open", "Open|Open a file");
  FileOpen1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  FileOpen1->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  FileExit1 = MakeAction(this, "FileExit1", "E&xit", "Exit|Exit application");
  HelpAbout1 = MakeAction(this, "HelpAbout1", "&About...",
                          "About|Displays program information, version number, and copyright");
  connect(FileOpen1, &QAction::triggered, this, &TSDIAppForm::FileOpen1Execute);
  connect(FileExit1, &QAction::triggered, this, &TSDIAppForm::FileExit1Execute);
  connect(HelpAbout1, &QAction::triggered, this, &TSDIAppForm::HelpAbout1Execute);

  MainMenu1 = menuBar();
  MainMenu1->setObjectName("MainMenu1");
  File1 = MainMenu1->addMenu("&File");
  File1->setObjectName("File1");
  SetHint(File1->menuAction(), "File related commands");
  File1->addAction(FileOpen1);
  File1->addSeparator();
  File1->addAction(FileExit1);
  Mode1 = MainMenu1->addAction("&Mode");
  Mode1->setObjectName("Mode1");
  connect(Mode1, &QAction::triggered, this, &TSDIAppForm::Mode1Click);
  Help1 = MainMenu1->addMenu("&Help");
  Help1->setObjectName("Help1");
  SetHint(Help1->menuAction(), "Help topics");
  Help1->addAction(HelpAbout1);

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
  ToolBar1->setFixedHeight(kToolBarHeight);
  ToolBar1->setIconSize(QSize(16, 16));
  // The main window sizes a tool bar by its contents: these margins give the
  // bar its 41 pixels with the button level with the progress bar. The style
  // keeps the button's place across (its own indent, a few pixels).
  ToolBar1->setContentsMargins(0, 3, 0, 11);
  ToolBar1->addAction(FileOpen1);
  addToolBar(Qt::TopToolBarArea, ToolBar1);
  ToolButton1 = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(FileOpen1));
  ToolButton1->setObjectName("ToolButton1");
  ToolButton1->setFixedSize(23, 25);

  // Not a tool bar item: it lies on the bar at a fixed place beside the button.
  ProgressBar1 = new QProgressBar(ToolBar1);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setGeometry(64, 8, 281, 17);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->hide();

  setCentralWidget(new QWidget(this));

  StatusBar = statusBar();
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  StatusBar->setFixedHeight(kStatusBarHeight);
  // The job's text sits in a label: a status tip shown while the pointer is
  // on a menu item only covers it for that time instead of erasing it.
  statusLine_ = new QLabel(StatusBar);
  statusLine_->setObjectName("StatusLine");
  // Status texts hold names from images: none may turn the label rich text.
  statusLine_->setTextFormat(Qt::PlainText);
  StatusBar->addWidget(statusLine_, 1);

  OpenDialog = new QFileDialog(this, "Open");
  OpenDialog->setObjectName("OpenDialog");
  OpenDialog->setOption(QFileDialog::DontUseNativeDialog);
  OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
  // A typed name need not exist: the job reports a missing file itself.
  OpenDialog->setFileMode(QFileDialog::AnyFile);
  OpenDialog->setNameFilter("CG2 binaries (*.smg *.bin)");
  OpenDialog->setSizeGripEnabled(true);

  setFixedSize(kClientWidth, MainMenu1->sizeHint().height() + kClientHeight);

  FormCreate();
}

TSDIAppForm::~TSDIAppForm() = default;

void TSDIAppForm::FormCreate() {
  state_.options.SaveAll = false;
  state_.options.Verbose = false;
}

void TSDIAppForm::SetDialogs(TAboutBox* aboutBox, TOKRightDlg* modeDialog) {
  aboutBox_ = aboutBox;
  modeDialog_ = modeDialog;
}

QString TSDIAppForm::statusText() const {
  return statusLine_->text();
}

QString TSDIAppForm::FromCodePage(std::string_view text) {
  const std::string utf8 = state_.fs().ToUtf8(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The job holds the user-interface thread, so the event loop cannot paint:
// each change is painted at once. Nothing else is processed, so no input can
// start a command while a job runs.
void TSDIAppForm::ShowStatus(std::string_view text) {
  statusLine_->setText(FromCodePage(text));
  statusLine_->repaint();
}

void TSDIAppForm::ShowProgress(int percent) {
  if (ProgressBar1->value() == percent) return;
  ProgressBar1->setValue(percent);
  ProgressBar1->repaint();
}

void TSDIAppForm::SetProgressVisible(bool visible) {
  ProgressBar1->setVisible(visible);
  ToolBar1->repaint();
}

void TSDIAppForm::ShowMessageBox(std::string_view text, std::string_view title,
                                 app::MessageIcon icon) {
  dialogs_.ShowMessage(this, FromCodePage(text), FromCodePage(title), icon);
}

void TSDIAppForm::ShowWarning(std::string_view text) {
  if (jobWarnings_.size() < kWarningLines) jobWarnings_ << FromCodePage(text);
  ++jobWarningCount_;
}

// One box after the job, whatever the number of warnings: a hostile image
// can give thousands, and each box waits for a click.
void TSDIAppForm::ShowJobWarnings() {
  if (jobWarningCount_ == 0) return;
  const QString text = WarningsText(std::move(jobWarnings_), jobWarningCount_);
  jobWarnings_.clear();
  jobWarningCount_ = 0;
  dialogs_.ShowMessage(this, text, "Warning", app::MessageIcon::Warning);
}

void TSDIAppForm::FileOpen1Execute() {
  const std::optional<QString> chosen = dialogs_.RunOpenDialog(*OpenDialog);
  OpenDialogClose();
  if (!chosen) return;
  OpenFile(*chosen);
}

void TSDIAppForm::OpenFile(const QString& chosen) {
  // The chosen path is used as given; the code page is for names read from
  // images and dumps.
  const std::string path = platform::AbsoluteNormalPath(chosen.toStdString());
  repaint();
  try {
    job_(state_, *this, path);
  } catch (const std::exception& error) {
    // Whatever ended the job, the window stays usable; the next job starts
    // from a clean state.
    dialogs_.ShowError(this, FromCodePage(error.what()));
  }
  ShowJobWarnings();
}

// The job that follows holds the user-interface thread, so whatever is left
// on the screen now stays there until it ends.
void TSDIAppForm::OpenDialogClose() {
  HideCompleterLists(*OpenDialog);
  activateWindow();
  update();
}

void TSDIAppForm::FileExit1Execute() {
  close();
}

void TSDIAppForm::HelpAbout1Execute() {
  if (aboutBox_ != nullptr) aboutBox_->exec();
}

void TSDIAppForm::Mode1Click() {
  if (modeDialog_ == nullptr) return;
  TOKRightDlg& dialog = *modeDialog_;
  app::Options& options = state_.options;
  dialog.SaveSet->setChecked(options.SaveAll);
  if (options.SaveAll) {
    dialog.VerbSet->setEnabled(true);
    dialog.VerbSet->setChecked(options.Verbose);
  } else {
    dialog.VerbSet->setEnabled(false);
    dialog.VerbSet->setChecked(false);
  }
  if (dialog.exec() != QDialog::Accepted) return;
  options.SaveAll = dialog.SaveSet->isChecked();
  options.Verbose = dialog.SaveSet->isChecked() && dialog.VerbSet->isChecked();
}

}  // namespace veskar::gui
