/*
 * Drives the main window through Program, which builds the windows with FakeDialogs and an
 * optional job, then waits until the form is exposed. The tests cover the window's fixed layout,
 * menus, actions and shortcuts. The Open command is reached by Ctrl+O, the File menu or the tool
 * button. Each runs the fake open dialog, whose next queued answer goes to the job, while an empty
 * queue means cancel. OpenFileOnStart covers the command-line route. ScreenRecorder checks that a
 * job's status and progress reports are painted before each report call returns.
 */
#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <string>
#include <vector>

#include "fake_dialogs.h"
#include "gui/about_box.h"
#include "gui/mode_dialog.h"
#include "gui/windows.h"
#include "main_window_program.h"

using veskar::app::MessageIcon;
using veskar::app::ProgramState;
using veskar::app::RunReporter;
using veskar::gui::JobFunction;
using veskar::gui::ProgramWindows;
using veskar::gui::TSDIAppForm;
using veskar::gui::testing::FakeDialogs;
using veskar::gui::testing::Program;
using veskar::gui::testing::ScreenRecorder;
using veskar::gui::testing::WhenModalOpens;

namespace {

// A job that only records the path it was given.
struct PathRecorder {
  // Records the path passed to the job.
  void operator()(ProgramState&, RunReporter&, const std::string& path) { paths->push_back(path); }
  // The job is copied into the program, so the list sits behind a shared_ptr. That way the test's
  // own copy sees what the job's copy recorded.
  std::shared_ptr<std::vector<std::string>> paths = std::make_shared<std::vector<std::string>>();
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // At start both options are off, the bar is hidden with range 0 to 100, and the status is empty.
  // The Mode and About windows are parented to the form.
  void startsIdleWithBothOptionsOff() {
    Program program;
    TSDIAppForm& form = program.form();
    QCOMPARE(form.objectName(), QString("SDIAppForm"));
    QCOMPARE(form.windowTitle(), QString("Veskar 0.4"));
    QVERIFY(!form.state().options.SaveAll);
    QVERIFY(!form.state().options.Verbose);
    QVERIFY(form.ProgressBar1->isHidden());
    QCOMPARE(form.ProgressBar1->minimum(), 0);
    QCOMPARE(form.ProgressBar1->maximum(), 100);
    QCOMPARE(form.statusText(), QString());
    QCOMPARE(program.windows.AboutBox->parent(), &form);
    QCOMPARE(program.windows.OKRightDlg->parent(), &form);

    // With no minimise or maximise button and equal minimum and maximum sizes, the window cannot
    // be resized.
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QCOMPARE(form.minimumSize(), form.maximumSize());
  }

  void layout_data() {
    QTest::addColumn<QString>("name");
    // Places are given in client coordinates: y is measured from the bottom of the menu bar.
    QTest::addColumn<QRect>("place");  // in the client area below the menu bar
    QTest::newRow("tool bar") << "ToolBar1" << QRect(0, 0, 363, 41);
    QTest::newRow("progress bar") << "ProgressBar1" << QRect(64, 8, 281, 17);
    QTest::newRow("status bar") << "StatusBar" << QRect(0, 47, 363, 19);
  }

  void layout() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    Program program;
    TSDIAppForm& form = program.form();
    const int menuHeight = form.MainMenu1->height();
    // A client height of 66 is 47 + 19, so the status bar ends exactly at the bottom edge.
    QCOMPARE(form.height() - menuHeight, 66);
    QCOMPARE(form.width(), 363);

    QWidget* widget = form.findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    widget->show();  // the progress bar too, to measure where it appears
    // mapTo gives a position in form coordinates. Subtracting the menu height turns it into the
    // client coordinates of the table.
    const QPoint topLeft = widget->mapTo(&form, QPoint(0, 0)) - QPoint(0, menuHeight);
    QCOMPARE(QRect(topLeft, widget->size()), place);
  }

  void toolButtonLiesLeftOfTheProgressBar() {
    Program program;
    TSDIAppForm& form = program.form();
    QCOMPARE(form.ToolButton1->objectName(), QString("ToolButton1"));
    QCOMPARE(form.ToolButton1->parent(), form.ToolBar1);
    QCOMPARE(form.ToolButton1->height(), 25);
    // The button's right edge must end before the bar's left edge, so the two never overlap.
    QVERIFY(form.ToolButton1->geometry().right() < form.ProgressBar1->geometry().left());
    QCOMPARE(form.ToolButton1->defaultAction(), form.FileOpen1);
    QCOMPARE(form.ToolButton1->toolTip(), QString("Open"));
    QVERIFY(!form.ToolButton1->icon().isNull());
    QCOMPARE(form.ToolBar1->actions(), QList<QAction*>{form.FileOpen1});
  }

