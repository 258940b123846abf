// Output that cannot be written: which failures a job reports and survives,
// which end it, and what stays on disk.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/process_file.h"
#include "c_writer.h"
#include "cli/cli.h"
#include "faulty_file_system.h"
#include "fdi_objects.h"
#include "hs_writer.h"
#include "long_names.h"
#include "platform/io_error.h"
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
using testing::ReadFileBytes;
using testing::View;
namespace fs = std::filesystem;

// Where the files of the sample image land below the output folder.
constexpr const char* kA = "c/mobile/audio/a.txt";
// The output paths below are relative to the output folder; Out() joins them to it with a slash,
// so none of them starts with one.
constexpr const char* kB = "c/mobile/audio/b.txt";
constexpr const char* kOne = "a/mobile/audio/one.txt";
constexpr const char* kTwo = "a/mobile/picture/two.bin";
constexpr const char* kSeem = "SEEMFILES/SB20_0.dat";
// The two log files exist only when a case turns on Verbose; the refused-name cases that target
// them set it through `verbose`.
constexpr const char* kSeemLog = "seemlog.txt";
constexpr const char* kFileLog = "filelog.txt";

// A function-local static, built on first use and shared by SampleImage and Holds, so the bytes
// put into the image and the bytes checked on disk come from one place.
const std::map<std::string, Bytes>& Contents() {
  static const std::map<std::string, Bytes> contents = {
      {kA, BytesOf("abc")},    {kB, BytesOf("defgh")},   {kOne, BytesOf("first")},
      {kTwo, Pattern(600, 1)}, {kSeem, BytesOf("seem")},
  };
  return contents;
}

// Only name, stamp and folder are set; every other header field keeps its default. The stamp is
// fixed at 1 for every file.
FileHeaderFields Header(const std::u16string& name, std::uint16_t folder) {
  FileHeaderFields fields;
  fields.name = name;
  fields.stamp = 1;
  fields.folder = folder;
  return fields;
}

// Partition /c/ with two files, then partition /a/ (small blocks) with a
// SEEM record and two files, written in this order: SB20_0.dat, one.txt,
// two.bin.
Bytes SampleImage() {
  CImage c;
  c.AddFile(1, CEntryBytes(3, u"a.txt"), Contents().at(kA));
  c.AddFile(2, CEntryBytes(3, u"b.txt"), Contents().at(kB));
  // Partition /a/ is built on its own and handed to the /c/ image at the end, so the image holds
  // /c/ first and /a/ after it.
  FdiImageBuilder a(fdiold::kSmallBlockSize);
  a.SingleData(View::Seem, 20, Contents().at(kSeem));
  a.SingleFile(10, Header(u"one.txt", 3), Contents().at(kOne));
  a.MappedFile(11, Header(u"two.bin", 5), Contents().at(kTwo));
  a.blocks()[0].SetSignature(false);
  // Build receives the finished /a/ bytes, which is why every /a/ entry must be added before this
  // line.
  return c.Build(a.ImageBytes());
}

// The bytes of the data units that the seed's contents were put into are
// padded; SEEM units are written whole, padding included.
bool Holds(const std::string& path, const std::string& key) {
  // A missing path or a folder standing at the path counts as not holding the contents, so a
  // FileName Error case fails this check instead of throwing on read.
  if (!fs::is_regular_file(path)) return false;
  const Bytes bytes = ReadFileBytes(path);
  const Bytes& want = Contents().at(key);
  // SEEM files are compared by prefix only. For example, "seem" is 4 bytes and the file holds the
  // whole 128-byte unit, the size the full-disk tests count for SB20_0.dat.
  if (key == kSeem)
    return bytes.size() >= want.size() && std::equal(want.begin(), want.end(), bytes.begin());
  return bytes == want;
}

// Each test gets a fresh temporary folder, an empty output folder inside it and a program whose
// file system can be made to fail.
class OutputFailures : public ::testing::Test {
 protected:
  // The program starts with the faulty file system, so faults() can set refusals or a free-space
  // figure before Run. The output folder is created up front so that only the faults decide what
  // fails.
  OutputFailures() : program(std::make_unique<testing::FaultyFileSystem>()) {
    program.options.OutputDir = out;
    fs::create_directories(out);
  }

