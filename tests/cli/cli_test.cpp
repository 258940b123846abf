#include "cli/cli.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/console_reporter.h"
#include "cli/trace_reporter.h"
#include "temp_dir.h"

namespace veskar::cli {
namespace {

struct CliRun {
  int status = 0;
  std::string out;
  std::string err;
};

CliRun RunWith(std::vector<std::string> args, bool terminal = false) {
  args.insert(args.begin(), "veskar");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  CliRun run;
  run.status = RunCli(static_cast<int>(argv.size()), argv.data(), out, err, terminal);
  run.out = out.str();
  run.err = err.str();
  return run;
}

TEST(CommandLine, VersionAndHelpExitZero) {
  EXPECT_EQ(RunWith({"--version"}).out, "Veskar 0.4\n");
  const CliRun help = RunWith({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--save-all"), std::string::npos);
}

TEST(CommandLine, UsageErrorsExitTwoWithOneLineHint) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"--codepage", "437", "x.smg"}, {"--no-such-option", "x.smg"}}) {
    const CliRun run = RunWith(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("veskar --help"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST(CommandLine, MissingFileEndsThatJobAndTheNextRuns) {
  testing::TempDir dir;
  testing::WriteFileBytes(dir / "empty.smg", {});
  const CliRun run = RunWith(
      {"-o", dir / "out", "--trace", dir / "trace.jsonl", dir / "missing.smg", dir / "empty.smg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("veskar: " + dir.path() + "/missing.smg: ", 0), 0u) << run.err;
  EXPECT_NE(run.out.find("Parsing complete\n"), std::string::npos);

  const auto trace = testing::ReadFileBytes(dir / "trace.jsonl");
  const std::string text(trace.begin(), trace.end());
  EXPECT_NE(text.find("{\"error\": \"" + dir.path() + "/missing.smg: "), std::string::npos);
  EXPECT_NE(text.find("{\"message\": \"Parsing complete\", \"title\": \"\", \"icon\": "
                      "\"information\"}\n"),
            std::string::npos);
  EXPECT_EQ(text.rfind("{\"progress_visible\": true}\n", 0), 0u) << text;
}

TEST(CommandLine, OutputFolderIsCreated) {
  testing::TempDir dir;
  testing::WriteFileBytes(dir / "empty.smg", {});
  const CliRun run = RunWith({"-q", "-o", dir / "a/b/../c", dir / "empty.smg"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/c"));
  EXPECT_EQ(run.out, "");
}

TEST(CommandLine, StatusLinesWithoutTerminalAndInPlaceLineOnTerminal) {
  testing::TempDir dir;
  testing::WriteFileBytes(dir / "empty.smg", {});
  const CliRun plain = RunWith({"-o", dir / "out", dir / "empty.smg"});
  EXPECT_NE(plain.err.find("Parsing partition /c/\n"), std::string::npos) << plain.err;
  EXPECT_EQ(plain.err.find('\r'), std::string::npos);

  const CliRun terminal = RunWith({"-o", dir / "out", dir / "empty.smg"}, true);
  EXPECT_NE(terminal.err.find("\rParsing partition /c/"), std::string::npos);
}

TEST(Warnings, GoToStderrWhenQuietAndIntoTheTraceAndCount) {
  for (const bool terminal : {false, true}) {
    std::ostringstream out, err, trace;
    ConsoleReporter console(out, err, terminal, true, platform::CodePage::Windows1252);
    TraceReporter reporter(trace, console, platform::CodePage::Windows1252);
    reporter.ShowWarning("caf\xe9: cut");
    reporter.ShowMessageBox("x.txt", "FileName Error", app::MessageIcon::None);
    reporter.ShowMessageBox("Parsing complete", "", app::MessageIcon::Information);

    EXPECT_EQ(err.str(),
              "veskar: warning: caf\xc3\xa9: cut\nveskar: warning: FileName Error: x.txt\n");
    EXPECT_EQ(trace.str().rfind("{\"warning\": \"caf\xc3\xa9: cut\"}\n", 0), 0u) << trace.str();
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(console.warningCount(), 2);
  }
}

TEST(Warnings, EndTheInPlaceLineFirst) {
  std::ostringstream out, err;
  ConsoleReporter console(out, err, true, false, platform::CodePage::Utf8);
  console.ShowStatus("Extracting files");
  console.ShowWarning("w");
  EXPECT_EQ(err.str(), "\rExtracting files\x1b[K\r\x1b[Kveskar: warning: w\n");
}

TEST(TraceFormat, JsonStringsAreEscaped) {
  EXPECT_EQ(JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
}

}  // namespace
}  // namespace veskar::cli
