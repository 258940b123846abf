#include "cli/cli.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "c_writer.h"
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
  const std::string audio = folder + "/out/c/mobile/audio";
  std::filesystem::create_directories(audio + "/d\u00e9j\u00e0.txt");

  const std::string missing = folder + "/\u043d\u0435\u0442.smg";  // "нет.smg"
  const CliRun run = RunWith({"--codepage", "1252", "-o", folder + "/out", "--trace",
                              folder + "/trace.jsonl", folder + "/phone.smg", missing});

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(testing::ReadFileBytes(audio + "/caf\u00e9.txt"), testing::BytesOf("c"));
  const std::string warning = "FileName Error: " + audio + "/d\u00e9j\u00e0.txt";
  EXPECT_NE(run.err.find("veskar: warning: " + warning + "\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("veskar: " + missing + ": No such file or directory\n"), std::string::npos)
      << run.err;
  const auto trace = testing::ReadFileBytes(folder + "/trace.jsonl");
  const std::string text(trace.begin(), trace.end());
  EXPECT_NE(text.find("\"" + audio + "/d\u00e9j\u00e0.txt\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"" + missing + ": "), std::string::npos) << text;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(TraceFormat, JsonStringsAreEscaped) {
  EXPECT_EQ(JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
}

}  // namespace
}  // namespace veskar::cli