  // The cast holds only while the program still owns the FaultyFileSystem it was built with. Tests
  // that call setFileSystem must not call faults() afterwards.
  testing::FaultyFileSystem& faults() {
    return static_cast<testing::FaultyFileSystem&>(program.fs());
  }

  // Runs a job; the path of the input/output error that ended it, if any.
  std::optional<std::string> Run(const Bytes& bytes, const std::string& name = "phone.smg") {
    // The input is written beside the output folder, not in it, so it never shows up among the
    // checked outputs.
    const std::string input = dir / name;
    testing::WriteFileBytes(input, bytes);
    // Only platform::IoError is turned into a result. Any other exception leaves the test and
    // fails it.
    try {
      app::ProcessFile(program, reporter, input);
    } catch (const platform::IoError& e) {
      return e.path();
    }
    return std::nullopt;
  }

  bool Completed() const {
    // Reporter box records have the form "message|title|icon". A completed job leaves the record
    // with message "Parsing complete", an empty title and the information icon.
    const auto boxes = reporter.Only("box ");
    return std::find(boxes.begin(), boxes.end(), "Parsing complete||information") != boxes.end();
  }

  std::vector<std::string> Boxes(const std::string& title) const {
    std::vector<std::string> out;
    for (const std::string& box : reporter.Only("box ")) {
      // Matching the title together with both bars keeps Boxes("Error") from picking up "FileName
      // Error" records, since there the word Error follows a space, not a bar.
      const std::string tail = "|" + title + "|";
      const auto at = box.find(tail);
      if (at != std::string::npos) out.push_back(box.substr(0, at) + box.substr(at));
    }
    return out;
  }

  std::string Out(const std::string& relative) const { return out + "/" + relative; }

  // Declaration order matters: dir must exist before out is derived from it, and out must be set
  // before the constructor body copies it into the options.
  testing::TempDir dir;
  std::string out = dir / "out";
  app::ProgramState program;
  testing::RecordingReporter reporter;
};

struct RefusedCase {
  const char* name;
  bool verbose;
  // The file whose creation the file system refuses.
  const char* refused;
  // Set when the job must end with the input/output error on that file.
  bool endsJob;
  // Outputs that must hold exactly their expected bytes afterwards.
  std::vector<std::string> written;
  // Outputs that must not exist at all, not even as empty files.
  std::vector<std::string> notWritten;
  // With --keep-going; `wentOn` when the job went past the refused file.
  bool keepGoing = false;
  bool wentOn = false;
};

// Writes run in this order: the /c/ files, then the SEEM file, then the /a/ files. A refused /c/
// file is reported in a box and the job goes on. A refusal of anything later ends the job. From
// the table, seemlog.txt is created before SB20_0.dat, and filelog.txt after it but before
// one.txt. With --keep-going, a refused SEEM or /a/ file is skipped with a warning while the job
// still ends with the error. A refused file log still stops the job on the spot.
const RefusedCase kRefusedCases[] = {
    {"PartitionCFile", false, kB, false, {kA, kSeem, kOne, kTwo}, {kB}},
    {"SeemFile", false, kSeem, true, {kA, kB}, {kOne, kTwo}},
    {"PartitionAFile", false, kOne, true, {kA, kB, kSeem}, {kTwo}},
    {"LaterPartitionAFile", false, kTwo, true, {kA, kB, kSeem, kOne}, {}},
    {"SeemLog", true, kSeemLog, true, {kA, kB}, {kSeem, kOne, kTwo}},
    {"FileLog", true, kFileLog, true, {kA, kB, kSeem}, {kOne, kTwo}},
    {"SeemFileKeepGoing", false, kSeem, true, {kA, kB, kOne, kTwo}, {kSeem}, true, true},
    {"PartitionAFileKeepGoing", false, kOne, true, {kA, kB, kSeem, kTwo}, {kOne}, true, true},
    {"FileLogKeepGoing", true, kFileLog, true, {kA, kB, kSeem}, {kOne, kTwo}, true, false},
};

class RefusedName : public OutputFailures, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedName, EndsTheJobOnlyWhereTheFileLayerErrorIsNotCaught) {
  const RefusedCase& c = GetParam();
  // One flag drives both SaveAll and Verbose, so the log cases also produce raw dumps.
  program.options.SaveAll = program.options.Verbose = c.verbose;
  program.options.KeepGoing = c.keepGoing;
  const std::string refused = Out(c.refused);
  // The whole absolute path is compared, so only that one file is refused. The lambda holds
  // `refused` by reference, which lives until the end of the test body.
  faults().refuse = [&](const std::string& path) { return path == refused; };

