/*
 * Tests MemoryFileSystem, a FileSystem held in memory that gives the same results and errno
 * messages a POSIX disk gives. It can keep contents or only sizes, hold read-only inputs, and list
 * what lies below a folder. It can also fall back to a real FileSystem when reading paths it does
 * not hold. The helpers turn text into bytes, read a whole file, and catch an IoError so its
 * message can be compared with strerror.
 */
#include "platform/memory_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/io_error.h"
#include "temp_dir.h"

namespace veskar::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Entry = MemoryFileSystem::Entry;

Bytes Of(const std::string& text) {
  return {text.begin(), text.end()};
}

Bytes ReadWhole(FileSystem& fs, const std::string& path) {
  const FileBytes bytes = fs.ReadAll(path);
  return Bytes(bytes.Bytes().begin(), bytes.Bytes().end());
}

// The system's message for an errno, as IoError carries it.
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const IoError& error) {
    return error.message();
  }
  // Returns "no error" when the call does not throw, so a missing error fails the comparison with
  // the strerror text.
  return "no error";
}

TEST(MemoryFileSystem, KeepsWhatIsWrittenAppendedAndExtended) {
  MemoryFileSystem fs;
  ASSERT_TRUE(fs.CreateFolderTree("/out/sub"));
  fs.Save("/out/sub/f", Of("hello"));
  auto append = fs.OpenAppend("/out/sub/f");
  append->Write(std::string_view(" world"));
  // "hello world" is eleven bytes, so truncating to 14 appends three zero bytes.
  append->Truncate(14);  // extending gives zeros
  append->Close();
  EXPECT_EQ(ReadWhole(fs, "/out/sub/f"), Of(std::string("hello world\0\0\0", 14)));
  // A large hole takes no memory and reads as zeros.
  auto big = fs.CreateReplace("/out/big");
  big->Truncate(int64_t{1} << 40);
  big->Seek((int64_t{1} << 40) - 1);
  // The byte is set to 0xAA first, so reading back 0 proves that Read wrote it.
  Bytes last(1, 0xAA);
  EXPECT_EQ(big->Read(last), 1u);
  EXPECT_EQ(last[0], 0);
}

TEST(MemoryFileSystem, AnOpenFileKeepsItsContentThroughDeleteMoveAndReplace) {
  MemoryFileSystem fs;
  fs.CreateFolderTree("/d");
  fs.Save("/d/a", Of("first"));
  auto open = fs.OpenRead("/d/a");
  EXPECT_TRUE(fs.MoveFile("/d/a", "/d/b"));
  EXPECT_TRUE(fs.DeleteFile("/d/b"));
  fs.Save("/d/a", Of("second"));
  Bytes got(5);
  // The handle opened before the move, the delete and the new save still reads "first", as an open
  // POSIX descriptor keeps its file.
  EXPECT_EQ(open->Read(got), 5u);
  EXPECT_EQ(got, Of("first"));
}

TEST(MemoryFileSystem, RefusesAsAPosixDiskDoes) {
  MemoryFileSystem fs;
  fs.CreateFolderTree("/d/folder");
  fs.Save("/d/file", Of("x"));
  // Each case is one past a limit: a name of kMaxName + 1 characters, and a path of "/d/" plus
  // kMaxPath characters, which is longer than kMaxPath.
  const std::string longName(MemoryFileSystem::kMaxName + 1, 'n');
  const struct {
    const char* what;
    std::string path;
    int error;
  } cases[] = {
      {"a relative path", "d/new", ENOENT},
      {"a missing parent", "/d/missing/new", ENOENT},
      {"a file as parent", "/d/file/new", ENOTDIR},
      {"a folder", "/d/folder", EISDIR},
      {"a trailing slash", "/d/new/", EISDIR},
      {"a name too long", "/d/" + longName, ENAMETOOLONG},
      {"a path too long", "/d/" + std::string(MemoryFileSystem::kMaxPath, 'p'), ENAMETOOLONG},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { fs.CreateReplace(c.path); }), std::strerror(c.error)) << c.what;
    // Each refused create must also leave no file behind.
    EXPECT_FALSE(fs.FileExists(c.path)) << c.what;
  }
  EXPECT_EQ(ErrorOf([&] { fs.OpenRead("/d/none"); }), std::strerror(ENOENT));
  EXPECT_EQ(ErrorOf([&] { fs.OpenAppend("/d/folder"); }), std::strerror(EISDIR));
  // A path is taken up to its first NUL.
  fs.Save(std::string("/d/cut\0tail", 11), Of("c"));
  EXPECT_TRUE(fs.FileExists("/d/cut"));
  // Moving never replaces, and folders do not move.
  EXPECT_FALSE(fs.MoveFile("/d/cut", "/d/file"));
  EXPECT_FALSE(fs.MoveFile("/d/folder", "/d/moved"));
  EXPECT_FALSE(fs.CreateFolder("/d/a/b"));
  EXPECT_TRUE(fs.CreateFolder("/d/a"));
}