  void menusHintsAndShortcuts() {
    Program program;
    TSDIAppForm& form = program.form();
    QStringList bar;
    for (QAction* action : form.MainMenu1->actions()) bar << action->text();
    QCOMPARE(bar, QStringList({"&File", "&Mode", "&Help"}));
    // Mode is a command placed directly on the menu bar, not a submenu.
    QCOMPARE(form.Mode1->menu(), nullptr);
    QCOMPARE(form.File1->menuAction()->statusTip(), QString("File related commands"));
    QCOMPARE(form.Help1->menuAction()->statusTip(), QString("Help topics"));

    const QList<QAction*> file = form.File1->actions();
    QCOMPARE(file.size(), 3);
    QCOMPARE(file[0], form.FileOpen1);
    QVERIFY(file[1]->isSeparator());
    QCOMPARE(file[2], form.FileExit1);
    QCOMPARE(form.Help1->actions(), QList<QAction*>{form.HelpAbout1});

    struct Expected {
      QAction* action;
      const char* text;
      const char* toolTip;
      const char* statusTip;
    };
    const Expected expected[] = {
        {form.FileOpen1, "&Open", "Open", "Open a file"},
        {form.FileExit1, "E&xit", "Exit", "Exit application"},
        {form.HelpAbout1, "&About...", "About",
         "Displays program information, version number, and copyright"},
    };
    for (const Expected& e : expected) {
      QCOMPARE(e.action->text(), QString(e.text));
      QCOMPARE(e.action->toolTip(), QString(e.toolTip));
      QCOMPARE(e.action->statusTip(), QString(e.statusTip));
    }

    // Ctrl+O is the window's only shortcut.
    for (QAction* action : form.findChildren<QAction*>()) {
      auto* owner = qobject_cast<QWidget*>(action->parent());
      // Skips actions owned by a widget in another top-level window. Actions with no widget parent
      // are still checked.
      if (owner != nullptr && owner->window() != &form) continue;  // the open dialog's own
      // Every action other than Open must have an empty key sequence.
      const QKeySequence expectedKeys =
          action == form.FileOpen1 ? QKeySequence(Qt::CTRL | Qt::Key_O) : QKeySequence();
      QCOMPARE(action->shortcut(), expectedKeys);
    }
  }