  const std::optional<std::string> error = Run(SampleImage());

  if (c.endsJob) {
    EXPECT_EQ(error, refused);
    EXPECT_FALSE(Completed());
    // A job that ends on the error shows no FileName Error box for it: the failure is reported
    // only by the thrown error.
    EXPECT_TRUE(Boxes("FileName Error").empty());
  } else {
    EXPECT_EQ(error, std::nullopt);
    EXPECT_TRUE(Completed());
    // Exactly one box: the refused path, the title "FileName Error" and the icon "none".
    EXPECT_EQ(Boxes("FileName Error"), std::vector<std::string>{refused + "|FileName Error|none"});
  }
  for (const std::string& key : c.written) EXPECT_TRUE(Holds(Out(key), key)) << key;
  for (const std::string& key : c.notWritten) EXPECT_FALSE(fs::exists(Out(key))) << key;
  std::vector<std::string> warnings;
  // When the job went past the refused file, the one expected warning is the path followed by the
  // system text for EINVAL, the error this test expects for a refused creation. Every other case
  // expects no warnings at all.
  if (c.wentOn) warnings.push_back(refused + ": " + std::strerror(EINVAL));
  EXPECT_EQ(reporter.Only("warning "), warnings);
}

// Each instance is named after its case, such as Files/RefusedName.SeemFile.
INSTANTIATE_TEST_SUITE_P(Files, RefusedName, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputFailures, RawDumpsThatCannotBeCreatedAreReportedOneByOne) {
  program.options.SaveAll = true;
  // rfind with position 0 is a starts-with test, so every file below FILES/11/ is refused and
  // nothing else is.
  faults().refuse = [&](const std::string& path) { return path.rfind(Out("FILES/11/"), 0) == 0; };

  EXPECT_EQ(Run(SampleImage()), std::nullopt);

  // Object 11 is a mapped file: three data blocks, a map, a map table, a header.
  const auto boxes = Boxes("Error");
  // Six boxes, one for each raw dump of object 11. Each dump failure is reported on its own rather
  // than ending the job.
  ASSERT_EQ(boxes.size(), 6u);
  for (const std::string& box : boxes) {
    EXPECT_EQ(box.rfind(Out("FILES/11/"), 0), 0u) << box;
    EXPECT_NE(box.find("|Error|warning"), std::string::npos) << box;
  }
  EXPECT_TRUE(Completed());
  for (const auto& [key, bytes] : Contents()) EXPECT_TRUE(Holds(Out(key), key)) << key;
  // The dumps of object 10 still get their folder, so the refusal reaches object 11 and no other
  // object.
  EXPECT_TRUE(fs::is_directory(Out("FILES/10")));
}

TEST_F(OutputFailures, FullDiskFailsPartitionCFilesOneByOneThenEndsTheJob) {
  // Room for a.txt alone: b.txt fails with its box, the first file of
  // partition /a/ ends the job.
  faults().freeBytes = 3;

  // a.txt takes the 3 free bytes and b.txt's 5 bytes fail with a box. The first file of the /a/
  // stage, SB20_0.dat, then ends the job with an error.
  EXPECT_EQ(Run(SampleImage()), Out(kSeem));

  EXPECT_EQ(Boxes("FileName Error"), std::vector<std::string>{Out(kB) + "|FileName Error|none"});
  EXPECT_TRUE(Holds(Out(kA), kA));
  EXPECT_FALSE(Completed());
  EXPECT_FALSE(fs::exists(Out(kOne)));
}

TEST_F(OutputFailures, FullDiskInTheMiddleOfAFileKeepsTheFilesBeforeIt) {
  // 3 + 5 + 128 + 2 = 138 bytes. After the three earlier files, exactly 2 bytes of one.txt fit, so
  // one.txt is left holding "fi".
  faults().freeBytes = 3 + 5 + 128 + 2;  // a.txt, b.txt, SB20_0.dat, 2 bytes of one.txt

  EXPECT_EQ(Run(SampleImage()), Out(kOne));

  for (const char* key : {kA, kB, kSeem}) EXPECT_TRUE(Holds(Out(key), key)) << key;
  // The partly written file is left in place and not removed.
  EXPECT_EQ(ReadFileBytes(Out(kOne)), BytesOf("fi"));
  EXPECT_FALSE(fs::exists(Out(kTwo)));
}

