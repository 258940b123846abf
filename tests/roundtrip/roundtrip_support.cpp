/*
 * Helpers shared by the round-trip tests for running jobs and comparing their output.
 * ExtractAndCompare runs one job in-process on a fresh ProgramState and reads the output folder
 * back as a tree. Differences then describes each mismatch against the expected tree as a line of
 * text, so an empty string means the output matched. WriteRandomImage derives both the random tree
 * and the image options from one seed. RunVeskar drives the command-line entry point with
 * in-memory streams and returns its status and both outputs.
 */
#include "roundtrip_support.h"

#include <filesystem>
#include <sstream>

#include "app/base/program_state.h"
#include "app/process_file.h"
#include "cli/cli.h"
#include "mkimage/image_builder.h"
#include "mkimage/random_tree.h"
#include "recording_reporter.h"

namespace veskar::roundtrip {

// Folders are checked before files, and each mismatch adds one line. For a differing file, `at`
// stops at the first unequal byte: "abcd" against "abXd" gives 2. When one file is a prefix of the
// other, `at` is the shorter file's length.
std::string Differences(const mkimage::Tree& expected, const mkimage::Tree& got) {
  std::string out;
  for (const std::string& folder : expected.folders) {
    if (got.folders.count(folder) == 0) out += "missing folder " + folder + "\n";
  }
  for (const std::string& folder : got.folders) {
    if (expected.folders.count(folder) == 0) out += "extra folder " + folder + "\n";
  }
  for (const auto& [path, data] : expected.files) {
    const auto it = got.files.find(path);
    if (it == got.files.end()) {
      out += "missing file " + path + " (" + std::to_string(data.size()) + " bytes)\n";
      continue;
    }
    const mkimage::Bytes& other = it->second;
    if (other == data) continue;
    std::size_t at = 0;
    while (at < data.size() && at < other.size() && data[at] == other[at]) ++at;
    out += "different file " + path + ": " + std::to_string(other.size()) + " bytes instead of " +
           std::to_string(data.size()) + ", first difference at byte " + std::to_string(at) + "\n";
  }
  for (const auto& [path, data] : got.files) {
    if (expected.files.count(path) == 0) {
      out += "extra file " + path + " (" + std::to_string(data.size()) + " bytes)\n";
    }
  }
  return out;
}

std::string ExtractAndCompare(const std::string& input, const std::string& outDir,
                              const mkimage::Tree& expected) {
  // The job writes into OutputDir, so the folder is made before the job starts.
  std::filesystem::create_directories(outDir);
  app::ProgramState state;
  state.options.OutputDir = outDir;
  testing::RecordingReporter reporter;
  try {
    app::ProcessFile(state, reporter, input);
  } catch (const std::exception& error) {
    // The error becomes text so the caller sees a non-empty result, just as it would for a wrong
    // tree.
    return std::string("the job ended with an error: ") + error.what() + "\n";
  }
  return Differences(expected, mkimage::ReadTree(outDir));
}

void WriteRandomImage(const std::string& path, std::uint64_t seed) {
  mkimage::RandomTreeOptions tree;
  tree.seed = seed;
  tree.files = 20;
  tree.folders = 5;
  mkimage::ImageOptions image;
  image.seed = seed;
  // The seed also picks the image's shape: seed 4 gives noise 1 and a 0x20000 block, while seed 5
  // gives noise 2 and a 0x40000 block.
  image.noise = static_cast<int>(seed % 3);
  image.blockSize = seed % 2 == 0 ? 0x20000 : 0x40000;
  testing::WriteFileBytes(path, mkimage::BuildPhoneImage(mkimage::RandomTree(tree), image));
}

CliRun RunVeskar(std::vector<std::string> args) {
  // The program name fills argv[0]. The pointers in argv point into `args`, which lives until
  // RunCli returns.
  args.insert(args.begin(), "veskar");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out, err;
  CliRun run;
  run.status =
      cli::RunCli(static_cast<int>(argv.size()), argv.data(), out, err, cli::Screen(false));
  run.out = out.str();
  run.err = err.str();
  return run;
}

}  // namespace veskar::roundtrip
