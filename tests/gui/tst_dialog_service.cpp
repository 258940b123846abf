/*
 * Tests the real QtDialogService against live Qt dialogs. Each test first arms WhenModalOpens, so
 * a timer finds the modal window while the service call is blocked inside its exec(), reads what
 * it shows, then dismisses it by click or key. Once the call returns, the test compares what was
 * captured. Message and error boxes must show their text as plain text with the expected icon. The
 * open dialog must return nothing on Escape, or the typed name resolved inside its current
 * directory.
 */
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "fake_dialogs.h"
#include "gui/windows.h"

using veskar::app::MessageIcon;
using veskar::gui::QtDialogService;
using veskar::gui::testing::FakeDialogs;
using veskar::gui::testing::WhenModalOpens;

// Registers MessageIcon with Qt's meta-type system so QTest::addColumn and QFETCH can carry it as
// a data column.
Q_DECLARE_METATYPE(MessageIcon)

class DialogServiceTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs an application icon with the QMessageBox::Icon it must appear as, stored as an
  // int so the column needs no extra meta-type.
  void messageBox_data() {
    QTest::addColumn<MessageIcon>("icon");
    QTest::addColumn<int>("shown");
    QTest::newRow("none") << MessageIcon::None << int(QMessageBox::NoIcon);
    QTest::newRow("information") << MessageIcon::Information << int(QMessageBox::Information);
    QTest::newRow("warning") << MessageIcon::Warning << int(QMessageBox::Warning);
  }

  // The captured values are filled by reference inside the lambda, which runs while ShowMessage is
  // still blocked. They are read before Ok is clicked, while the box is still open, and checked
  // only after ShowMessage returns.
  void messageBox() {
    QFETCH(MessageIcon, icon);
    QFETCH(int, shown);
    QWidget owner;
    owner.show();
    QtDialogService service;
    QMessageBox* seen = nullptr;
    QMessageBox::Icon seenIcon{};
    QString seenText, seenTitle;
    Qt::TextFormat seenFormat{};
    int buttons = 0;
    bool blocksOwner = false;
    WhenModalOpens([&](QWidget* modal) {
      seen = qobject_cast<QMessageBox*>(modal);
      // A modal window that is not a message box leaves seen null and is left alone.
      if (seen == nullptr) return;
      seenIcon = seen->icon();
      seenText = seen->text();
      seenFormat = seen->textFormat();
      seenTitle = seen->windowTitle();
      buttons = seen->buttons().size();
      // All three conditions must hold at once: the box is the active modal widget, it is parented
      // to owner, and it is modal.
      blocksOwner =
          QApplication::activeModalWidget() == seen && seen->parent() == &owner && seen->isModal();
      seen->button(QMessageBox::Ok)->click();
    });

    // A name that looks like markup is shown as it is.
    service.ShowMessage(&owner, "C:\\out\\<b>file</b>.bin", "FileName Error", icon);

    // Reaching this line means the lambda clicked Ok, since ShowMessage blocks until the box
    // closes.
    QVERIFY(seen != nullptr);
    QCOMPARE(int(seenIcon), shown);
    QCOMPARE(seenText, QString("C:\\out\\<b>file</b>.bin"));
    QCOMPARE(seenFormat, Qt::PlainText);
    QCOMPARE(seenTitle, QString("FileName Error"));
    // Exactly one button, which is the Ok that the lambda clicked.
    QCOMPARE(buttons, 1);
    QVERIFY(blocksOwner);
  }

  // Closes the error box with Return instead of a button click, and expects the Critical icon,
  // since ShowError takes no icon argument.
  void errorReport() {
    QWidget owner;
    owner.show();
    QtDialogService service;
    QMessageBox::Icon seenIcon{};
    QString seenText;
    Qt::TextFormat seenFormat{};
    WhenModalOpens([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (box == nullptr) return;
      seenIcon = box->icon();
      seenText = box->text();
      seenFormat = box->textFormat();
      QTest::keyClick(box, Qt::Key_Return);
    });
    service.ShowError(&owner, "/tmp/<i>x</i>.smg: No such file or directory");
    QCOMPARE(seenIcon, QMessageBox::Critical);
    QCOMPARE(seenText, QString("/tmp/<i>x</i>.smg: No such file or directory"));
    QCOMPARE(seenFormat, Qt::PlainText);
  }

  // An empty name means the lambda presses Escape instead of typing.
  void openDialog_data() {
    QTest::addColumn<QString>("typed");  // empty: cancel
    QTest::newRow("cancelled") << "";
    QTest::newRow("typed name of a missing dump") << "dump.hs";
    QTest::newRow("typed name of a missing image") << "phone.smg";
  }

  // The dialog object comes from windows built with a fake service, but a real QtDialogService
  // runs it here. The directory is set to a fresh temporary one, so a typed "dump.hs" must come
  // back as dir.filePath("dump.hs") even though no such file exists.
  void openDialog() {
    QFETCH(QString, typed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FakeDialogs fake;
    veskar::gui::ProgramWindows windows = veskar::gui::CreateWindows(fake);
    QFileDialog& dialog = *windows.SDIAppForm->OpenDialog;
    dialog.setDirectory(dir.path());
    WhenModalOpens([&](QWidget* modal) {
      auto* shown = qobject_cast<QFileDialog*>(modal);
      if (shown == nullptr) return;
      if (typed.isEmpty()) {
        QTest::keyClick(shown, Qt::Key_Escape);
        return;
      }
      // The file-name line edit of Qt's own file dialog is reached by its object name; if it is
      // absent, the lambda gives up.
      auto* edit = shown->findChild<QLineEdit*>("fileNameEdit");
      if (edit == nullptr) return;
      edit->setText(typed);
      QTest::keyClick(edit, Qt::Key_Return);
    });

    QtDialogService service;
    const std::optional<QString> chosen = service.RunOpenDialog(dialog);

    if (typed.isEmpty()) {
      QVERIFY(!chosen.has_value());
    } else {
      QVERIFY(chosen.has_value());
      QCOMPARE(*chosen, dir.filePath(typed));
    }
    // Whether cancelled or accepted, the dialog must be hidden once RunOpenDialog returns.
    QVERIFY(!dialog.isVisible());
  }
};

QTEST_MAIN(DialogServiceTest)
#include "tst_dialog_service.moc"
