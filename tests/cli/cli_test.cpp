/*
 * Tests the command-line front end by calling RunCli with string streams and a screen that has a
 * fixed width and a clock that ticks on every look. Covered are option parsing, exit statuses (0
 * done, 1 a job failed, 2 usage error, 3 warnings), where output folders go and when they are
 * refused, the JSON-lines trace, and what stdout and stderr show on a terminal and off it. Most
 * tests write small images into a temporary folder and check files and text afterwards. One test
 * runs a job in a child process as another user to reach a folder it cannot write.
 */
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "c_writer.h"
#include "cli/console_reporter.h"
#include "cli/trace_reporter.h"
#include "code_page_texts.h"
#include "temp_dir.h"

namespace veskar::cli {
namespace {

// The start of an erased partition /c/ block, cut short: a job on it writes
// nothing and warns of nothing (an empty file holds no partition).
const testing::Bytes kBlankImage = {0xFF, 0xFF};

// What one RunCli call gave back: its exit status and the text written to each stream.
struct CliRun {
  int status = 0;
  std::string out;
  std::string err;
};

// On a terminal, a clock that moves a second on at every look lets every
// change be drawn.
Screen TestScreen(bool terminal) {
  Screen screen(terminal);
  // A fixed width of 80 columns makes drawn lines the same on any machine.
  screen.columns = [] { return 80; };
  // The lambda owns its time point, so each screen starts at the clock's epoch.
  screen.clock = [now = std::chrono::steady_clock::time_point()]() mutable {
    return now += std::chrono::seconds(1);
  };
  return screen;
}

CliRun RunWith(std::vector<std::string> args, bool terminal = false) {
  // argv[0] is the program name, as on a real command line.
  args.insert(args.begin(), "veskar");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  CliRun run;
  // argv only points into args, which outlives the call.
  run.status = RunCli(static_cast<int>(argv.size()), argv.data(), out, err, TestScreen(terminal));
  run.out = out.str();
  run.err = err.str();
  return run;
}

std::string TextOf(const std::string& path) {
  const auto bytes = testing::ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

TEST(CommandLine, VersionAndHelpExitZero) {
  EXPECT_EQ(RunWith({"--version"}).out, "Veskar 0.4\n");
  EXPECT_EQ(RunWith({"-V"}).out, "Veskar 0.4\n");
  const CliRun help = RunWith({"--help"});
  EXPECT_EQ(help.status, 0);
  // The help text must contain each of these texts exactly as written.
  for (const char* option : {"--save-all", "--logs,--verbose", "--force", "%n", "'-': stdout"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

// --logs, and --verbose as its long name, write the logs; -v is no option.
TEST(CommandLine, LogsOptionAndItsAlias) {
  testing::TempDir dir;
  testing::WriteFileBytes(dir / "empty.smg", kBlankImage);
  for (const char* option : {"--logs", "--verbose"}) {
    const std::string out = dir / option;
    // -q keeps the console quiet, and each spelling writes its log and its FILES folder into its
    // own output folder.
    EXPECT_EQ(RunWith({"-q", option, "-o", out, dir / "empty.smg"}).status, 0) << option;
    EXPECT_TRUE(std::filesystem::exists(out + "/seemlog.txt")) << option;
    EXPECT_TRUE(std::filesystem::is_directory(out + "/FILES")) << option;
  }
  const CliRun shortV = RunWith({"-v", "-o", dir / "v", dir / "empty.smg"});
  // -v is a usage error, caught before any output folder is made.
  EXPECT_EQ(shortV.status, 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "v"));
}

TEST(CommandLine, UsageErrorsExitTwoWithOneLineHint) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"--codepage", "437", "x.smg"}, {"--no-such-option", "x.smg"}}) {
    const CliRun run = RunWith(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("veskar --help"), std::string::npos) << run.err;
    // The hint must fit on one line: stderr holds exactly one newline.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST(CommandLine, MissingFileEndsThatJobAndTheNextRuns) {
  testing::TempDir dir;
  testing::WriteFileBytes(dir / "empty.smg", kBlankImage);
  // %n in -o is replaced by each FILE's name, so the two jobs get separate folders.
  const CliRun run = RunWith({"-o", dir / "out/%n", "--trace", dir / "trace.jsonl",
                              dir / "missing.smg", dir / "empty.smg"});
  // One failed job makes the status 1, even though the next job completed.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("veskar: " + dir.path() + "/missing.smg: ", 0), 0u) << run.err;
  EXPECT_NE(run.out.find("Parsing complete\n"), std::string::npos);

  const auto trace = testing::ReadFileBytes(dir / "trace.jsonl");
  const std::string text(trace.begin(), trace.end());
  EXPECT_NE(text.find("{\"error\": \"" + dir.path() + "/missing.smg: "), std::string::npos);
  EXPECT_NE(text.find("{\"message\": \"Parsing complete\", \"title\": \"\", \"icon\": "
                      "\"information\"}\n"),
            std::string::npos);
  // A line that closes two objects must be followed directly by the line that shows the bar.
  EXPECT_NE(text.find("\"}}\n{\"progress_visible\": true}\n"), std::string::npos) << text;
}

TEST(CommandLine, OutputFolderIsCreated) {
  testing::TempDir dir;
  testing::WriteFileBytes(dir / "empty.smg", kBlankImage);
  // The path is normalised before use, so the folder made is a/c.
  const CliRun run = RunWith({"-q", "-o", dir / "a/b/../c", dir / "empty.smg"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/c"));
  // -q leaves stdout empty; even the completion line is not printed.
  EXPECT_EQ(run.out, "");
}

TEST(CommandLine, StatusLinesWithoutTerminalAndInPlaceLineOnTerminal) {
  testing::TempDir dir;
  testing::WriteFileBytes(dir / "empty.smg", kBlankImage);
  const CliRun plain = RunWith({"-o", dir / "out", dir / "empty.smg"});
  EXPECT_NE(plain.err.find("Parsing partition /c/\n"), std::string::npos) << plain.err;
  // Off a terminal each status is a line of its own, with no carriage return.
  EXPECT_EQ(plain.err.find('\r'), std::string::npos);

  const CliRun terminal = RunWith({"--force", "-o", dir / "out", dir / "empty.smg"}, true);
  // On a terminal the status line is redrawn in place, starting with a carriage return.
  EXPECT_NE(terminal.err.find("\rParsing partition /c/"), std::string::npos);
}

// ---- One output folder per FILE ----

// Empty files (images without partitions) at these places below `dir`.
void WriteEmptyImages(const testing::TempDir& dir, std::initializer_list<const char*> paths) {
  for (const char* path : paths) {
    // Each file's folder is made first.
    std::filesystem::create_directories(std::filesystem::path(dir / path).parent_path());
    testing::WriteFileBytes(dir / path, kBlankImage);
  }
}

TEST(OutputFolders, NameFieldGivesEachFileItsOwnFolder) {
  testing::TempDir dir;
  WriteEmptyImages(dir, {"a/one.smg", "b/two.smg"});
  const CliRun run =
      RunWith({"--logs", "-o", dir / "cases/%n", dir / "a/one.smg", dir / "b/two.smg"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "cases/one.smg/seemlog.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir / "cases/two.smg/seemlog.txt"));
}

// Outputs that would land in one folder: exit status 2 before anything is
// written, with a message that shows %n.
TEST(OutputFolders, SharedFolderIsAUsageError) {
  testing::TempDir dir;
  WriteEmptyImages(dir, {"a/phone.smg", "b/phone.smg"});
  // Without %n both outputs are out. With %n both FILEs are named phone.smg. And a/../a/phone.smg
  // is the same file as a/phone.smg.
  const std::vector<std::vector<std::string>> cases = {
      {"-o", dir / "out", dir / "a/phone.smg", dir / "b/phone.smg"},
      {"-o", dir / "out/%n", dir / "a/phone.smg", dir / "b/phone.smg"},
      {"-o", dir / "out/%n", dir / "a/phone.smg", dir / "a/../a/phone.smg"},
  };
  for (std::vector<std::string> args : cases) {
    // A trace is asked for as well, to show the check comes before the trace file is opened.
    args.insert(args.begin(), {"--trace", dir / "trace.jsonl"});
    const CliRun run = RunWith(args);
    EXPECT_EQ(run.status, 2) << args[3];
    EXPECT_NE(run.err.find("%n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("veskar --help"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // Neither the output folder nor the trace exists afterwards, because the check runs before
    // anything is written.
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    EXPECT_FALSE(std::filesystem::exists(dir / "trace.jsonl"));
  }
  // Without -o each output goes beside its FILE.
  EXPECT_EQ(RunWith({"-q", dir / "a/phone.smg", dir / "b/phone.smg"}).status, 0);
}

// A folder that holds something is refused for that job unless --force; the
// next FILE runs, and a trace written into the folder does not count.
TEST(OutputFolders, FolderThatHoldsSomethingNeedsForce) {
  testing::TempDir dir;
  WriteEmptyImages(dir, {"one.smg", "two.smg"});
  // The folder for two.smg exists but is empty, and the trace goes into it. The folder for one.smg
  // holds a file from earlier.
  std::filesystem::create_directories(dir / "out/two.smg");
  std::filesystem::create_directories(dir / "out/one.smg/earlier");
  testing::WriteFileBytes(dir / "out/one.smg/earlier/photo.jpg", testing::BytesOf("kept"));

  const CliRun refused = RunWith({"--trace", dir / "out/two.smg/trace.jsonl", "-o", dir / "out/%n",
                                  dir / "one.smg", dir / "two.smg"});
  // The refused job makes the status 1. two.smg's job still completes, and its completion line is
  // the only stdout text.
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("veskar: " + dir.path() + "/out/one.smg: "), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out, "Parsing complete\n");
  // Nothing is extracted into the refused folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "out/one.smg/Phone"));
  EXPECT_NE(TextOf(dir / "out/two.smg/trace.jsonl")
                .find("{\"error\": \"" + dir.path() + "/out/one.smg: "),
            std::string::npos);

  const CliRun forced = RunWith({"-q", "--force", "-o", dir / "out/one.smg", dir / "one.smg"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  // --force lets the job write into the folder without removing what was already there.
  EXPECT_EQ(TextOf(dir / "out/one.smg/earlier/photo.jpg"), "kept");
}

// ---- Trace ----

// Runs the job in a child process as a user who cannot write where root
// can: `nobody` when the test runs as root. The child's status and stderr
// come back through a pipe.
std::optional<CliRun> RunUnprivileged(const std::vector<std::string>& args) {
  // When the test does not run as root, the job runs as the current user, who already lacks the
  // rights.
  uid_t uid = ::getuid();
  if (uid == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    // Without a nobody account there is no user to switch to, and the caller skips the test.
    if (nobody == nullptr) return std::nullopt;
    uid = nobody->pw_uid;
  }
  int pipe[2];
  if (::pipe(pipe) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    // The child drops to the chosen user before running. Any non-zero exit, here 100 or 101, makes
    // the parent return nullopt.
    if (::getuid() != uid && ::setuid(uid) != 0) ::_exit(100);
    const CliRun run = RunWith(args);
    // The reply is the status, a newline, then stderr; the parent splits it at the first newline.
    const std::string text = std::to_string(run.status) + "\n" + run.err;
    if (::write(pipe[1], text.data(), text.size()) < 0) ::_exit(101);
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string text;
  char buffer[4096];
  // Reads until end of file. This comes only after every write end is closed, which is why the
  // parent closed its own write end first.
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that died or exited non-zero gives no result, so the test is skipped.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  CliRun run;
  const std::size_t line = text.find('\n');
  run.status = std::stoi(text.substr(0, line));
  run.err = text.substr(line + 1);
  return run;
}

// A folder the user cannot write: one error with the system's reason, before
// the image is read, and nothing reported per file.
TEST(OutputFolders, FolderThatTakesNoFileIsOneErrorWithTheSystemsReason) {
  testing::TempDir dir;
  namespace fs = std::filesystem;
  // The temporary folder is opened to everyone so the other user can reach what lies below it.
  fs::permissions(dir.path(), fs::perms::all);
  fs::create_directories(dir / "locked/out");
  testing::WriteFileBytes(dir / "locked/phone.smg", {});
  fs::permissions(dir / "locked/phone.smg", fs::perms::all);
  // locked and locked/out lose all write permission, while phone.smg stays readable by everyone.
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir / "locked/out", fs::perms::owner_read | fs::perms::owner_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
  const std::string image = dir / "locked/phone.smg";
  // The three cases are: output beside the FILE in locked, a new folder to create inside locked,
  // and the existing read-only out with --force.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{image}, dir / "locked: cannot write to the output folder: Permission denied"},
      {{"-o", dir / "locked/new", image},
       dir / "locked/new: cannot create the output folder: Permission denied"},
      {{"--force", "-o", dir / "locked/out", image},
       dir / "locked/out: cannot write to the output folder: Permission denied"},
  };
  for (const auto& c : cases) {
    const std::optional<CliRun> run = RunUnprivileged(c.args);
    if (!run) GTEST_SKIP() << "no unprivileged user to run the job as";
    EXPECT_EQ(run->status, 1) << run->err;
    // The error, then only the job's summary: no report per file.
    EXPECT_EQ(run->err.rfind("veskar: " + c.error + "\n", 0), 0u) << run->err;
    EXPECT_EQ(run->err.find("warning:"), std::string::npos) << run->err;
    // The job summary is still printed, with nothing written.
    EXPECT_NE(run->err.find("veskar: 0 files, 0 bytes written"), std::string::npos) << run->err;
  }
  // Write rights are given back so the temporary folder can be removed.
  fs::permissions(dir / "locked", fs::perms::all);
  fs::permissions(dir / "locked/out", fs::perms::all);
}

TEST(Trace, DashWritesJsonLinesAloneToStdoutAndEachJobStartsWithItsNames) {
  testing::TempDir dir;
  WriteEmptyImages(dir, {"one.smg", "two.smg"});
  // "--trace -" must not create a file named "-" in the working folder. Whether one existed before
  // is noted, so the check holds either way.
  const bool dashBefore = std::filesystem::exists("-");
  const CliRun run = RunWith({"--trace", "-", dir / "one.smg", dir / "two.smg"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::filesystem::exists("-"), dashBefore);
  // With stdout taken by the trace, the completion line goes to stderr.
  EXPECT_NE(run.err.find("Parsing complete\n"), std::string::npos);

  std::istringstream lines(run.out);
  std::vector<std::string> jobs;
  for (std::string line; std::getline(lines, line);) {
    // Every stdout line is one JSON object, so nothing else is mixed into stdout.
    EXPECT_EQ(line.front(), '{') << line;
    EXPECT_EQ(line.back(), '}') << line;
    if (line.rfind("{\"job\": ", 0) == 0) jobs.push_back(line);
  }
  ASSERT_EQ(jobs.size(), 2u);
  // The first job's naming event is the trace's very first line.
  EXPECT_EQ(run.out.rfind(jobs[0], 0), 0u);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const std::string name = i == 0 ? "one.smg" : "two.smg";
    // The output is the FILE's folder without a trailing "/", and the start time has the form that
    // IsoUtcTime gives.
    const std::regex event("\\{\"job\": \\{\"input\": \"" + dir.path() + "/" + name +
                           "\", \"output\": \"" + dir.path() +
                           "\", \"started\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\"\\}\\}");
    EXPECT_TRUE(std::regex_match(jobs[i], event)) << jobs[i];
  }
}

TEST(Trace, StartTimeIsIsoUtc) {
  // Whole seconds in UTC, with a trailing Z.
  EXPECT_EQ(IsoUtcTime(std::chrono::system_clock::from_time_t(0)), "1970-01-01T00:00:00Z");
  EXPECT_EQ(IsoUtcTime(std::chrono::system_clock::from_time_t(1797508266)), "2026-12-17T11:51:06Z");
}

// ---- What a terminal shows ----

TEST(Terminal, FirstLineOfAJobNamesItsFileAndOutput) {
  testing::TempDir dir;
  testing::WriteFileBytes(dir / "phone.smg", kBlankImage);
  const std::string file = dir / "phone.smg";
  struct Case {
    std::vector<std::string> args;
    bool terminal;
    std::string firstLine;  // empty: no naming line
    int status = 0;
  };
  // The naming line goes to stderr only on a terminal and without -q. It shows the output folder
  // with a trailing "/" and with %n filled in.
  const std::vector<Case> cases = {
      {{"-o", dir / "out", file}, true, "veskar: " + file + " -> " + dir.path() + "/out/\n"},
      {{"-o", dir / "cases/%n/", file},
       true,
       "veskar: " + file + " -> " + dir.path() + "/cases/phone.smg/\n"},
      {{file}, true, "veskar: " + file + " -> " + dir.path() + "/\n"},
      {{"-q", "-o", dir / "quiet", file}, true, ""},
      {{"-o", dir / "pipe", file}, false, ""},
      // A FILE without a folder is beside it; the job then fails on its own.
      {{"no-such-phone.smg"}, true, "veskar: no-such-phone.smg -> ./\n", 1},
  };
  for (const Case& c : cases) {
    const CliRun run = RunWith(c.args, c.terminal);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.firstLine.empty()) {
      // Where no naming line is expected, " -> " must not appear anywhere in stderr.
      EXPECT_EQ(run.err.find(" -> "), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err.rfind(c.firstLine, 0), 0u) << run.err;
    }
  }
}

// The code page applies to names read from images only: the paths the user
// types reach the system as typed, and every text shows both correctly.
TEST(CommandLine, PathsAreUsedAsGivenWhateverTheCodePage) {
  testing::TempDir dir;
  const std::string folder = dir / "\u0414\u0435\u043b\u043e 7";  // "Дело 7"
  std::filesystem::create_directories(folder);
  testing::CImage image;
  image.AddFile(1, testing::CEntryBytes(3, u"caf\u00e9.txt"), testing::BytesOf("c"));
  image.AddFile(2, testing::CEntryBytes(3, u"d\u00e9j\u00e0.txt"), testing::BytesOf("d"));
  testing::WriteFileBytes(folder + "/phone.smg", image.Build());
  // A folder where the second file goes makes the job show that file's path.
  const std::string audio = folder + "/out/phone.smg/c/mobile/audio";
  std::filesystem::create_directories(audio + "/d\u00e9j\u00e0.txt");

  const std::string missing = folder + "/\u043d\u0435\u0442.smg";  // "нет.smg"
  // --force is needed because out/phone.smg already holds the folder made above.
  const CliRun run = RunWith({"--codepage", "1252", "--force", "-o", folder + "/out/%n", "--trace",
                              folder + "/trace.jsonl", folder + "/phone.smg", missing});

  // The missing second FILE makes the status 1; the blocked file only raises a warning.
  EXPECT_EQ(run.status, 1);
  // The first file is written under its decoded name, even though the second file fails.
  EXPECT_EQ(testing::ReadFileBytes(audio + "/caf\u00e9.txt"), testing::BytesOf("c"));
  const std::string warning = "FileName Error: " + audio + "/d\u00e9j\u00e0.txt";
  EXPECT_NE(run.err.find("veskar: warning: " + warning + ": Is a directory\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("veskar: " + missing + ": No such file or directory\n"), std::string::npos)
      << run.err;
  const auto trace = testing::ReadFileBytes(folder + "/trace.jsonl");
  const std::string text(trace.begin(), trace.end());
  EXPECT_NE(text.find("\"" + audio + "/d\u00e9j\u00e0.txt\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"" + missing + ": "), std::string::npos) << text;
  // Only the one folder made above exists below dir, so no path was created under a changed name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(Warnings, GoToStderrWhenQuietAndIntoTheTraceAndCount) {
  for (const bool terminal : {false, true}) {
    std::ostringstream out, err, trace;
    // The fourth argument makes the console quiet, yet warnings still reach stderr.
    ConsoleReporter console(out, err, Screen(terminal), true,
                            Texts(platform::CodePage::Windows1252));
    TraceReporter reporter(trace, console, Texts(platform::CodePage::Windows1252));
    // The code-page byte in the warning comes out as UTF-8, both on stderr and in the trace.
    reporter.ShowWarning("caf\xe9: cut");
    // A box with a title counts as a warning, printed as "title: message". The completion box does
    // not, so the count is 2.
    reporter.ShowMessageBox("x.txt", "FileName Error", app::MessageIcon::None);
    reporter.ShowMessageBox("Parsing complete", "", app::MessageIcon::Information);

    EXPECT_EQ(err.str(),
              "veskar: warning: caf\xc3\xa9: cut\nveskar: warning: FileName Error: x.txt\n");
    EXPECT_EQ(trace.str().rfind("{\"warning\": \"caf\xc3\xa9: cut\"}\n", 0), 0u) << trace.str();
    // In quiet mode the completion box prints nothing to stdout.
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(console.warningCount(), 2);
  }
}

TEST(Warnings, EndTheInPlaceLineFirst) {
  std::ostringstream out, err;
  ConsoleReporter console(out, err, Screen(true), false, Texts(platform::CodePage::Utf8));
  console.ShowStatus("Extracting files");
  console.ShowWarning("w");
  // The in-place status line is cleared to its end. Then the cursor returns to the line's start
  // and clears it before the warning goes onto a line of its own.
  EXPECT_EQ(err.str(), "\rExtracting files\x1b[K\r\x1b[Kveskar: warning: w\n");
}

// Input that holds no partition is a warning; each job ends with its summary,
// which -q leaves out.
TEST(CommandLine, TextGivenAsImageWarnsAndEachJobIsSummarised) {
  testing::TempDir dir;
  testing::WriteFileBytes(dir / "notes.smg", testing::BytesOf("not a phone\n"));
  const CliRun run =
      RunWith({"-o", dir / "out", "--trace", dir / "trace.jsonl", dir / "notes.smg"});
  // A run whose only trouble is a warning exits with status 3.
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(
      run.err.find("veskar: warning: no phone partitions found in " + dir.path() + "/notes.smg\n"),
      std::string::npos)
      << run.err;
  // The summary counts files and bytes, then each source, then warnings, and ends with the output
  // folder.
  EXPECT_NE(run.err.find("veskar: 0 files, 0 bytes written (c 0, a 0, seem 0, dumps 0, "
                         "versions 0), 1 warnings, in " +
                         dir.path() + "/out/\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(TextOf(dir / "trace.jsonl").find("{\"summary\": {\"files\": 0, \"bytes\": 0, "),
            std::string::npos);
  const CliRun quiet = RunWith({"-q", "-o", dir / "quiet", dir / "notes.smg"});
  EXPECT_EQ(quiet.status, 3);
  // -q drops the summary but keeps status 3.
  EXPECT_EQ(quiet.err.find(" files, "), std::string::npos) << quiet.err;
}

}  // namespace
}  // namespace veskar::cli
