// What a job may write: files cut to the image, the output limit of a job,
// raw dumps held back at it, and random images that once wrote gigabytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/base/job_output.h"
#include "app/process_file.h"
#include "c_writer.h"
#include "fdi_objects.h"
#include "hs_writer.h"
#include "memory_output.h"
#include "platform/io_error.h"
#include "random_image.h"
#include "recording_reporter.h"
#include "temp_dir.h"
#include "test_bytes.h"

namespace veskar {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::CEntryBytes;
using testing::CImage;
using testing::FdiImageBuilder;
using testing::FileHeaderFields;
using testing::Pattern;
using testing::View;

// fileSize defaults to 0; only CutToImage passes a declared size.
FileHeaderFields Header(const std::u16string& name, std::uint16_t folder,
                        std::int32_t fileSize = 0) {
  FileHeaderFields fields;
  fields.name = name;
  fields.stamp = 1;
  fields.folder = folder;
  fields.fileSize = fileSize;
  return fields;
}

// Partition /a/ in small blocks: a SEEM record stored unit by unit
// (SB20_0.dat), an assembled one (SB21.dat), then one.txt and the mapped
// two.bin; with `withC`, partition /c/ with a.txt before it.
Bytes SampleImage(bool withC) {
  FdiImageBuilder a(fdiold::kSmallBlockSize);
  a.SingleData(View::Seem, 20, BytesOf("seem"));
  // Record 21 is the assembled SEEM record written as SB21.dat, while record 20 is written unit by
  // unit as SB20_0.dat.
  a.MappedRecord(21, Pattern(300, 3));
  a.SingleFile(10, Header(u"one.txt", 3), BytesOf("first"));
  a.MappedFile(11, Header(u"two.bin", 5), Pattern(600, 3));
  a.blocks()[0].SetSignature(false);
  // Without /c/, the image is the bare /a/ partition, so the first output is a SEEM file, not
  // a.txt.
  if (!withC) return a.ImageBytes();
  CImage c;
  c.AddFile(1, CEntryBytes(3, u"a.txt"), BytesOf("abc"));
  return c.Build(a.ImageBytes());
}

// These paths start with a slash because they are appended straight to `out`.
constexpr const char* kA = "/c/mobile/audio/a.txt";
constexpr const char* kOne = "/a/mobile/audio/one.txt";
constexpr const char* kTwo = "/a/mobile/picture/two.bin";
constexpr const char* kSeem = "/SEEMFILES/SB20_0.dat";
constexpr const char* kRecord = "/SEEMFILES/SB21.dat";

// One job's surroundings: a memory disk, an image on the real one.
struct MemoryJob {
  // The raw pointer is taken before ownership moves into the program. It stays valid as long as
  // the program lives, which is the life of this struct.
  MemoryJob() {
    auto memory = std::make_unique<testing::MemoryOutput>();
    disk = memory.get();
    program.setFileSystem(std::move(memory));
    program.options.OutputDir = out;
  }

  // Runs a job on `bytes`; the error that ended it, if any.
  std::optional<platform::IoError> RunJob(const Bytes& bytes,
                                          const std::string& name = "phone.smg") {
    const std::string input = dir / name;
    testing::WriteFileBytes(input, bytes);
    try {
      app::ProcessFile(program, reporter, input);
    } catch (const platform::IoError& e) {
      // The whole error is returned so that tests can check both its path and its message.
      return e;
    }
    return std::nullopt;
  }

  bool Completed() const {
    const auto boxes = reporter.Only("box ");
    return std::find(boxes.begin(), boxes.end(), "Parsing complete||information") != boxes.end();
  }
  // An exact key lookup on the memory disk: only files count, never folders.
  bool Has(const std::string& relative) const { return disk->files.count(out + relative) != 0; }
  std::size_t FilesBelow(const std::string& relative) const {
    // The trailing slash keeps a sibling that shares the name prefix from being counted.
    const std::string prefix = out + relative + "/";
    return static_cast<std::size_t>(
        std::count_if(disk->files.begin(), disk->files.end(),
                      [&](const auto& file) { return file.first.rfind(prefix, 0) == 0; }));
  }

