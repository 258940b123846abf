// The files a job leaves, as the report names them: every file of the
// extracted tree with its size and SHA-256, and every run of a file pointing
// at bytes of the image equal to the file's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/base/program_state.h"
#include "app/process_file.h"
#include "cli/job_files.h"
#include "evidence/job_record.h"
#include "evidence/sha256.h"
#include "mkimage/image_builder.h"
#include "mkimage/random_tree.h"
#include "platform/recording_file_system.h"
#include "recording_reporter.h"
#include "temp_dir.h"

namespace veskar::roundtrip {
namespace {

namespace mk = mkimage;

// Extracts `input` below `output` with notes kept and returns the records
// of the files the job left.
std::vector<evidence::FileRecord> ExtractAndRecord(const std::string& input,
                                                   const std::string& output) {
  auto recorder =
      std::make_unique<platform::RecordingFileSystem>(std::make_unique<platform::FileSystem>());
  platform::RecordingFileSystem& recorded = *recorder;
  app::ProgramState state(std::move(recorder));
  cli::NoteCollector notes;
  state.notes = &notes;
  state.options.OutputDir = output;
  state.options.SaveAll = true;
  testing::RecordingReporter reporter;
  app::ProcessFile(state, reporter, input);
  cli::LeftFiles left{recorded.TakeWritten(), notes.Take(), state.OutputFolderFor(input),
                      evidence::InputKind::Image};
  return cli::RecordLeftFiles(state.fs(), std::move(left), true);
}

void ExpectRunsMatchTheImage(const evidence::FileRecord& file, const testing::Bytes& bytes,
                             const testing::Bytes& image) {
  std::uint64_t end = 0;
  for (const evidence::ByteRun& run : file.runs) {
    EXPECT_GE(run.fileOffset, end) << file.path << ": runs out of order";
    ASSERT_LE(run.fileOffset + run.length, bytes.size()) << file.path;
    ASSERT_LE(run.offset + run.length, image.size()) << file.path;
    EXPECT_TRUE(std::equal(bytes.begin() + run.fileOffset,
                           bytes.begin() + run.fileOffset + run.length, image.begin() + run.offset))
        << file.path << " at " << run.fileOffset;
    end = run.fileOffset + run.length;
  }
}

TEST(Report, NamesEveryFileLeftAndItsRunsPointAtEqualImageBytes) {
  for (std::uint64_t seed = 0; seed < 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    mk::RandomTreeOptions options;
    options.seed = seed;
    options.files = 20;
    options.folders = 5;
    mk::ImageOptions imageOptions;
    imageOptions.seed = seed;
    imageOptions.noise = static_cast<int>(seed % 3);
    imageOptions.blockSize = seed % 2 == 0 ? 0x20000 : 0x40000;
    testing::TempDir dir;
    mk::WriteBytes(dir / "phone.smg", mk::BuildPhoneImage(mk::RandomTree(options), imageOptions));
    const std::vector<evidence::FileRecord> files =
        ExtractAndRecord(dir / "phone.smg", dir / "out");
    const testing::Bytes image = testing::ReadFileBytes(dir / "phone.smg");

    std::map<std::string, testing::Bytes> onDisk;
    for (auto& [path, bytes] : testing::TreeOf(dir / "out")) {
      if (!path.ends_with('/')) onDisk.emplace(path, std::move(bytes));
    }
    std::map<std::string, testing::Bytes> recorded;
    bool anyRun = false;
    for (const evidence::FileRecord& file : files) {
      const testing::Bytes bytes = testing::ReadFileBytes(dir / ("out/" + file.path));
      recorded.emplace(file.path, bytes);
      EXPECT_EQ(file.size, bytes.size()) << file.path;
      EXPECT_EQ(file.sha256, evidence::Sha256Of(bytes)) << file.path;
      ExpectRunsMatchTheImage(file, bytes, image);
      anyRun = anyRun || !file.runs.empty();
    }
    EXPECT_EQ(recorded, onDisk);
    EXPECT_TRUE(anyRun);
  }
}

}  // namespace
}  // namespace veskar::roundtrip
