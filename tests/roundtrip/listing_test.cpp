// A job run on a file layer that keeps only names and sizes leaves the same
// files, with the same sizes, as the job run on the disk: raw dumps, logs and
// the pieces a ".hs" dump appends to included. `veskar --list` prints them
// as the command extracts them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include "app/base/program_state.h"
#include "app/process_file.h"
#include "c_writer.h"
#include "mkimage/hs_builder.h"
#include "mkimage/image_builder.h"
#include "mkimage/random_tree.h"
#include "platform/memory_file_system.h"
#include "recording_reporter.h"
#include "roundtrip_support.h"
#include "temp_dir.h"

namespace veskar::roundtrip {
namespace {

namespace mk = mkimage;
using Sizes = std::map<std::string, std::int64_t>;

// Runs the job in `state` and returns the error that ended it, if any.
std::string RunJob(app::ProgramState& state, const std::string& input, const std::string& output,
                   bool verbose) {
  state.options.OutputDir = output;
  state.options.SaveAll = verbose;
  state.options.Verbose = verbose;
  testing::RecordingReporter reporter;
  try {
    app::ProcessFile(state, reporter, input);
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

Sizes OnDisk(const std::string& output) {
  Sizes sizes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(output)) {
    if (entry.is_regular_file()) {
      sizes[std::filesystem::relative(entry.path(), output).generic_string()] =
          static_cast<std::int64_t>(entry.file_size());
    }
  }
  return sizes;
}

// Extracts `input` on the disk and lists it on a sizes-only layer that
// reads the input from the disk; both must give the same files and sizes.
void ExpectListingEqualsExtraction(const std::string& input, const std::string& output,
                                   bool verbose) {
  std::filesystem::create_directories(output);
  app::ProgramState onDisk;
  const std::string diskError = RunJob(onDisk, input, output, verbose);

  platform::FileSystem disk;
  auto memory = std::make_unique<platform::MemoryFileSystem>(
      platform::MemoryFileSystem::Contents::SizesOnly, &disk);
  platform::MemoryFileSystem& listed = *memory;
  ASSERT_TRUE(listed.CreateFolderTree(output));
  app::ProgramState inMemory(std::move(memory));
  EXPECT_EQ(RunJob(inMemory, input, output, verbose), diskError);
  Sizes sizes;
  for (const auto& entry : listed.List(output)) {
    if (!entry.folder) sizes[entry.path] = entry.size;
  }
  EXPECT_EQ(sizes, OnDisk(output));
  EXPECT_FALSE(sizes.empty());
}

TEST(Listing, ImagesListAsTheyExtract) {
  for (std::uint64_t seed = 0; seed < 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    testing::TempDir dir;
    WriteRandomImage(dir / "phone.smg", seed);
    ExpectListingEqualsExtraction(dir / "phone.smg", dir / "out", seed % 2 == 1);
  }
}

TEST(Listing, HsDumpsListAsTheyConvert) {
  for (std::uint64_t seed = 0; seed < 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    mk::RandomTreeOptions options;
    options.seed = seed;
    options.forHs = true;
    options.files = 12;
    mk::HsOptions hs;
    hs.seed = seed;
    hs.noise = static_cast<int>(seed % 3);
    testing::TempDir dir;
    const std::string text = mk::BuildHsDump(mk::RandomTree(options), hs);
    testing::WriteFileBytes(dir / "phone.hs", mk::Bytes(text.begin(), text.end()));
    ExpectListingEqualsExtraction(dir / "phone.hs", dir / "out", false);
  }
}

// The extracted files below `output`, as --list prints them: "SIZE<TAB>PATH"
// by path, byte by byte.
std::string ListingOf(const std::string& output, const std::string& leaveOut = "") {
  std::string listing;
  for (const auto& [path, size] : OnDisk(output)) {
    if (path != leaveOut) listing += std::to_string(size) + '\t' + path + '\n';
  }
  return listing;
}

std::string LastLine(const std::string& text) {
  const std::size_t end = text.size() - (text.ends_with('\n') ? 1 : 0);
  const std::size_t start = text.rfind('\n', end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end);
}

// --list prints what the same command extracts, with its exit status and its
// summary, also when the job ends with an error (here at the output limit)
// and when the output goes beside the image; it makes no folder.
TEST(Listing, CommandLineListsWhatTheSameCommandExtracts) {
  const struct {
    std::uint64_t seed;
    std::vector<std::string> options;
    bool besideImage;
    int status;
  } cases[] = {
      {0, {}, false, 0},
      {1, {"--logs"}, false, 0},
      // Names that lose characters to the code page: a warning.
      {2, {"--versions", "--codepage", "1252"}, false, 3},
      {3, {"--save-all"}, true, 0},
      {4, {"--save-all", "--max-output", "20K"}, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    testing::TempDir dir;
    const std::string image = dir / "phone.smg";
    WriteRandomImage(image, c.seed);
    const std::string output = c.besideImage ? dir.path() : dir / "out";
    std::vector<std::string> args = c.options;
    if (!c.besideImage) args.insert(args.end(), {"-o", output});
    args.push_back(image);

    std::vector<std::string> listArgs = args;
    listArgs.insert(listArgs.begin(), "--list");
    const CliRun listed = RunVeskar(listArgs);
    EXPECT_EQ(listed.status, c.status) << listed.err;
    EXPECT_EQ(testing::TreeOf(dir.path()).size(), 1u) << "--list wrote into " << dir.path();

    const CliRun extracted = RunVeskar(args);
    EXPECT_EQ(extracted.status, c.status) << extracted.err;
    const std::string expected = ListingOf(output, c.besideImage ? "phone.smg" : "");
    EXPECT_EQ(listed.out, expected);
    EXPECT_NE(expected, "");
    const std::size_t files = std::count(expected.begin(), expected.end(), '\n');
    EXPECT_TRUE(LastLine(listed.err).starts_with("veskar: " + std::to_string(files) + " files, "))
        << listed.err;
    EXPECT_EQ(LastLine(listed.err), LastLine(extracted.err));
  }
}

// An image of one /c/ file, "data", whose name holds a tab and an escape.
void WriteOneFileImage(const std::string& path) {
  testing::CImage image;
  image.AddFile(1, testing::CEntryBytes(0, u"tab\there\x1b"), testing::BytesOf("data"));
  testing::WriteFileBytes(path, image.Build());
}

// Each line's tab is the listing's own, the one in a name is escaped; stdout
// holds the listing alone and nothing is written; several FILEs each get a
// header, a FILE that cannot be read among them too.
Sizes ListedSizes(const std::string& listing) {
  Sizes sizes;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    sizes[line.substr(tab + 1)] = std::stoll(line.substr(0, tab));
  }
  return sizes;
}

// A second run beside the input finds the first run's files: /c/ names they
// take get a number and a ".hs" dump appends its pieces again. The listing
// knows the folder's files by name and size, so it lists what the second
// extraction writes: every listed file is there afterwards with its size,
// and every file the extraction made or changed is listed.
TEST(Listing, SecondRunBesideTheInputListsWhatItWrites) {
  for (const bool hs : {false, true}) {
    SCOPED_TRACE(hs ? "hs" : "image");
    testing::TempDir dir;
    const std::string input = dir / (hs ? "phone.hs" : "phone.smg");
    if (hs) {
      mk::RandomTreeOptions options;
      options.seed = 5;
      options.forHs = true;
      options.files = 12;
      const std::string text = mk::BuildHsDump(mk::RandomTree(options), mk::HsOptions{});
      testing::WriteFileBytes(input, mk::Bytes(text.begin(), text.end()));
    } else {
      WriteRandomImage(input, 5);
    }
    ASSERT_NE(RunVeskar({"-q", input}).status, 1);
    const Sizes before = OnDisk(dir.path());

    const CliRun listed = RunVeskar({"-q", "--list", input});
    EXPECT_EQ(OnDisk(dir.path()), before) << "--list wrote into " << dir.path();
    ASSERT_NE(RunVeskar({"-q", input}).status, 1);
    const Sizes after = OnDisk(dir.path());

    const Sizes listedSizes = ListedSizes(listed.out);
    EXPECT_FALSE(listedSizes.empty());
    for (const auto& [path, size] : listedSizes) {
      ASSERT_TRUE(after.contains(path)) << path;
      EXPECT_EQ(after.at(path), size) << path;
    }
    for (const auto& [path, size] : after) {
      const auto old = before.find(path);
      if (old == before.end() || old->second != size) {
        EXPECT_TRUE(listedSizes.contains(path)) << path << " made or changed, not listed";
      }
    }
  }
}

TEST(Listing, LinesAndHeadersOfTheCommandLine) {
  testing::TempDir dir;
  WriteOneFileImage(dir / "a.smg");
  WriteOneFileImage(dir / "b.smg");
  const std::string line = "4\tPhone/tab\\there\\x1b\n";

  const CliRun one = RunVeskar({"--list", dir / "a.smg"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, line);
  EXPECT_NE(one.err.find("Parsing complete\n"), std::string::npos) << one.err;

  const CliRun several = RunVeskar(
      {"-q", "--list", "-o", dir / "out/%n", dir / "a.smg", dir / "missing.smg", dir / "b.smg"});
  EXPECT_EQ(several.status, 1);
  EXPECT_EQ(several.out, "==> " + dir / "a.smg <==\n" + line + "\n==> " +
                             dir / "missing.smg <==\n\n==> " + dir / "b.smg <==\n" + line);
  EXPECT_EQ(testing::TreeOf(dir.path()).size(), 2u) << "--list wrote something";
}

// What cannot be listed, or would share stdout, is a usage error; a folder
// the extraction would refuse is refused as well.
TEST(Listing, RefusesWhatTheExtractionRefusesAndWhatItCannotGive) {
  testing::TempDir dir;
  WriteOneFileImage(dir / "a.smg");
  std::filesystem::create_directories(dir / "full/earlier");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string error;
  } cases[] = {
      {{"--report", dir / "r.json"}, 2, "--report excludes --list"},
      {{"--dfxml", dir / "r.xml"}, 2, "--dfxml excludes --list"},
      {{"--trace", "-"}, 2, "--list and --trace - would both write to stdout"},
      {{"-o", dir / "full"}, 1, dir / "full: the output folder is not empty (--force"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--list");
    args.push_back(dir / "a.smg");
    const CliRun run = RunVeskar(args);
    EXPECT_EQ(run.status, c.status) << c.error;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << c.error;
  }
  EXPECT_EQ(testing::TreeOf(dir.path()).size(), 3u) << "--list wrote something";
  EXPECT_EQ(RunVeskar({"-q", "--list", "--force", "-o", dir / "full", dir / "a.smg"}).out,
            "4\tPhone/tab\\there\\x1b\n");
}

}  // namespace
}  // namespace veskar::roundtrip