  testing::TempDir dir;
  std::string out = dir / "out";
  app::ProgramState program;
  testing::MemoryOutput* disk;
  testing::RecordingReporter reporter;
};

// What the sample image writes with these options and no limit.
std::uint64_t WrittenWithoutLimit(bool withC, bool saveAll) {
  MemoryJob probe;
  probe.program.options.SaveAll = saveAll;
  EXPECT_EQ(probe.RunJob(SampleImage(withC)), std::nullopt);
  return probe.disk->written;
}

// MemoryJob's constructor runs for each test, so every test starts with an empty memory disk.
class OutputLimit : public ::testing::Test, public MemoryJob {};

// ---- Files no longer than the image ----

struct CutCase {
  const char* name;
  std::int32_t declared;
  // The file's length: the declared size, or the image's (-1).
  std::int64_t length;
};

const CutCase kCutCases[] = {
    {"HugeDeclaredSize", 0x7FFFFFF0, -1},
    {"OneByteBeyondTheImage", 0x20000 + 1, -1},
    {"ExactlyTheImage", 0x20000, 0x20000},
    {"PaddedWithinTheImage", 1000, 1000},
};

class CutToImage : public OutputLimit, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutToImage, FileKeepsItsBytesAndIsNoLongerThanTheImage) {
  const CutCase& c = GetParam();
  FdiImageBuilder a(fdiold::kSmallBlockSize);
  FileHeaderFields fields = Header(u"big.bin", 3, c.declared);
  // The stored size is set to the declared one, so both fields claim the large length.
  fields.storedSize = c.declared;
  a.SingleFile(10, fields, BytesOf("data"));
  a.blocks()[0].SetSignature(false);
  const Bytes image = a.ImageBytes();
  ASSERT_EQ(image.size(), 0x20000u);

  EXPECT_EQ(RunJob(image), std::nullopt);

  const std::string path = out + "/a/mobile/audio/big.bin";
  ASSERT_EQ(disk->files.count(path), 1u);
  const Bytes& file = disk->files.at(path);
  // A length of -1 stands for the image size. For example, OneByteBeyondTheImage expects 131072
  // bytes, not 131073.
  const auto length = static_cast<std::size_t>(c.length < 0 ? image.size() : c.length);
  EXPECT_EQ(file.size(), length);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), BytesOf("data"));
  // The unit holds its 4 bytes padded to 128; the rest of the file is zeros.
  EXPECT_TRUE(std::all_of(file.begin() + 128, file.end(), [](std::uint8_t b) { return b == 0; }));
  std::vector<std::string> warnings;
  // Only cut files warn, for example "…: declared size 131073 bytes is larger than the image;
  // 131072 bytes written".
  if (c.length < 0) {
    warnings.push_back(path + ": declared size " + std::to_string(c.declared) +
                       " bytes is larger than the image; " + std::to_string(length) +
                       " bytes written");
  }
  EXPECT_EQ(reporter.Only("warning "), warnings);
  EXPECT_TRUE(Completed());
}

INSTANTIATE_TEST_SUITE_P(Sizes, CutToImage, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The output limit ----

TEST_F(OutputLimit, DefaultIsFourTimesTheInputAndSixtyFourMebibytes) {
  // 64u << 20 = 67108864. An input of 1000 bytes gives 4000 + 67108864 = 67112864.
  EXPECT_EQ(app::DefaultOutputLimit(0), 64u << 20);
  EXPECT_EQ(app::DefaultOutputLimit(1000), 4000u + (64u << 20));
  // Four times half the uint64 range would overflow, so the expected result is no limit at all.
  EXPECT_EQ(app::DefaultOutputLimit(~std::uint64_t{0} / 2), platform::OutputBudget::kNoLimit);
}

TEST_F(OutputLimit, ExactlyEnoughWritesEverythingOneByteLessEndsAtTheLastFile) {
  const std::uint64_t needed = WrittenWithoutLimit(true, false);

  program.options.MaxOutput = needed;
  EXPECT_EQ(RunJob(SampleImage(true)), std::nullopt);
  EXPECT_TRUE(Completed());
  EXPECT_TRUE(reporter.Only("warning ").empty());

  MemoryJob tight;
  // One byte short of the measured total ends the job at two.bin, the last file written, while
  // every earlier output stays.
  tight.program.options.MaxOutput = needed - 1;
  const auto error = tight.RunJob(SampleImage(true));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->path(), tight.out + kTwo);
  EXPECT_EQ(
      error->message().rfind("output limit of " + std::to_string(needed - 1) + " bytes reached", 0),
      0u)
      << error->message();
  EXPECT_FALSE(tight.Completed());
  // Even the failing write does not push the total past the limit.
  EXPECT_LE(tight.disk->written, needed - 1);
  for (const char* kept : {kA, kSeem, kRecord, kOne}) EXPECT_TRUE(tight.Has(kept)) << kept;
}

struct EndCase {
  const char* name;
  bool withC;
  bool verbose;
  // Where the limit of 0 bytes ends the job.
  const char* failing;
};

// With a limit of 0, the first output that must be written fails. With /c/ that is a.txt. Without
// /c/ it is SB21.dat, because the unit file SB20_0.dat is held back rather than failing. With
// verbose logs it is seemlog.txt.
const EndCase kEndCases[] = {
    {"PartitionCFile", true, false, kA},
    {"SeemRecordFile", false, false, kRecord},
    {"LogLine", false, true, "/seemlog.txt"},
};

class EndsAtTheLimit : public OutputLimit, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndsAtTheLimit, EveryKindOfOutputCounts) {
  const EndCase& c = GetParam();
  program.options.SaveAll = program.options.Verbose = c.verbose;
  program.options.MaxOutput = 0;

  const auto error = RunJob(SampleImage(c.withC));

  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->path(), out + c.failing);
  // Nothing at all reaches the disk: the failing write is refused whole.
  EXPECT_EQ(disk->written, 0u);
  EXPECT_TRUE(reporter.Only("box ").empty()) << "no FileName Error, no Parsing complete";
}