TEST_F(OutputFailures, FullDiskEndsTheJobAtOnceEvenWhenKeepingGoing) {
  program.options.KeepGoing = true;
  faults().freeBytes = 3 + 5 + 128 + 2;

  EXPECT_EQ(Run(SampleImage()), Out(kOne));

  EXPECT_FALSE(fs::exists(Out(kTwo)));
  // A full disk is not turned into a keep-going warning. It ends the job even with KeepGoing set.
  EXPECT_TRUE(reporter.Only("warning ").empty());
}

// Without the seam: real folders and names in the way.
struct BlockedCase {
  const char* name;
  bool saveAll;
  // A plain file put where the job needs a folder.
  const char* blocker;
  // The file whose failure ends the job, or "" when the job completes.
  const char* error;
  // An empty title skips the box count check.
  const char* boxTitle;
  std::size_t boxes;
  std::vector<std::string> written;
};

// A file named "c" makes each of the two /c/ files fail with a FileName Error box while the job
// completes. A file at "a" or "SEEMFILES" ends the job at the first file to go there. A file at
// "FILES" turns each of the 8 raw dumps into an "Error" box and the job still completes.
const BlockedCase kBlockedCases[] = {
    {"PartitionCFolder", false, "c", "", "FileName Error", 2, {kSeem, kOne, kTwo}},
    {"PartitionAFolder", false, "a", kOne, "", 0, {kA, kB, kSeem}},
    {"SeemFolder", false, "SEEMFILES", kSeem, "", 0, {kA, kB}},
    {"DumpFolder", true, "FILES", "", "Error", 8, {kA, kB, kSeem, kOne, kTwo}},
};

class BlockedFolder : public OutputFailures, public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(BlockedFolder, FileStandingWhereAFolderMustGo) {
  const BlockedCase& c = GetParam();
  // The real file system replaces the faulty one, so faults() must not be used in this test.
  program.setFileSystem(std::make_unique<platform::FileSystem>());
  program.options.SaveAll = program.options.Verbose = c.saveAll;
  const std::string blocker = c.blocker;
  // The blocker is written after the constructor created the output folder, so it stands directly
  // where the job needs a folder.
  testing::WriteFileBytes(Out(blocker), BytesOf("in the way"));

  const std::optional<std::string> error = Run(SampleImage());

  if (*c.error != '\0') {
    EXPECT_EQ(error, Out(c.error));
    EXPECT_FALSE(Completed());
  } else {
    EXPECT_EQ(error, std::nullopt);
    EXPECT_TRUE(Completed());
  }
  if (*c.boxTitle != '\0') {
    EXPECT_EQ(Boxes(c.boxTitle).size(), c.boxes);
  }
  for (const std::string& key : c.written) EXPECT_TRUE(Holds(Out(key), key)) << key;
  // The blocking file keeps its bytes: the job neither overwrote nor removed it.
  EXPECT_EQ(ReadFileBytes(Out(blocker)), BytesOf("in the way"));
}

