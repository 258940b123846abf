// The runs a job notes for the files of partition /a/ and its SEEM records
// point at the bytes of the image file that the files hold.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "app/base/file_notes.h"
#include "app/base/program_state.h"
#include "app/process_file.h"
#include "mkimage/image_builder.h"
#include "mkimage/random_tree.h"
#include "recording_reporter.h"
#include "temp_dir.h"

namespace veskar::roundtrip {
namespace {

namespace mk = mkimage;
using Bytes = std::vector<std::uint8_t>;

class RecordedNotes : public app::FileNotes {
 public:
  void Note(const std::string& path, app::FileNote note) override { notes[path] = std::move(note); }
  std::map<std::string, app::FileNote> notes;
};

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What is wrong with the runs of one file: a run that leaves the file or
// the image, overlaps the one before, or whose bytes differ from the
// image's, or a byte between runs that is not zero padding.
std::string RunFaults(const Bytes& file, const Bytes& image, const app::FileNote& note) {
  std::uint64_t covered = 0;
  for (const evidence::ByteRun& run : note.runs) {
    if (run.length == 0 || run.fileOffset < covered || run.fileOffset + run.length > file.size() ||
        run.offset + run.length > image.size()) {
      return "run at file offset " + std::to_string(run.fileOffset) + " is out of place";
    }
    for (std::uint64_t k = covered; k < run.fileOffset; ++k) {
      if (file[k] != 0) return "byte " + std::to_string(k) + " has no run and is not padding";
    }
    if (!std::equal(file.begin() + static_cast<std::ptrdiff_t>(run.fileOffset),
                    file.begin() + static_cast<std::ptrdiff_t>(run.fileOffset + run.length),
                    image.begin() + static_cast<std::ptrdiff_t>(run.offset))) {
      return "run at file offset " + std::to_string(run.fileOffset) + " differs from the image";
    }
    covered = run.fileOffset + run.length;
  }
  for (std::uint64_t k = covered; k < file.size(); ++k) {
    if (file[k] != 0) return "byte " + std::to_string(k) + " has no run and is not padding";
  }
  return "";
}

TEST(ByteRuns, EveryRunHoldsTheFilesBytes) {
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    mk::RandomTreeOptions tree;
    tree.seed = seed;
    tree.files = 20;
    tree.folders = 4;
    // Some files span many maps and blocks.
    tree.maxSize = seed % 3 == 0 ? 400 * 1024 : 24 * 1024;
    mk::ImageOptions options;
    options.seed = seed;
    options.noise = static_cast<int>(seed % 3);
    options.blockSize = seed % 2 == 0 ? 0x20000 : 0x40000;
    options.cShare = 0;
    testing::TempDir dir;
    const std::string input = dir / "phone.smg";
    const Bytes image = mk::BuildPhoneImage(mk::RandomTree(tree), options);
    testing::WriteFileBytes(input, image);

    app::ProgramState state;
    state.options.OutputDir = dir / "out";
    std::filesystem::create_directories(state.options.OutputDir);
    RecordedNotes recorded;
    state.notes = &recorded;
    testing::RecordingReporter reporter;
    app::ProcessFile(state, reporter, input);

    bool anyWithRuns = false;
    for (const auto& [path, note] : recorded.notes) {
      // A file a pending move took elsewhere is checked where its note says
      // it was written only while it is still there.
      if (!std::filesystem::exists(path)) continue;
      EXPECT_EQ(RunFaults(ReadAll(path), image, note), "") << path;
      anyWithRuns = anyWithRuns || !note.runs.empty();
    }
    EXPECT_TRUE(anyWithRuns);
  }
}

}  // namespace
}  // namespace veskar::roundtrip