INSTANTIATE_TEST_SUITE_P(Outputs, EndsAtTheLimit, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputLimit, DumpConversionCountsToo) {
  testing::HsDump dump;
  dump.FileName("x.txt").FileData(BytesOf("0123456789")).FileClose();
  dump.FileName("y.txt").FileData(BytesOf("abcdefghij")).FileClose();
  // The same 15 bytes as the full-disk case, but here the job's output budget does the counting.
  program.options.MaxOutput = 15;

  const auto error = RunJob(dump.bytes(), "dump.hs");

  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->path(), out + "/a/y.txt");
  EXPECT_EQ(disk->files.at(out + "/a/x.txt"), BytesOf("0123456789"));
}

TEST_F(OutputLimit, RawDumpsAreHeldBackAndTheFilesStillWritten) {
  const std::uint64_t files = WrittenWithoutLimit(false, false);
  const std::uint64_t everything = WrittenWithoutLimit(false, true);
  // Dumps may fill half the limit: room for the files but not for every dump.
  const std::uint64_t limit = 2 * files;
  // This guards the premise that the dumps would not all fit. Without it, the test would pass
  // without anything being held back.
  ASSERT_GT(everything, limit);
  program.options.SaveAll = true;
  program.options.MaxOutput = limit;

  EXPECT_EQ(RunJob(SampleImage(false)), std::nullopt);

  EXPECT_TRUE(Completed());
  for (const char* kept : {kSeem, kRecord, kOne, kTwo}) EXPECT_TRUE(Has(kept)) << kept;
  EXPECT_LE(disk->written, limit);
  const auto warnings = reporter.Only("warning ");
  // All held-back output is summed up in one warning, not one warning per dump.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("output limit of " + std::to_string(limit) + " bytes: ", 0), 0u)
      << warnings[0];
  EXPECT_NE(warnings[0].find("raw dumps and SEEM unit files"), std::string::npos);
  EXPECT_NE(warnings[0].find("--max-output"), std::string::npos);
}

TEST_F(OutputLimit, SeemUnitFilesAreHeldBackLikeRawDumps) {
  // With a limit of 1, integer halving leaves 0 bytes for held-back output, so even the SEEM unit
  // file cannot be written.
  program.options.MaxOutput = 1;  // half of it is nothing

  const auto error = RunJob(SampleImage(false));

  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->path(), out + kRecord);  // the first file that must be written
  EXPECT_FALSE(Has(kSeem));
  // The held-back SEEM unit file is reported once, even though the job then ends on an error.
  EXPECT_EQ(reporter.Only("warning ").size(), 1u);
}

TEST_F(OutputLimit, NoneWritesEverything) {
  program.options.SaveAll = program.options.Verbose = true;
  program.options.MaxOutput = platform::OutputBudget::kNoLimit;

  EXPECT_EQ(RunJob(SampleImage(true)), std::nullopt);

  EXPECT_TRUE(Completed());
  EXPECT_TRUE(reporter.Only("warning ").empty());
  // With no limit, raw dumps under /FILES are written too.
  EXPECT_GT(FilesBelow("/FILES"), 0u);
}

// ---- Random images ----

struct RandomCase {
  std::size_t size;
  std::uint32_t seed;
};

class RandomImages : public OutputLimit, public ::testing::WithParamInterface<RandomCase> {};

// Each once wrote gigabytes of raw dumps and tens of megabytes of zeros.
TEST_P(RandomImages, StayWithinTheDefaultLimitAndSayWhatWasHeldBack) {
  const RandomCase& c = GetParam();
  program.options.SaveAll = program.options.Verbose = true;

  const auto error = RunJob(testing::RandomImage(c.size, c.seed));

  // The default limit comes from the input size. For example, 0x40000 = 262144 bytes allows 4 ×
  // 262144 + 67108864 = 68157440 bytes.
  EXPECT_LE(disk->written, app::DefaultOutputLimit(c.size));
  // Only the limit may end such a job: nothing else on the memory disk fails.
  if (error) {
    EXPECT_EQ(error->message().rfind("output limit of ", 0), 0u) << error->what();
  }
  const auto warnings = reporter.Only("warning ");
  // Their raw dumps alone would take gigabytes.
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
    return w.rfind("output limit of ", 0) == 0;
  }));
  // No file is longer than the input, the same rule CutToImage checks on crafted sizes.
  for (const auto& [path, bytes] : disk->files) EXPECT_LE(bytes.size(), c.size) << path;
}

// Tests are named by seed, as Seed1 to Seed3.
INSTANTIATE_TEST_SUITE_P(Seeded, RandomImages,
                         ::testing::Values(RandomCase{0x40000, 1}, RandomCase{0x50000, 2},
                                           RandomCase{0x60000, 3}),
                         [](const auto& info) { return "Seed" + std::to_string(info.param.seed); });

}  // namespace
}  // namespace veskar
