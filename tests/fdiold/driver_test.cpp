/*
 * End-to-end tests of partition /a/ extraction. PhoneImage builds an image with files in several
 * versions, SEEM records, and a folder that is declared after the file that uses it. The tests run
 * that image through ProcessFile or ExtractPartitionA and check the extracted files, the SEEM
 * records, the verbose logs, and the sequence of status and progress calls. They also check how a
 * write that cannot happen ends the job with an IoError. ReadOnlyBelow and files or folders placed
 * in the way of outputs provoke those failures.
 */
#include "fdiold/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/process_file.h"
#include "fdi_objects.h"
#include "platform/io_error.h"
#include "recording_reporter.h"
#include "temp_dir.h"
#include "test_bytes.h"
#include "unit_place.h"

namespace veskar::fdiold {
namespace {

// Extracts partition /a/ of an image that holds nothing else.
void ExtractWholeImageAsA(app::ProgramState& program, app::RunReporter& reporter,
                          const std::string& path) {
  // The whole file is read into memory and parsed from offset 0 as partition /a/.
  ExtractPartitionA(program, reporter, path, program.fs().ReadAll(path), 0);
}

using testing::Bytes;
using testing::FdiImageBuilder;
using testing::Pattern;
using testing::Place;
using testing::ReadFileBytes;
using testing::RecordingReporter;
using testing::TempDir;
using testing::Text;
using testing::UnitRef;
using testing::View;

// Returns the calls from the first `from` through the first `to` after it, both included. If `to`
// is absent the slice runs to the end; if `from` is absent it is empty.
std::vector<std::string> Slice(const std::vector<std::string>& calls, const std::string& from,
                               const std::string& to) {
  auto begin = std::find(calls.begin(), calls.end(), from);
  auto end = std::find(begin, calls.end(), to);
  if (end != calls.end()) ++end;
  return std::vector<std::string>(begin, end);
}

// A phone's partition /a/ with two SEEM records and six objects: a mapped
// file in two versions, a single-unit file in two versions, an empty file, a
// file whose folder is declared by a later object, that folder, and an object
// holding two files in different blocks.
struct PhoneImage {
  PhoneImage() {
    record0 = b.MappedRecord(0, Pattern(256, 0x30));
    // Record 2 comes in two single-data versions, which are written separately as SB2_0 and SB2_1.
    seem2a = b.SingleData(View::Seem, 2, Pattern(128, 0x40));
    seem2b = b.SingleData(View::Seem, 2, Pattern(128, 0x41));

    photo1 = b.MappedFile(1, {.name = u"photo.jpg", .stamp = 1, .folder = 5}, Pattern(512, 1));
    // Passing photo1 lets photo2's map table remove photo1's map and blocks, as the file log
    // shows.
    photo2 = b.MappedFile(1, {.name = u"photo.jpg", .stamp = 2, .folder = 5}, photo, &photo1);
    b.SingleFile(2, {.name = u"note.txt", .stamp = 3}, Pattern(100, 3));
    b.SingleFile(2, {.name = u"note.txt", .stamp = 4}, note);
    b.Header(3, {.name = u"empty.dat", .stamp = 7});
    // late.txt must land in Phone/Docs, the folder that object 5 declares only after this file.
    b.SingleFile(4, {.name = u"late.txt", .stamp = 1, .folder = 0xFFFE}, late);
    b.FolderEntry(5, u"Docs", 0);
    b.SingleFile(6, {.name = u"a.txt", .stamp = 1}, fileA);
    // Moving to the next block puts b.txt's unit in another block than a.txt, both under object 6.
    b.NextBlock();
    b.SingleFile(6, {.name = u"b.txt", .stamp = 1}, fileB);
  }