INSTANTIATE_TEST_SUITE_P(Folders, BlockedFolder, ::testing::ValuesIn(kBlockedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputFailures, NamesTooLongForTheFileSystem) {
  program.setFileSystem(std::make_unique<platform::FileSystem>());
  // 300 characters is longer than the 255-byte name limit of common file systems, so creating the
  // file fails on the real disk.
  const std::u16string longName(300, u'n');
  CImage c;
  // A /c/ file with the long name fails with a FileName Error box, and the job goes on to a.txt.
  c.AddFile(1, CEntryBytes(3, longName), BytesOf("long"));
  c.AddFile(2, CEntryBytes(3, u"a.txt"), Contents().at(kA));
  FdiImageBuilder a(fdiold::kSmallBlockSize);
  a.SingleFile(10, Header(u"one.txt", 3), Contents().at(kOne));
  const FileHeaderFields longHeader = testing::LongNameHeader(longName, 3, 11);
  a.SingleFile(11, longHeader, BytesOf("long"));
  a.SingleFile(12, Header(u"three.txt", 3), BytesOf("never"));
  a.blocks()[0].SetSignature(false);

  // The expected path uses whatever name RecordName gives the long /a/ header, so the test does
  // not restate that name.
  const std::string longPath = out + "/a/mobile/audio/" + testing::RecordName(longHeader);
  EXPECT_EQ(Run(c.Build(a.ImageBytes())), longPath);

  EXPECT_EQ(Boxes("FileName Error"),
            std::vector<std::string>{out + "/c/mobile/audio/" + std::string(300, 'n') +
                                     "|FileName Error|none"});
  EXPECT_TRUE(Holds(Out(kA), kA));
  EXPECT_TRUE(Holds(Out(kOne), kOne));
  // three.txt comes after the long /a/ file and is never created, because the /a/ failure ends the
  // job.
  EXPECT_FALSE(fs::exists(out + "/a/mobile/audio/three.txt"));
}

TEST_F(OutputFailures, DumpConversionEndsAtAFullDiskAndKeepsEarlierFiles) {
  testing::HsDump dump;
  dump.FileName("x.txt").FileData(BytesOf("0123456789")).FileClose();
  dump.FileName("y.txt").FileData(BytesOf("abcdefghij")).FileClose();
  dump.FileName("z.txt").FileData(BytesOf("never")).FileClose();
  // x.txt takes 10 of the 15 bytes, y.txt gets only "abcde" before the disk is full, and the job
  // ends there.
  faults().freeBytes = 15;

  // The ".hs" input is converted as a dump, and its files land under "a/" in the output folder.
  EXPECT_EQ(Run(dump.bytes(), "dump.hs"), Out("a/y.txt"));

  EXPECT_EQ(ReadFileBytes(Out("a/x.txt")), BytesOf("0123456789"));
  EXPECT_EQ(ReadFileBytes(Out("a/y.txt")), BytesOf("abcde"));
  EXPECT_FALSE(fs::exists(Out("a/z.txt")));
  EXPECT_FALSE(Completed());
}

// ---- The command line ----

struct CliRun {
  int status = 0;
  std::string out;
  std::string err;
};

// args is taken by value so the program name can be put in front. The argv pointers point into
// args, which outlives the call.
CliRun RunCli(std::vector<std::string> args) {
  args.insert(args.begin(), "veskar");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  CliRun run;
  run.status = cli::RunCli(static_cast<int>(argv.size()), argv.data(), out, err, false);
  run.out = out.str();
  run.err = err.str();
  return run;
}

TEST(CommandLineOutputFailures, ReportsThePathExitsOneAndGoesOnWithTheNextFile) {
  testing::TempDir dir;
  const std::string first = dir / "first";
  const std::string second = dir / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  testing::WriteFileBytes(first + "/phone.smg", SampleImage());
  testing::WriteFileBytes(second + "/phone.smg", SampleImage());
  // Partition /a/ of the first image cannot make its folder "a".
  testing::WriteFileBytes(first + "/a", BytesOf("in the way"));
  // Partition /c/ of the second image cannot write b.txt.
  fs::create_directories(second + "/" + kB);

  const std::string trace = dir / "trace.jsonl";
  // Both images go through one run. Each job writes next to its own image, as the checks under
  // first/ and second/ show.
  const CliRun run = RunCli({"--trace", trace, first + "/phone.smg", second + "/phone.smg"});

  // Status 1, because one of the jobs ended with an error even though the other completed.
  EXPECT_EQ(run.status, 1);
  // The first job's error names one.txt, the first file that needed the blocked folder "a".
  EXPECT_NE(run.err.find("veskar: " + first + "/" + kOne + ": "), std::string::npos) << run.err;
  // stderr gives the system's reason after the path; the trace keeps the box.
  EXPECT_NE(run.err.find("veskar: warning: FileName Error: " + second + "/" + kB + ": " +
                         std::strerror(EISDIR) + "\n"),
            std::string::npos)
      << run.err;
  const Bytes traced = ReadFileBytes(trace);
  EXPECT_NE(std::string(traced.begin(), traced.end())
                .find("{\"message\": \"" + second + "/" + kB +
                      "\", \"title\": \"FileName Error\", \"icon\": \"none\"}\n"),
            std::string::npos);
  // Only the second job completes; both keep what they wrote.
  EXPECT_EQ(run.out, "Parsing complete\n");
  // The first job keeps what it wrote before the failure: the /c/ file and the SEEM file.
  EXPECT_TRUE(Holds(first + "/" + kA, kA));
  EXPECT_TRUE(Holds(first + "/" + kSeem, kSeem));
  // In the second job every output but b.txt is written, since a /c/ file failure does not end the
  // job.
  for (const char* key : {kA, kSeem, kOne, kTwo}) {
    EXPECT_TRUE(Holds(second + "/" + key, key)) << key;
  }
}

// Exit status: 0 completed, 3 completed with warnings, 1 a job ended with
// an error, 2 usage error.
struct ExitCase {
  const char* name;
  std::vector<std::string> options;
  // Something put below the image's folder before the run, or "".
  const char* folderInTheWay;
  int status;
  // Texts that stderr must hold ("@" stands for the image's folder).
  std::vector<std::string> errors;
  bool completed;
};

// "64M" takes a suffix and "none" lifts the limit. "2K" is 2048 bytes and only holds back raw
// dumps, which gives status 3. A limit of 100 holds back the 128-byte SEEM unit file, then ends
// the job at two.bin with status 1. With --keep-going, the blocked one.txt gives a warning and
// still an error line with status 1. A value that is not a number, is negative or is too large is
// a usage error, status 2.
const ExitCase kExitCases[] = {
    {"Completed", {}, "", 0, {}, true},
    {"SizeWithSuffix", {"--max-output", "64M"}, "", 0, {}, true},
    {"NoLimit", {"--max-output", "none"}, "", 0, {}, true},
    {"PerFileReportIsAWarning",
     {},
     kB,
     3,
     // The report counts in the job's summary as a warning.
     {"veskar: warning: FileName Error: @/" + std::string(kB) + ": Is a directory\n",
      "), 1 warnings, in @"},
     true},
    {"RawDumpsHeldBack",
     {"--save-all", "--max-output", "2K"},
     "",
     3,
     {"veskar: warning: output limit of 2048 bytes: "},
     true},
    {"OutputLimit",
     {"--max-output", "100"},
     "",
     1,
     {"veskar: warning: output limit of 100 bytes: 1 raw dumps and SEEM unit files (128 bytes) "
      "held back",
      "veskar: @/" + std::string(kTwo) + ": output limit of 100 bytes reached"},
     false},
    {"StopsAtAFileThatCannotBeWritten",
     {},
     kOne,
     1,
     {"veskar: @/" + std::string(kOne) + ": Is a directory\n"},
     false},
    {"KeepGoing",
     {"--keep-going"},
     kOne,
     1,
     {"veskar: warning: @/" + std::string(kOne) + ": Is a directory\n",
      "veskar: @/" + std::string(kOne) + ": Is a directory\n"},
     false},
    {"NotASize", {"--max-output", "lots"}, "", 2, {"--max-output"}, false},
    {"NegativeSize", {"--max-output", "-5"}, "", 2, {"--max-output"}, false},
    {"TooLargeASize", {"--max-output", "99999999999G"}, "", 2, {"--max-output"}, false},
};

class ExitStatus : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitStatus, TellsCompletedWarnedAndFailedJobsApart) {
  const ExitCase& c = GetParam();
  testing::TempDir dir;
  const std::string folder = dir / "case";
  fs::create_directories(folder);
  testing::WriteFileBytes(folder + "/phone.smg", SampleImage());
  // create_directories makes a folder at the path where the job wants to write a file.
  if (*c.folderInTheWay != '\0') fs::create_directories(folder + "/" + c.folderInTheWay);
  std::vector<std::string> args = c.options;
  args.push_back(folder + "/phone.smg");

  const CliRun run = RunCli(args);

  EXPECT_EQ(run.status, c.status) << run.err;
  // Each text is copied, so replacing the first "@" with the folder leaves the table unchanged.
  for (std::string text : c.errors) {
    if (const auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, folder);
    EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
  }
  // stdout holds only the completion line, and nothing when the job did not complete.
  EXPECT_EQ(run.out, c.completed ? "Parsing complete\n" : "");
  // Whatever ended the job, the files before the failure stay.
  if (c.status != 2) {
    EXPECT_TRUE(Holds(folder + "/" + kA, kA));
  }
  // With --keep-going, the file after the one that failed is written.
  if (c.options == std::vector<std::string>{"--keep-going"}) {
    EXPECT_TRUE(Holds(folder + "/" + kTwo, kTwo));
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, ExitStatus, ::testing::ValuesIn(kExitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veskar
