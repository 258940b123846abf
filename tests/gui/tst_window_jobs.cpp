// The Open command's jobs in the window: progress, errors, warnings and the
// boxes they end with.
#include <pwd.h>
#include <unistd.h>

#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <new>
#include <string>

#include "c_writer.h"
#include "fake_dialogs.h"
#include "main_window_program.h"
#include "platform/io_error.h"

using veskar::app::MessageIcon;
using veskar::app::ProgramState;
using veskar::app::RunReporter;
using veskar::gui::TSDIAppForm;
using veskar::gui::testing::Program;
using veskar::gui::testing::ScreenRecorder;

namespace {

// Writes phone.smg as 0x20000 (131072) bytes that are all 0xFF and returns its path; if the file
// cannot be opened, qFatal ends the whole test program rather than one test.
QString WriteErasedImage(const QTemporaryDir& dir) {
  const QString path = dir.filePath("phone.smg");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the test image");
  file.write(QByteArray(0x20000, '\xff'));
  return path;
}

// While it lives, the process acts as a user who cannot write where root
// can: `nobody` when the test runs as root. Root stays the saved user, so
// that the process is root again afterwards.
class Unprivileged {
 public:
  // Acts only when the effective user is root; otherwise both flags stay false and the job runs as
  // the current user. setresuid sets the real and effective ids to nobody's but keeps 0 as the
  // saved id, which is what lets the destructor switch back.
  Unprivileged() {
    if (::geteuid() != 0) return;
    const passwd* nobody = ::getpwnam("nobody");
    switched_ = nobody != nullptr && ::setresuid(nobody->pw_uid, nobody->pw_uid, 0) == 0;
    unavailable_ = !switched_;
  }
  // Undoes only a switch that happened; qFatal stops the run if root cannot be regained, since
  // every later test would otherwise run as nobody.
  ~Unprivileged() {
    if (switched_ && ::setresuid(0, 0, 0) != 0) qFatal("cannot become root again");
  }
  // Not copyable, so the switch back to root happens in exactly one destructor.
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;

  // No unprivileged user to act as.
  bool unavailable() const { return unavailable_; }

 private:
  // True only after a successful switch to nobody; the destructor restores root only then.
  bool switched_ = false;
  // True only when running as root and the switch failed, so the caller can skip rather than run
  // the check as root.
  bool unavailable_ = false;
};

}  // namespace

class WindowJobsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs the real job on an all-0xFF image through the Open action and checks the recorded screen
  // updates. The status texts must run from first to last, and the progress bar must be shown once
  // and hidden once. There must be exactly one information box, owned by the main form.
  void imageJobShowsItsProgressAndCompletes() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = WriteErasedImage(dir);
    Program program;
    ScreenRecorder& recorder = program.recorder();
    // Lets the window's start-up painting run before the recorder is cleared, so that entries hold
    // only what the Open job produces.
    QCoreApplication::processEvents();
    recorder.entries.clear();
    // The fake file dialog takes its answers from this queue, one per Open.
    program.dialogs.answers.push_back(image);

    // The checks below read the results straight after trigger(), so they expect the job to have
    // finished by the time it returns.
    program.form().FileOpen1->trigger();

    QStringList statuses = recorder.Only("status ");
    statuses.removeAll(QString());  // painted before the job started
    QVERIFY2(!statuses.isEmpty(), qPrintable(recorder.entries.join(", ")));
    QCOMPARE(statuses.first(), QString("Parsing partition /c/"));
    QCOMPARE(statuses.last(), QString("Done"));
    QCOMPARE(recorder.Only("bar "), QStringList({"shown", "hidden"}));
    QVERIFY(program.form().ProgressBar1->isHidden());
    // Boxes are recorded as text, title and icon joined by '|'; the title here is empty.
    QCOMPARE(program.dialogs.boxes, QStringList{"Parsing complete||information"});
    QCOMPARE(program.dialogs.lastOwner, &program.form());
    QVERIFY(program.dialogs.errors.isEmpty());
  }

  // Each row names what the first job throws and the exact text the error box must show. For an
  // IoError this is its path and reason joined by ': '.
  void errorEndsTheJobAndTheNextJobRuns_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("report");
    QTest::newRow("file error") << "io"
                                << "/tmp/phone.smg: Input/output error";
    QTest::newRow("memory exhausted") << "memory"
                                      << "std::bad_alloc";
  }

  void errorEndsTheJobAndTheNextJobRuns() {
    QFETCH(QString, kind);
    QFETCH(QString, report);
    int jobs = 0;
    // The job given to Program counts its runs in the captured jobs. Only the first run throws,
    // and it does so after showing the progress bar and a status, so the window's state at the
    // moment of failure can be checked.
    Program program([&](ProgramState&, RunReporter& reporter, const std::string& path) {
      ++jobs;
      reporter.SetProgressVisible(true);
      reporter.ShowStatus("Creating image");
      if (jobs == 1) {
        if (kind == "io") throw veskar::platform::IoError(path, "Input/output error");
        throw std::bad_alloc();
      }
      reporter.SetProgressVisible(false);
      reporter.ShowStatus("Done");
      reporter.ShowMessageBox("Parsing complete", "", MessageIcon::Information);
    });
    TSDIAppForm& form = program.form();
    // Two answers, one for each trigger below.
    program.dialogs.answers = {"/tmp/phone.smg", "/tmp/phone.smg"};

    form.FileOpen1->trigger();
    // The failure becomes one error box owned by the form and no completion box, while the status
    // and bar stay as the job left them.
    QCOMPARE(program.dialogs.errors, QStringList{report});
    QCOMPARE(program.dialogs.lastOwner, &form);
    QVERIFY(program.dialogs.boxes.isEmpty());
    QCOMPARE(form.statusText(), QString("Creating image"));
    QVERIFY(form.ProgressBar1->isVisible());  // the job ended before hiding it

    // A second Open after the failure must start a new job and complete it.
    form.FileOpen1->trigger();
    QCOMPARE(jobs, 2);
    // Still one: the earlier error stays recorded and the second job adds none.
    QCOMPARE(program.dialogs.errors.size(), 1);
    QCOMPARE(program.dialogs.boxes, QStringList{"Parsing complete||information"});
    QCOMPARE(form.statusText(), QString("Done"));
    QVERIFY(form.ProgressBar1->isHidden());
  }

  // Uses the real job. The first path names a file that was never created, so its error text must
  // begin with that path; the second Open then processes a real image to completion.
  void missingFileIsReportedAndTheNextImageIsProcessed() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath("missing.smg");
    const QString image = WriteErasedImage(dir);
    Program program;
    TSDIAppForm& form = program.form();
    program.dialogs.answers = {missing, image};

    form.FileOpen1->trigger();
    QCOMPARE(program.dialogs.errors.size(), 1);
    QVERIFY2(program.dialogs.errors[0].startsWith(missing), qPrintable(program.dialogs.errors[0]));
    QVERIFY(program.dialogs.boxes.isEmpty());

    form.FileOpen1->trigger();
    QCOMPARE(program.dialogs.errors.size(), 1);
    QCOMPARE(program.dialogs.boxes, QStringList{"Parsing complete||information"});
    QCOMPARE(form.statusText(), QString("Done"));
    QVERIFY(form.ProgressBar1->isHidden());
  }

  // Rows give how many warnings the first job emits, whether it then throws, and the lines the
  // warning box must list. At most 20 warnings are listed: for 2000 the box holds w1 to w20 and
  // then a count of the remaining 2000 - 20 = 1980. A job that throws still gets its box.
  void warningsAreListedInOneBoxAfterTheJob_data() {
    QTest::addColumn<int>("warnings");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("none") << 0 << false << QStringList();
    QTest::newRow("a few") << 3 << false << QStringList({"w1", "w2", "w3"});
    QStringList first20;
    for (int i = 1; i <= 20; ++i) first20 << QString("w%1").arg(i);
    QTest::newRow("twenty") << 20 << false << first20;
    QTest::newRow("more than twenty")
        << 2000 << false << (QStringList(first20) << "... and 1980 more warnings");
    QTest::newRow("job ended with an error") << 2 << true << QStringList({"w1", "w2"});
  }

  // Checks that warnings are collected during the job and shown together in one box after it ends,
  // after the completion box when there is one. A second job with no warnings must add nothing.
  void warningsAreListedInOneBoxAfterTheJob() {
    QFETCH(int, warnings);
    QFETCH(bool, fails);
    QFETCH(QStringList, lines);
    int jobs = 0;
    Program program([&](ProgramState&, RunReporter& reporter, const std::string& path) {
      if (++jobs > 1) return;  // the next job gives none
      for (int i = 1; i <= warnings; ++i) reporter.ShowWarning("w" + std::to_string(i));
      // A failing QVERIFY here returns only from the lambda, but it still marks the test as
      // failed.
      QVERIFY(program.dialogs.boxes.isEmpty());  // nothing shown while the job runs
      if (fails) throw veskar::platform::IoError(path, "Input/output error");
      reporter.ShowMessageBox("Parsing complete", "", MessageIcon::Information);
    });
    program.dialogs.answers = {"/tmp/phone.smg", "/tmp/phone.smg"};

    program.form().FileOpen1->trigger();

    QStringList boxes;
    if (!fails) boxes << "Parsing complete||information";
    // The warning box's text is the lines joined by newlines, with the title Warning and the
    // warning icon; no box is expected when there are no lines.
    if (!lines.isEmpty()) boxes << lines.join('\n') + "|Warning|warning";
    QCOMPARE(program.dialogs.boxes, boxes);
    QCOMPARE(program.dialogs.errors.size(), fails ? 1 : 0);

    program.form().FileOpen1->trigger();
    QCOMPARE(jobs, 2);
    // Unchanged after the second job, so the first job's warnings are not shown again.
    QCOMPARE(program.dialogs.boxes, boxes);
  }

  // An image in a folder that takes no file: the job ends before anything
  // is read with one error box that gives the system's reason; no box for
  // each file it would have written, no "Parsing complete".
  void outputFolderThatTakesNoFileIsOneErrorBox() {
    namespace fs = std::filesystem;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string folder = dir.filePath("locked").toStdString();
    // The image is written inside this folder, which is made read-only below; the expected error
    // names it as the output folder.
    fs::create_directory(folder);
    veskar::testing::CImage image;
    // Numbered with a pre-increment, so the three files get the numbers 1, 2 and 3.
    std::uint16_t fileNo = 0;
    for (const char16_t* name : {u"a.txt", u"b.txt", u"c.txt"}) {
      image.AddFile(++fileNo, veskar::testing::CEntryBytes(3, name), veskar::testing::BytesOf("c"));
    }
    veskar::testing::WriteFileBytes(folder + "/phone.smg", image.Build());
    // The user the job runs as may enter and read, not write.
    fs::permissions(dir.path().toStdString(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // Read and enter only, for everyone, so the job can open phone.smg but cannot create anything
    // beside it.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    // The program is built while still root; only the Open itself runs as the unprivileged user.
    Program program;
    program.dialogs.answers.push_back(QString::fromStdString(folder + "/phone.smg"));
    {
      // The block scope ends the switch before the permissions are changed back below, which needs
      // the folder's owner or root.
      const Unprivileged user;
      // QSKIP leaves the test here, and the destructor of user runs on the way out.
      if (user.unavailable()) QSKIP("no unprivileged user to run the job as");
      program.form().FileOpen1->trigger();
    }
    // Gives the owner write access again so the temporary folder's contents can be removed; the
    // checks after this only read results.
    fs::permissions(folder, fs::perms::owner_all);

    // Exactly one error, naming the folder and the system's reason.
    QCOMPARE(program.dialogs.errors,
             QStringList{QString::fromStdString(
                 folder + ": cannot write to the output folder: Permission denied")});
    QVERIFY2(program.dialogs.boxes.isEmpty(), qPrintable(program.dialogs.boxes.join(", ")));
    QVERIFY(!fs::exists(folder + "/c"));
  }
};

// QTEST_MAIN supplies main(), creating the application object the window needs and running each
// private slot as a test.
QTEST_MAIN(WindowJobsTest)
#include "tst_window_jobs.moc"