  FdiImageBuilder b;
  const Bytes photo = Pattern(640, 2);
  const Bytes note = Pattern(200, 4);
  const Bytes late = Pattern(128, 5);
  const Bytes fileA = Pattern(50, 6);
  const Bytes fileB = Pattern(60, 7);
  FdiImageBuilder::Version record0, photo1, photo2;
  UnitRef seem2a, seem2b;
};

TEST(ExtractPartitionA, WritesNewestFilesSeemRecordsAndLogs) {
  TempDir dir;
  PhoneImage phone;
  phone.b.WriteTo(dir / "phone.bin");
  // A user file named temp.dat next to the outputs must come through the extraction unchanged.
  testing::WriteFileBytes(dir / "temp.dat", testing::BytesOf("user data"));
  app::ProgramState program;
  program.options.SaveAll = true;
  program.options.Verbose = true;
  RecordingReporter reporter;

  // No OutputDir is set, so every output lands next to the input in dir.
  app::ProcessFile(program, reporter, dir / "phone.bin");

  // Files: the newest version of each, byte for byte.
  EXPECT_EQ(ReadFileBytes(dir / "a/mobile/picture/photo.jpg"), phone.photo);
  EXPECT_EQ(ReadFileBytes(dir / "Phone/note.txt"), phone.note);
  EXPECT_EQ(ReadFileBytes(dir / "Phone/empty.dat"), Bytes{});
  EXPECT_EQ(ReadFileBytes(dir / "Phone/Docs/late.txt"), phone.late);
  // late.txt appears only in its declared folder and not at the top.
  EXPECT_FALSE(std::filesystem::exists(dir / "Phone/late.txt"));
  EXPECT_EQ(ReadFileBytes(dir / "Phone/a.txt"), phone.fileA);
  EXPECT_EQ(ReadFileBytes(dir / "Phone/b.txt"), phone.fileB);
  // SEEM records, assembled and unit by unit; the user's temp.dat untouched.
  EXPECT_EQ(ReadFileBytes(dir / "SEEMFILES/SB0.dat"), Pattern(256, 0x30));
  EXPECT_EQ(ReadFileBytes(dir / "SEEMFILES/SB2_0.dat"), Pattern(128, 0x40));
  EXPECT_EQ(ReadFileBytes(dir / "SEEMFILES/SB2_1.dat"), Pattern(128, 0x41));
  EXPECT_EQ(ReadFileBytes(dir / "temp.dat"), testing::BytesOf("user data"));
  // Raw dumps come with "Save all data".
  EXPECT_TRUE(std::filesystem::is_directory(dir / "FILES/1"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "SEEMS/2"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "EXTRAS"));

  const auto& p1 = phone.photo1;
  const auto& p2 = phone.photo2;
  const auto& r0 = phone.record0;
  // Record 0 logs building its map list and then its data list before writing its block. Record 2,
  // made of single units, logs only its heading.
  EXPECT_EQ(Text(ReadFileBytes(dir / "seemlog.txt")),
            "\r\nWriting seem block0\r\n"
            "\r\nCreating map list for " +
                Place(r0.table) +
                "\r\n"
                "Adding map " +
                Place(r0.map) +
                "\r\n"
                "\r\nCreating data list for " +
                Place(r0.map) +
                "\r\n"
                "Adding block " +
                Place(r0.blocks[0]) +
                "\r\n"
                "Writing block " +
                Place(r0.blocks[0]) +
                "\r\n"
                "\r\nWriting seem block2\r\n");
  // Each object starts with an "id File name a - b" line. photo's second table removes the first
  // version's map and both blocks before adding three blocks, and only those three are written.
  // The older note.txt adds no lines, and empty.dat's heading has no leading blank line.
  EXPECT_EQ(Text(ReadFileBytes(dir / "filelog.txt")),
            "1 File photo.jpg 0 - 10 \r\n"
            "\r\nWriting file photo.jpg\r\n"
            "\r\nCreating map list for " +
                Place(p1.table) +
                "\r\n"
                "Adding map " +
                Place(p1.map) +
                "\r\n"
                "\r\nCreating data list for " +
                Place(p1.map) +
                "\r\n"
                "Adding block " +
                Place(p1.blocks[0]) +
                "\r\n"
                "Adding block " +
                Place(p1.blocks[1]) +
                "\r\n"
                "\r\nCreating map list for " +
                Place(p2.table) +
                "\r\n"
                "Removing map " +
                Place(p1.map) +
                "\r\n"
                "Adding map " +
                Place(p2.map) +
                "\r\n"
                "\r\nCreating data list for " +
                Place(p2.map) +
                "\r\n"
                "Removing block " +
                Place(p1.blocks[0]) +
                "\r\n"
                "Removing block " +
                Place(p1.blocks[1]) +
                "\r\n"
                "Adding block " +
                Place(p2.blocks[0]) +
                "\r\n"
                "Adding block " +
                Place(p2.blocks[1]) +
                "\r\n"
                "Adding block " +
                Place(p2.blocks[2]) +
                "\r\n"
                "Writing block " +
                Place(p2.blocks[0]) +
                "\r\n"
                "Writing block " +
                Place(p2.blocks[1]) +
                "\r\n"
                "Writing block " +
                Place(p2.blocks[2]) +
                "\r\n"
                "2 File note.txt 0 - 3 \r\n"
                "\r\nWriting file note.txt\r\n"
                "3 File empty.dat 0 - 0 \r\n"
                "Writing file empty.dat\r\n"
                "4 File late.txt 0 - 1 \r\n"
                "\r\nWriting file late.txt\r\n"
                "6 File a.txt 0 - 1 \r\n"
                "\r\nWriting file a.txt\r\n"
                "6 File b.txt 2 - 3 \r\n"
                "\r\nWriting file b.txt\r\n");

  // Statuses before "Creating image" come from ProcessFile and are left out.
  const auto statuses = reporter.Only("status ");
  const std::vector<std::string> partitionA(
      std::find(statuses.begin(), statuses.end(), "Creating image"), statuses.end());
  EXPECT_EQ(partitionA, (std::vector<std::string>{
                            "Creating image", "Retrieving extra data blocks",
                            "Extracting SEEM data", "Extracting seems", "Parsing partition /a/",
                            "Extracting files", "Extracting photo.jpg", "Extracting note.txt",
                            "Extracting empty.dat", "Extracting late.txt", "Extracting Docs",
                            "Extracting a.txt", "Extracting b.txt", "Done"}));
  EXPECT_EQ(Slice(reporter.calls, "status Extracting seems", "progress 100"),
            (std::vector<std::string>{"status Extracting seems", "progress 0", "progress 100"}));
  const std::vector<std::string> files =
      Slice(reporter.calls, "status Extracting files", "status Done");
  // Six objects, Docs included, give progress of 1/6 steps rounded: 17, 33, 50, 67, 83, 100.
  // Object 6 reports once after both a.txt and b.txt.
  EXPECT_EQ(files, (std::vector<std::string>{
                       "status Extracting files", "status Extracting photo.jpg", "progress 17",
                       "status Extracting note.txt", "progress 33", "status Extracting empty.dat",
                       "progress 50", "status Extracting late.txt", "progress 67",
                       "status Extracting Docs", "progress 83", "status Extracting a.txt",
                       "status Extracting b.txt", "progress 100", "status Done"}));
  const auto at =
      std::find(reporter.calls.begin(), reporter.calls.end(), "status Extracting seems");
  // This guarantees that at - 1 is a valid element to read.
  ASSERT_NE(at, reporter.calls.begin());
  EXPECT_EQ(*(at - 1), "progress 0");
  // The completion box is the very last call.
  EXPECT_EQ(reporter.calls.back(), "box Parsing complete||information");
}

TEST(ExtractPartitionA, WithoutVerboseNoLogIsTouched) {
  TempDir dir;
  PhoneImage phone;
  phone.b.WriteTo(dir / "phone.bin");
  testing::WriteFileBytes(dir / "seemlog.txt", testing::BytesOf("old"));
  app::ProgramState program;
  RecordingReporter reporter;

  // With neither Verbose nor SaveAll, the old seemlog.txt stays, filelog.txt and raw dumps never
  // appear, yet files are still extracted.
  ExtractWholeImageAsA(program, reporter, dir / "phone.bin");

  EXPECT_EQ(ReadFileBytes(dir / "seemlog.txt"), testing::BytesOf("old"));
  EXPECT_FALSE(std::filesystem::exists(dir / "filelog.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "FILES"));
  EXPECT_EQ(ReadFileBytes(dir / "Phone/Docs/late.txt"), phone.late);
  EXPECT_EQ(reporter.Only("status ").back(), "Done");
}

TEST(ExtractPartitionA, ImageWithoutBlocksLeavesEmptyLogs) {
  TempDir dir;
  // 100 bytes is too short to hold a block, so there is nothing to extract.
  testing::WriteFileBytes(dir / "short.bin", Bytes(100, 0x11));
  app::ProgramState program;
  program.options.SaveAll = true;
  program.options.Verbose = true;
  program.options.OutputDir = dir / "out";
  // The output folder is made beforehand; the logs are created inside it.
  std::filesystem::create_directories(dir / "out");
  RecordingReporter reporter;

  ExtractWholeImageAsA(program, reporter, dir / "short.bin");

  EXPECT_EQ(ReadFileBytes(dir / "out/seemlog.txt"), Bytes{});
  EXPECT_EQ(ReadFileBytes(dir / "out/filelog.txt"), Bytes{});
  EXPECT_EQ(reporter.Only("status ").back(), "Done");
  EXPECT_FALSE(std::filesystem::exists(dir / "out/SEEMFILES"));
}

// Refuses to create anything below one folder, as a read-only folder would.
class ReadOnlyBelow : public platform::FileSystem {
 public:
  explicit ReadOnlyBelow(std::string root) : root_(std::move(root)) {}

  std::unique_ptr<platform::ByteFile> CreateReplace(const std::string& path) override {
    if (Below(path)) throw platform::IoError(path, "Permission denied");
    return FileSystem::CreateReplace(path);
  }
  bool CreateFolder(const std::string& path) override {
    // Below the root, creating a folder reports success only when it already exists and makes
    // nothing new.
    return Below(path) ? FolderExists(path) : FileSystem::CreateFolder(path);
  }
  bool CreateFolderTree(const std::string& path) override {
    return Below(path) ? FolderExists(path) : FileSystem::CreateFolderTree(path);
  }

 private:
  // Matches paths starting with root plus "/", so the root itself and siblings such as "out2" are
  // not below it.
  bool Below(const std::string& path) const { return path.rfind(root_ + "/", 0) == 0; }
  std::string root_;
};

TEST(ExtractPartitionA, OutputThatCannotBeWrittenEndsTheJob) {
  struct Case {
    const char* what;
    bool verbose;
    const char* folderInTheWay;  // a folder where a file must go
    const char* fileInTheWay;    // a file where a folder must go
    const char* lastStatus;
    std::vector<const char*> written;  // files that stay
  };
  // Each case puts one obstacle in the way of an output. The job must throw at that point, with
  // lastStatus as the final status and the listed outputs already written.
  const std::vector<Case> cases = {
      {"seem log", true, "seemlog.txt", nullptr, "Extracting SEEM data", {}},
      {"file log", true, "filelog.txt", nullptr, "Parsing partition /a/", {"SEEMFILES/SB0.dat"}},
      {"SEEM file", false, nullptr, "SEEMFILES", "Extracting seems", {}},
      {"file",
       false,
       nullptr,
       "Phone",
       "Extracting note.txt",
       {"SEEMFILES/SB2_1.dat", "a/mobile/picture/photo.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    PhoneImage phone;
    phone.b.WriteTo(dir / "phone.bin");
    if (c.folderInTheWay != nullptr) std::filesystem::create_directories(dir / c.folderInTheWay);
    if (c.fileInTheWay != nullptr) testing::WriteFileBytes(dir / c.fileInTheWay, {});
    app::ProgramState program;
    // SaveAll follows verbose, so the log cases also make raw dumps.
    program.options.SaveAll = c.verbose;
    program.options.Verbose = c.verbose;
    RecordingReporter reporter;

    EXPECT_THROW(app::ProcessFile(program, reporter, dir / "phone.bin"), platform::IoError);
    EXPECT_EQ(reporter.Only("status ").back(), c.lastStatus);
    // A failed job never shows the completion box.
    EXPECT_TRUE(reporter.Only("box Parsing complete").empty());
    for (const char* path : c.written) EXPECT_TRUE(std::filesystem::exists(dir / path)) << path;
  }

  // An output folder that refuses every file: the first SEEM record ends the job.
  TempDir dir;
  PhoneImage phone;
  phone.b.WriteTo(dir / "phone.bin");
  // The program takes ownership of the refusing file system.
  app::ProgramState program(std::make_unique<ReadOnlyBelow>(dir / "out"));
  program.options.OutputDir = dir / "out";
  std::filesystem::create_directories(dir / "out");
  RecordingReporter reporter;
  try {
    ExtractWholeImageAsA(program, reporter, dir / "phone.bin");
    ADD_FAILURE() << "no error";
  } catch (const platform::IoError& e) {
    // The error carries the path of SB0.dat, the first file written, which shows that the first
    // refusal ends the job.
    EXPECT_EQ(e.path(), dir / "out/SEEMFILES/SB0.dat");
  }
}

}  // namespace
}  // namespace veskar::fdiold
