#include "cli/cli.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/trace_reporter.h"
#include "temp_dir.h"

namespace veskar::cli {
namespace {

struct CliRun {
  int status = 0;
  std::string out;
  std::string err;
};

// On a terminal, a clock that moves a second on at every look lets every
// change be drawn.
Screen TestScreen(bool terminal) {
  Screen screen(terminal);
  screen.columns = [] { return 80; };
  screen.clock = [now = std::chrono::steady_clock::time_point()]() mutable {
    return now += std::chrono::seconds(1);
  };
  return screen;
}

CliRun RunWith(std::vector<std::string> args, bool terminal = false) {
  args.insert(args.begin(), "veskar");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  CliRun run;
  run.status = RunCli(static_cast<int>(argv.size()), argv.data(), out, err, TestScreen(terminal));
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

}  // namespace
}  // namespace veskar::cli