  void openDialogOffersImagesAndAcceptsAnyName() {
    Program program;
    QFileDialog* dialog = program.form().OpenDialog;
    QCOMPARE(dialog->objectName(), QString("OpenDialog"));
    QCOMPARE(dialog->nameFilters(), QStringList{"CG2 binaries (*.smg *.bin)"});
    QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    // Other tests reach fileNameEdit and the completer popup inside this dialog, which exist as
    // child widgets only in Qt's own non-native dialog.
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));

    // The answer queue is empty, so the fake cancels; only the dialog it was handed is checked.
    program.form().FileOpen1->trigger();
    QCOMPARE(program.dialogs.lastOpenDialog, dialog);
  }

  // The list of the open dialog's name completer is gone before the job
  // holds the user-interface thread.
  void completerListIsGoneBeforeTheJobStarts() {
    // Stays empty if the job never runs, so a job that never ran is told apart from a list that
    // was visible.
    auto listShownInJob = std::make_shared<std::optional<bool>>();
    QAbstractItemView* list = nullptr;
    Program program([&](ProgramState&, RunReporter&, const std::string&) {
      *listShownInJob = list->isVisible();
    });
    program.dialogs.answers.push_back("/tmp/phone.smg");
    // Runs inside the fake RunOpenDialog before the answer is returned. It opens the completer's
    // list and waits until the list is on screen, as if the user had left it open.
    program.dialogs.whileOpen = [&](QFileDialog& dialog) {
      auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
      QVERIFY(edit != nullptr && edit->completer() != nullptr);
      list = edit->completer()->popup();
      list->show();
      QVERIFY(QTest::qWaitForWindowExposed(list));
    };

    program.form().FileOpen1->trigger();

    QVERIFY(listShownInJob->has_value());
    // The list must already be hidden when the job looks at it.
    QVERIFY(!**listShownInJob);
  }

  // veskar-gui FILE: the Open command's job on FILE, without the open dialog,
  // once the window is on the screen, whether it was shown before or after.
  void fileArgumentRunsTheJobOnceTheWindowIsShown_data() {
    QTest::addColumn<bool>("shownFirst");
    QTest::newRow("window shown first") << true;
    QTest::newRow("window shown afterwards") << false;
  }

  void fileArgumentRunsTheJobOnceTheWindowIsShown() {
    QFETCH(bool, shownFirst);
    FakeDialogs dialogs;
    std::vector<std::string> paths;
    std::vector<bool> exposedAtJob;
    // Declared before CreateWindows, so the job lambda can capture it by reference and read the
    // form's window handle when it later runs.
    ProgramWindows windows;
    windows = veskar::gui::CreateWindows(
        dialogs, [&](ProgramState&, RunReporter&, const std::string& path) {
          paths.push_back(path);
          exposedAtJob.push_back(windows.SDIAppForm->windowHandle()->isExposed());
        });
    TSDIAppForm& form = *windows.SDIAppForm;
    if (shownFirst) {
      form.show();
      QVERIFY(QTest::qWaitForWindowExposed(&form));
    }

    // Only the first path counts, and it must reach the job normalised: "/tmp/a/../phone.smg"
    // becomes "/tmp/phone.smg". "second.smg" must start no second job.
    veskar::gui::OpenFileOnStart(form, {"veskar-gui", "/tmp/a/../phone.smg", "second.smg"});
    if (!shownFirst) form.show();
    // OpenFileOnStart only schedules the job, so nothing has run yet.
    QVERIFY(paths.empty());  // not before the event loop runs

    // Spins the event loop until the job has recorded its path, or the timeout fails the test.
    QTRY_COMPARE(paths, std::vector<std::string>{"/tmp/phone.smg"});
    QCOMPARE(exposedAtJob, std::vector<bool>{true});
    // Waits a further 50 ms so that a second, late run would still show up in paths.
    QTest::qWait(50);
    QCOMPARE(paths.size(), std::size_t{1});
    QCOMPARE(dialogs.openDialogRuns, 0);
    QVERIFY(dialogs.errors.isEmpty());
  }

  // With only the program name there is no job, the status stays empty and no open dialog is run.
  void withoutFileArgumentNoJobRuns() {
    PathRecorder job;
    Program program(job);
    veskar::gui::OpenFileOnStart(program.form(), {"veskar-gui"});
    QTest::qWait(50);
    QVERIFY(job.paths->empty());
    QCOMPARE(program.form().statusText(), QString());
    QCOMPARE(program.dialogs.openDialogRuns, 0);
  }

  // The fake's answer queue is empty, so Open cancels. The earlier status and bar value must
  // survive, and the bar stays hidden.
  void cancelledOpenDoesNothing() {
    PathRecorder job;
    Program program(job);
    TSDIAppForm& form = program.form();
    form.ShowStatus("Done");
    form.ShowProgress(30);

    form.FileOpen1->trigger();

    QCOMPARE(program.dialogs.openDialogRuns, 1);
    QVERIFY(job.paths->empty());
    QCOMPARE(form.statusText(), QString("Done"));
    QVERIFY(form.ProgressBar1->isHidden());
    QCOMPARE(form.ProgressBar1->value(), 30);
    QVERIFY(program.dialogs.boxes.isEmpty());
    QVERIFY(program.dialogs.errors.isEmpty());
  }

  void openCommandEntryPoints_data() {
    QTest::addColumn<QString>("via");
    QTest::newRow("Ctrl+O") << "keys";
    QTest::newRow("File menu item") << "menu";
    QTest::newRow("tool button") << "button";
  }

  void openCommandEntryPoints() {
    QFETCH(QString, via);
    PathRecorder job;
    Program program(job);
    TSDIAppForm& form = program.form();
    program.dialogs.answers.push_back("/tmp/phone.smg");
    // The form must be the active window before the Ctrl+O key event is sent to it.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    if (via == "keys") {
      QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    } else if (via == "menu") {
      // Pops up the File menu at the form's top-left and clicks the centre of its Open item.
      form.File1->popup(form.mapToGlobal(QPoint(0, 0)));
      QVERIFY(QTest::qWaitForWindowExposed(form.File1));
      const QRect item = form.File1->actionGeometry(form.FileOpen1);
      QTest::mouseClick(form.File1, Qt::LeftButton, {}, item.center());
    } else {
      QTest::mouseClick(form.ToolButton1, Qt::LeftButton);
    }

    // Spins the event loop until the fake open dialog has run once.
    QTRY_COMPARE(program.dialogs.openDialogRuns, 1);
    QCOMPARE(*job.paths, std::vector<std::string>{"/tmp/phone.smg"});
  }

  void chosenPathReachesTheJobAbsoluteAndAsChosen() {
    PathRecorder job;
    Program program(job);
    TSDIAppForm& form = program.form();
    // Sets the code page to Windows-1252 before choosing a path containing non-ASCII characters.
    form.state().fs().setCodePage(veskar::platform::CodePage::Windows1252);
    program.dialogs.answers.push_back(
        QString::fromUtf8("/tmp/\u0414\u0435\u043b\u043e/./b/../caf\u00e9.bin"));

    form.FileOpen1->trigger();

    // The code page is for names read from images, not for the user's paths.
    QCOMPARE(*job.paths, std::vector<std::string>{"/tmp/\u0414\u0435\u043b\u043e/caf\u00e9.bin"});
    // The single byte "\xe9" must come out as U+00E9. The status text is expected to be decoded
    // through the code page set above.
    form.ShowStatus("Extracting caf\xe9.jpg");
    QCOMPARE(form.statusText(), QString::fromUtf8("Extracting caf\u00e9.jpg"));
  }

  void statusLineShowsNamesThatLookLikeMarkupAsText() {
    Program program;
    program.form().ShowStatus("Extracting <b>x</b><img src=\"y\">");
    // Plain-text format makes markup-like names display literally instead of being rendered.
    QCOMPARE(program.statusLine()->textFormat(), Qt::PlainText);
    QCOMPARE(program.form().statusText(), QString("Extracting <b>x</b><img src=\"y\">"));
  }

  // A job holds the user-interface thread: what it reports must be on the
  // screen when the call returns, and nothing else may run meanwhile.
  void jobFeedbackIsPaintedAtOnceWithoutEventProcessing() {
    // The job lambda is built before program exists, but the recorder needs program's widgets. It
    // therefore captures a shared slot that is filled once construction is done.
    auto screen = std::make_shared<ScreenRecorder*>(nullptr);
    auto paintedAfterEachCall = std::make_shared<QStringList>();
    auto timerRan = std::make_shared<bool>(false);
    Program program([=](ProgramState&, RunReporter& reporter, const std::string&) {
      // Queued at the start of the job, this timer can fire only if something processes events
      // during the report calls. If it fires, an extra entry is added and the final comparison
      // fails.
      QTimer::singleShot(0, [timerRan] { *timerRan = true; });
      const std::function<void()> calls[] = {
          [&] { reporter.ShowStatus("Parsing partition /c/"); },
          [&] { reporter.SetProgressVisible(true); },
          [&] { reporter.ShowProgress(50); },
          [&] { reporter.ShowStatus("Done"); },
          [&] { reporter.ShowProgress(100); },
          [&] { reporter.SetProgressVisible(false); },
      };
      // After each call, the last entry the recorder saw is taken. value() yields an empty string
      // rather than failing when nothing has been painted yet.
      for (const auto& call : calls) {
        call();
        *paintedAfterEachCall << (*screen)->entries.value((*screen)->entries.size() - 1);
      }
      if (*timerRan) *paintedAfterEachCall << "the event loop ran";
    });
    *screen = &program.recorder();
    program.dialogs.answers.push_back("/tmp/phone.smg");

    program.form().FileOpen1->trigger();

    // SetProgressVisible(true) must leave "progress 0" as the last entry, meaning the bar was
    // painted with its value at once. The recorder drops repeated entries, so each report here is
    // a change.
    QCOMPARE(*paintedAfterEachCall,
             QStringList({"status Parsing partition /c/", "progress 0", "progress 50",
                          "status Done", "progress 100", "bar hidden"}));
  }

  // Mode is closed with Escape and About with Return. Neither may touch the status text or the
  // visible bar at 40, run the open dialog or show a box.
  void modeAndAboutLeaveStatusAndProgressAlone() {
    Program program;
    TSDIAppForm& form = program.form();
    form.SetProgressVisible(true);
    form.ShowProgress(40);
    form.ShowStatus("Extracting files");

    WhenModalOpens([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    form.Mode1->trigger();
    WhenModalOpens([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
    form.HelpAbout1->trigger();

    QCOMPARE(form.statusText(), QString("Extracting files"));
    QVERIFY(form.ProgressBar1->isVisible());
    QCOMPARE(form.ProgressBar1->value(), 40);
    QCOMPARE(program.dialogs.openDialogRuns, 0);
    QVERIFY(program.dialogs.boxes.isEmpty());
  }

  void aboutCommandShowsTheAboutBox() {
    Program program;
    QWidget* shown = nullptr;
    WhenModalOpens([&shown](QWidget* modal) {
      shown = modal;
      QTest::keyClick(modal, Qt::Key_Return);
    });
    program.form().HelpAbout1->trigger();
    // The modal seen must be the program's AboutBox and not a new window, and it must be hidden
    // again afterwards.
    QCOMPARE(shown, program.windows.AboutBox);
    QVERIFY(!program.windows.AboutBox->isVisible());
  }

  void exitClosesTheWindow() {
    Program program;
    program.form().FileExit1->trigger();
    // Exit must hide the main window as soon as the action is triggered.
    QVERIFY(!program.form().isVisible());
  }
};

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