TEST(MemoryFileSystem, ListsFilesAndFoldersBelowAFolderWithTheirSizes) {
  MemoryFileSystem fs;
  fs.CreateFolderTree("/out/b/empty");
  fs.Save("/out/b/two", Of("22"));
  fs.Save("/out/a", Of("1"));
  fs.Save("/outside", Of("x"));
  // Entries are paths relative to the listed folder, sorted, including everything deeper down,
  // with size 0 for folders. "/outside" begins with the text "/out" but is not listed.
  EXPECT_EQ(fs.List("/out"),
            (std::vector<Entry>{
                {"a", false, 1}, {"b", true, 0}, {"b/empty", true, 0}, {"b/two", false, 2}}));
  EXPECT_EQ(fs.List("/out/"), fs.List("/out"));
  EXPECT_EQ(fs.List("/out/b/empty"), std::vector<Entry>{});
  // Head returns the first n bytes of the file.
  EXPECT_EQ(fs.Head("/out/b/two", 1), Of("2"));
}

TEST(MemoryFileSystem, ConvertsPathsFromTheProgramsCodePage) {
  MemoryFileSystem fs;
  fs.setCodePage(CodePage::Windows1252);
  fs.SetJobPaths("/phone.smg", "/out");
  fs.CreateFolderTree("/out");
  fs.Save("/out/caf\xE9", Of("x"));
  // The stored name holds the Windows-1252 byte 0xE9, and List reports it in UTF-8.
  EXPECT_EQ(fs.List("/out"), (std::vector<Entry>{{"caf\xC3\xA9", false, 1}}));
}

TEST(MemoryFileSystem, SizesOnlyCountsBytesWithoutKeepingThem) {
  MemoryFileSystem fs(MemoryFileSystem::Contents::SizesOnly);
  fs.CreateFolderTree("/out");
  fs.Save("/out/f", Bytes(1000, 7));
  auto append = fs.OpenAppend("/out/f");
  EXPECT_EQ(append->Size(), 1000);
  append->Write(Bytes(24, 1));
  append->Close();
  auto padded = fs.CreateReplace("/out/padded");
  padded->Write(Of("abc"));
  padded->Truncate(4096);
  padded->Close();
  // Sizes are still counted. The 1000 bytes saved plus 24 appended make 1024, and "abc" truncated
  // up to 4096 makes 4096.
  EXPECT_EQ(fs.List("/out"), (std::vector<Entry>{{"f", false, 1024}, {"padded", false, 4096}}));
  // What was written cannot be read back, and says so.
  EXPECT_EQ(ErrorOf([&] { fs.ReadAll("/out/f"); }), std::strerror(ENODATA));
}

TEST(MemoryFileSystem, ReadOnlyFilesAreServedAndNeverWritten) {
  const Bytes input = Of("image bytes");
  MemoryFileSystem fs(MemoryFileSystem::Contents::SizesOnly);
  // Adding a read-only file also makes its folder. Its bytes are served even though SizesOnly
  // keeps no written bytes.
  fs.AddReadOnlyFile("/in/phone.smg", input);
  EXPECT_TRUE(fs.FolderExists("/in"));
  EXPECT_EQ(ReadWhole(fs, "/in/phone.smg"), input);
  EXPECT_EQ(ErrorOf([&] { fs.CreateReplace("/in/phone.smg"); }), std::strerror(EACCES));
  EXPECT_EQ(ErrorOf([&] { fs.OpenAppend("/in/phone.smg"); }), std::strerror(EACCES));
  // HoldsReadOnlyFile is true only while that path still holds the given read-only bytes, so after
  // the move it is false.
  EXPECT_TRUE(fs.HoldsReadOnlyFile("/in/phone.smg", input));
  EXPECT_TRUE(fs.MoveFile("/in/phone.smg", "/in/moved"));
  EXPECT_FALSE(fs.HoldsReadOnlyFile("/in/phone.smg", input));
}

