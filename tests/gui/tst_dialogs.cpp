/*
 * Tests the Mode dialog (TOKRightDlg) and the About box: their fixed sizes, child geometry and
 * texts, the rule that Save all data gates Verbose, and how the Mode command carries options into
 * the dialog and back. Boxes encodes the dialog's check boxes, and Flags the program's options, as
 * two-letter strings. That way each modeCommand row reads as a chain of states. RunMode arms
 * WhenModalOpens before calling Mode1Click, so its clicks and its closing step happen inside the
 * dialog's exec(). RunMode returns only after the dialog has closed.
 */
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "fake_dialogs.h"
#include "gui/about_box.h"
#include "gui/mode_dialog.h"
#include "gui/windows.h"

using veskar::gui::ProgramWindows;
using veskar::gui::TAboutBox;
using veskar::gui::TOKRightDlg;
using veskar::gui::testing::FakeDialogs;
using veskar::gui::testing::WhenModalOpens;

namespace {

// How the dialog's boxes looked: "SV" checked, "sv" clear, "-" for a greyed
// out Verbose box, e.g. "Sv" or "s-".
QString Boxes(const TOKRightDlg& dialog) {
  // An upper-case letter means checked: Save gives "S", otherwise "s".
  QString out = dialog.SaveSet->isChecked() ? "S" : "s";
  // A disabled Verbose box shows "-" when clear and "?" when checked. No expected value here uses
  // "?", so a greyed box left checked fails every comparison.
  if (!dialog.VerbSet->isEnabled()) return out + (dialog.VerbSet->isChecked() ? "?" : "-");
  return out + (dialog.VerbSet->isChecked() ? "V" : "v");
}

// Options have no greyed state, so only the letter case matters. For example, SaveAll true and
// Verbose false gives "Sv".
QString Flags(const veskar::app::Options& options) {
  return QString(options.SaveAll ? "S" : "s") + (options.Verbose ? "V" : "v");
}

// Runs the Mode command; inside the dialog clicks the boxes named in `clicks`
// ("s" for Save all data, "v" for Verbose) and closes it by `close`. Returns
// how the boxes looked when the dialog opened.
QString RunMode(ProgramWindows& windows, const QString& clicks, const QString& close) {
  // Stays empty if the modal never appears, so the caller's comparison fails instead of passing
  // silently.
  QString opened;
  TOKRightDlg* expected = windows.OKRightDlg;
  WhenModalOpens([&](QWidget* modal) {
    auto* dialog = qobject_cast<TOKRightDlg*>(modal);
    // A wrong window stops the whole run with qFatal, not just the current row.
    if (dialog != expected) qFatal("the Mode command showed another window");
    opened = Boxes(*dialog);
    // Each "s" clicks SaveSet and any other character clicks VerbSet, in order. So "ss" unchecks
    // Save and then checks it again.
    for (QChar click : clicks) (click == 's' ? dialog->SaveSet : dialog->VerbSet)->click();
    // Keys go to the focused child, or to the dialog itself when nothing has focus.
    QWidget* focus = dialog->focusWidget() != nullptr ? dialog->focusWidget() : dialog;
    if (close == "Enter") {
      QTest::keyClick(focus, Qt::Key_Return);
    } else if (close == "Esc") {
      QTest::keyClick(focus, Qt::Key_Escape);
    } else if (close == "OK") {
      QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
    } else if (close == "Cancel") {
      QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
    } else {
      dialog->close();
    }
  });
  // Blocks until the dialog closes, so opened has been filled by the time it is returned.
  windows.SDIAppForm->Mode1Click();
  return opened;
}

}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // Equal minimum and maximum sizes make the dialog fixed at 244 by 159. A freshly built dialog
  // must start as "s-": Save clear and Verbose greyed out.
  void modeDialogLayout() {
    FakeDialogs dialogs;
    ProgramWindows windows = veskar::gui::CreateWindows(dialogs);
    TOKRightDlg& dialog = *windows.OKRightDlg;
    QCOMPARE(dialog.objectName(), QString("OKRightDlg"));
    QCOMPARE(dialog.windowTitle(), QString("Operation Mode"));
    QCOMPARE(dialog.minimumSize(), QSize(244, 159));
    QCOMPARE(dialog.maximumSize(), QSize(244, 159));
    QCOMPARE(dialog.Bevel1->geometry(), QRect(8, 8, 225, 97));
    QCOMPARE(dialog.SaveSet->geometry(), QRect(24, 32, 201, 17));
    QCOMPARE(dialog.VerbSet->geometry(), QRect(24, 64, 193, 17));
    QCOMPARE(dialog.OKBtn->geometry(), QRect(20, 120, 75, 25));
    QCOMPARE(dialog.CancelBtn->geometry(), QRect(140, 120, 75, 25));
    QCOMPARE(dialog.SaveSet->text(), QString("Save all data"));
    QCOMPARE(dialog.SaveSet->toolTip(), QString("All flex data will be stored to disk"));
    QCOMPARE(dialog.VerbSet->text(), QString("Verbose (enable logging)"));
    QCOMPARE(dialog.VerbSet->toolTip(), QString("File assembly process will be logged"));
    QCOMPARE(dialog.OKBtn->text(), QString("OK"));
    QCOMPARE(dialog.CancelBtn->text(), QString("Cancel"));
    QVERIFY(dialog.OKBtn->isDefault());
    QCOMPARE(Boxes(dialog), QString("s-"));
  }

  // Traces the gate step by step. Checking Save enables Verbose without checking it. Unchecking
  // Save clears Verbose and greys it out. A click on the greyed box changes nothing.
  void saveSetGatesVerbose() {
    TOKRightDlg dialog;
    dialog.SaveSet->click();
    QCOMPARE(Boxes(dialog), QString("Sv"));
    dialog.VerbSet->click();
    QCOMPARE(Boxes(dialog), QString("SV"));
    dialog.SaveSet->click();
    QCOMPARE(Boxes(dialog), QString("s-"));
    dialog.VerbSet->click();  // greyed out: no effect
    QCOMPARE(Boxes(dialog), QString("s-"));
    dialog.SaveSet->click();
    QCOMPARE(Boxes(dialog), QString("Sv"));

    // A change by the program counts as a click, and enabling keeps the state.
    dialog.VerbSet->setChecked(true);
    // Setting the state from code gates Verbose just as a click does: Verbose, checked a moment
    // before, is cleared and greyed out.
    dialog.SaveSet->setChecked(false);
    QCOMPARE(Boxes(dialog), QString("s-"));
    // Verbose is checked while greyed out. Enabling it through Save keeps that check, giving "SV"
    // instead of "Sv".
    dialog.VerbSet->setChecked(true);
    dialog.SaveSet->setChecked(true);
    QCOMPARE(Boxes(dialog), QString("SV"));
  }

  // Each row gives the options before the command, the boxes on opening, the clicks, the way of
  // closing, and the options afterwards. The last column is the boxes at a second opening that is
  // closed by Esc.
  void modeCommand_data() {
    QTest::addColumn<QString>("before");  // the options when the command starts
    QTest::addColumn<QString>("opened");  // the boxes when the dialog opens
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("close");
    QTest::addColumn<QString>("after");  // the options afterwards
    QTest::addColumn<QString>("reopened");

    QTest::newRow("start-up, nothing changed") << "sv"
                                               << "s-"
                                               << ""
                                               << "Esc"
                                               << "sv"
                                               << "s-";
    // Enter accepts like OK, since OK is the dialog's default button.
    QTest::newRow("both checked, Enter") << "sv"
                                         << "s-"
                                         << "sv"
                                         << "Enter"
                                         << "SV"
                                         << "SV";
    QTest::newRow("both checked, OK") << "sv"
                                      << "s-"
                                      << "sv"
                                      << "OK"
                                      << "SV"
                                      << "SV";
    QTest::newRow("save only, OK") << "sv"
                                   << "s-"
                                   << "s"
                                   << "OK"
                                   << "Sv"
                                   << "Sv";
    // Cancel discards the clicks: the options stay "sv", and reopening shows "s-" again.
    QTest::newRow("clicks then Cancel") << "sv"
                                        << "s-"
                                        << "sv"
                                        << "Cancel"
                                        << "sv"
                                        << "s-";
    // Esc discards the click that unchecked Save, so the stored options stay "SV".
    QTest::newRow("clicks then Esc") << "SV"
                                     << "SV"
                                     << "s"
                                     << "Esc"
                                     << "SV"
                                     << "SV";
    QTest::newRow("clicks then close box") << "Sv"
                                           << "Sv"
                                           << "v"
                                           << "close"
                                           << "Sv"
                                           << "Sv";
    // Trace: SV opens as "SV". Clicking Save clears and greys Verbose, OK stores "sv", and
    // reopening shows "s-".
    QTest::newRow("clearing save drops verbose") << "SV"
                                                 << "SV"
                                                 << "s"
                                                 << "OK"
                                                 << "sv"
                                                 << "s-";
    // Unchecking Save clears Verbose, and checking it again only re-enables Verbose, so OK stores
    // "Sv".
    QTest::newRow("save off and on loses verbose") << "SV"
                                                   << "SV"
                                                   << "ss"
                                                   << "OK"
                                                   << "Sv"
                                                   << "Sv";
    // The click lands on a greyed-out Verbose box and has no effect, so OK stores "sv".
    QTest::newRow("greyed-out verbose cannot be set") << "sv"
                                                      << "s-"
                                                      << "v"
                                                      << "OK"
                                                      << "sv"
                                                      << "s-";
  }

  // The options are set directly through state() before the first run. The second RunMode makes no
  // clicks and closes with Esc. It checks that the dialog reopens from the stored options and that
  // Esc leaves them unchanged.
  void modeCommand() {
    QFETCH(QString, before);
    QFETCH(QString, opened);
    QFETCH(QString, clicks);
    QFETCH(QString, close);
    QFETCH(QString, after);
    QFETCH(QString, reopened);
    FakeDialogs dialogs;
    ProgramWindows windows = veskar::gui::CreateWindows(dialogs);
    // A reference, so the options can still be read after both Mode runs have written to them.
    veskar::app::Options& options = windows.SDIAppForm->state().options;
    options.SaveAll = before[0] == 'S';
    options.Verbose = before[1] == 'V';

    QCOMPARE(RunMode(windows, clicks, close), opened);
    QCOMPARE(Flags(options), after);
    // The dialog object outlives the command and must be hidden once the command returns.
    QVERIFY(!windows.OKRightDlg->isVisible());
    QCOMPARE(RunMode(windows, "", "Esc"), reopened);
    QCOMPARE(Flags(options), after);
  }

  // Like the Mode dialog, the About box is fixed in size, at 298 by 208.
  void aboutBoxLayout() {
    TAboutBox box;
    QCOMPARE(box.objectName(), QString("AboutBox"));
    QCOMPARE(box.windowTitle(), QString("About"));
    QCOMPARE(box.minimumSize(), QSize(298, 208));
    QCOMPARE(box.maximumSize(), QSize(298, 208));
    QCOMPARE(box.Panel1->geometry(), QRect(8, 8, 281, 161));
    QCOMPARE(box.OKButton->geometry(), QRect(112, 178, 65, 23));
    QCOMPARE(box.OKButton->text(), QString("OK"));
    QVERIFY(box.OKButton->isDefault());

    QCOMPARE(box.ProductName->text(), QString("Veskar"));
    QVERIFY(box.ProductName->font().bold());
    QCOMPARE(box.ProductName->font().pixelSize(), 21);
    QCOMPARE(box.ProductName->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(box.Version->text(), QString("Version 0.4"));
    // Only required to be non-empty; their exact wording is not checked.
    QVERIFY(!box.Label1->text().isEmpty());
    QVERIFY(!box.Copyright->text().isEmpty());

    // Each line keeps its place's top and centre and is never cut, whatever
    // the width of the system's font.
    struct Place {
      // The label whose placement is checked.
      QLabel* label;
      // The rectangle the label was designed to fill inside Panel1.
      QRect designed;
    };
    // Centres follow QRect, so ProductName's is (48 + 240) / 2 = 144. A label widened to fit a
    // larger font must therefore move left as much as it grows right.
    const Place places[] = {{box.ProductName, QRect(48, 24, 193, 25)},
                            {box.Label1, QRect(32, 64, 225, 13)},
                            {box.Version, QRect(104, 88, 53, 13)},
                            {box.Copyright, QRect(56, 112, 144, 13)}};
    // The label may be wider than designed but not shorter or taller. It stays centred to within
    // one pixel, fits its text's advance so nothing is cut, and stays inside the panel's contents
    // rectangle.
    for (const Place& place : places) {
      const QRect actual = place.label->geometry();
      QCOMPARE(place.label->parent(), box.Panel1);
      QCOMPARE(actual.top(), place.designed.top());
      QCOMPARE(actual.height(), place.designed.height());
      QVERIFY(qAbs(actual.center().x() - place.designed.center().x()) <= 1);
      QVERIFY(actual.width() >= place.label->fontMetrics().horizontalAdvance(place.label->text()));
      QVERIFY2(box.Panel1->contentsRect().contains(actual), qPrintable(place.label->objectName()));
    }
  }

  // The focus widget is captured as soon as the box is up, and Return is sent to it. This checks
  // that OK starts focused and that Return closes the box before HelpAbout1Execute returns.
  void aboutBoxOpensWithOkFocusedAndCloses() {
    FakeDialogs dialogs;
    ProgramWindows windows = veskar::gui::CreateWindows(dialogs);
    QWidget* focused = nullptr;
    WhenModalOpens([&focused](QWidget* modal) {
      focused = modal->focusWidget();
      QTest::keyClick(focused, Qt::Key_Return);
    });
    windows.SDIAppForm->HelpAbout1Execute();
    QCOMPARE(focused, windows.AboutBox->OKButton);
    QVERIFY(!windows.AboutBox->isVisible());
  }
};

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
