// A job run on a file layer that keeps only names and sizes leaves the same
// files, with the same sizes, as the job run on the disk: raw dumps, logs and
// the pieces a ".hs" dump appends to included.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/base/program_state.h"
#include "app/process_file.h"
#include "mkimage/hs_builder.h"
#include "mkimage/image_builder.h"
#include "mkimage/random_tree.h"
#include "platform/memory_file_system.h"
#include "recording_reporter.h"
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
    mk::RandomTreeOptions options;
    options.seed = seed;
    options.files = 20;
    options.folders = 5;
    mk::ImageOptions image;
    image.seed = seed;
    image.noise = static_cast<int>(seed % 3);
    image.blockSize = seed % 2 == 0 ? 0x20000 : 0x40000;
    testing::TempDir dir;
    mk::WriteBytes(dir / "phone.smg", mk::BuildPhoneImage(mk::RandomTree(options), image));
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
    mk::WriteBytes(dir / "phone.hs", mk::Bytes(text.begin(), text.end()));
    ExpectListingEqualsExtraction(dir / "phone.hs", dir / "out", false);
  }
}

}  // namespace
}  // namespace veskar::roundtrip