TEST(MemoryFileSystem, ReadsThroughOnlyWhatItDoesNotHold) {
  veskar::testing::TempDir dir;
  veskar::testing::WriteFileBytes(dir / "input", Of("on disk"));
  veskar::testing::WriteFileBytes(dir / "shadowed", Of("on disk"));
  FileSystem disk;
  // Reads of paths fs does not hold go to the disk FileSystem.
  MemoryFileSystem fs(MemoryFileSystem::Contents::Kept, &disk);
  EXPECT_EQ(ReadWhole(fs, dir / "input"), Of("on disk"));
  // Only reads go through: the disk's files do not exist here, and what is
  // written here stays here.
  EXPECT_FALSE(fs.FileExists(dir / "input"));
  // Memory has no folders of its own for the temporary path, so the tree must be made here before
  // Save.
  ASSERT_TRUE(fs.CreateFolderTree(dir.path()));
  fs.Save(dir / "shadowed", Of("in memory"));
  EXPECT_EQ(ReadWhole(fs, dir / "shadowed"), Of("in memory"));
  EXPECT_EQ(veskar::testing::ReadFileBytes(dir / "shadowed"), Of("on disk"));
  // A path held by neither side fails with ENOENT.
  EXPECT_EQ(ErrorOf([&] { fs.OpenRead(dir / "missing"); }), std::strerror(ENOENT));
}

// A file of the disk known by its size is read from the disk until the job
// writes it; from then on it is the job's file.
TEST(MemoryFileSystem, DiskFilesAreKnownBySizeAndReadFromTheDisk) {
  veskar::testing::TempDir dir;
  veskar::testing::WriteFileBytes(dir / "old", Of("on disk"));
  FileSystem disk;
  MemoryFileSystem fs(MemoryFileSystem::Contents::SizesOnly, &disk);
  // AddDiskFile records only the size; the bytes are read from the disk.
  fs.AddDiskFile(dir / "old", 7);
  EXPECT_TRUE(fs.FileExists(dir / "old"));
  EXPECT_EQ(ReadWhole(fs, dir / "old"), Of("on disk"));
  auto append = fs.OpenAppend(dir / "old");
  append->Write(Of("+3b"));
  append->Close();
  // After the append the size is 7 plus 3, which is 10, and the file now belongs to the job. Under
  // SizesOnly its bytes can no longer be read, while the disk copy stays unchanged.
  EXPECT_EQ(fs.SizeOfFile(dir / "old"), 10);
  EXPECT_EQ(ErrorOf([&] { fs.ReadAll(dir / "old"); }), std::strerror(ENODATA));
  EXPECT_EQ(veskar::testing::ReadFileBytes(dir / "old"), Of("on disk"));
}

// The size of a file without opening it, on the disk (through the job's
// output folder and outside it) and in memory alike; none for a folder, a
// missing file or a link below the output folder.
TEST(MemoryFileSystem, SizeOfFileAnswersAsTheDisk) {
  veskar::testing::TempDir dir;
  const std::string out = dir / "out";
  FileSystem disk;
  MemoryFileSystem memory;
  // Both file systems run the same steps. SetJobPaths comes after the writes, and
  // ReleaseOutputFolder ends the job before the size is asked for again.
  for (FileSystem* fs : {static_cast<FileSystem*>(&disk), static_cast<FileSystem*>(&memory)}) {
    ASSERT_TRUE(fs->CreateFolderTree(out + "/sub"));
    fs->Save(out + "/f", Bytes(5, 1));
    fs->SetJobPaths(dir / "phone.smg", out);
    EXPECT_EQ(fs->SizeOfFile(out + "/f"), 5);
    EXPECT_EQ(fs->SizeOfFile(out + "/sub"), std::nullopt);
    EXPECT_EQ(fs->SizeOfFile(out + "/missing"), std::nullopt);
    fs->ReleaseOutputFolder();
    EXPECT_EQ(fs->SizeOfFile(out + "/f"), 5);
  }
  // The link case runs on the disk only, with the job paths set, because a link is refused only
  // below the output folder.
  std::filesystem::create_symlink(out + "/f", out + "/link");
  disk.SetJobPaths(dir / "phone.smg", out);
  EXPECT_EQ(disk.SizeOfFile(out + "/link"), std::nullopt);
  disk.ReleaseOutputFolder();
}

}  // namespace
}  // namespace veskar::platform
