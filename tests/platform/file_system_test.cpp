/*
 * Tests the disk FileSystem inside a fresh temporary folder. It covers moving without replacing,
 * building folder trees, telling files from folders, saving, reading whole files, byte-level file
 * handles, and code-page names below a job's output folder. Failures show up in one of three ways:
 * a false return, a thrown IoError carrying the path, the system's message and errno, or an
 * optional IoError returned by TrySave.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/io_error.h"
#include "temp_dir.h"

namespace veskar::platform {
namespace {

using testing::BytesOf;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

class FileSystemTest : public ::testing::Test {
 protected:
  veskar::testing::TempDir dir;
  FileSystem fs;
};

// When the target exists, MoveFile returns false and leaves both files as they were. A missing
// source also fails and creates nothing at the target.
TEST_F(FileSystemTest, MoveFileNeverReplacesItsTarget) {
  WriteFileBytes(dir / "from", BytesOf("from"));
  WriteFileBytes(dir / "to", BytesOf("to"));
  EXPECT_FALSE(fs.MoveFile(dir / "from", dir / "to"));
  EXPECT_EQ(ReadFileBytes(dir / "from"), BytesOf("from"));
  EXPECT_EQ(ReadFileBytes(dir / "to"), BytesOf("to"));

  EXPECT_TRUE(fs.MoveFile(dir / "from", dir / "new"));
  EXPECT_FALSE(fs.FileExists(dir / "from"));
  EXPECT_EQ(ReadFileBytes(dir / "new"), BytesOf("from"));

  EXPECT_FALSE(fs.MoveFile(dir / "missing", dir / "other"));
  EXPECT_FALSE(fs.FileExists(dir / "other"));
  // A folder in the target's place counts as existing.
  ASSERT_TRUE(fs.CreateFolder(dir / "folder"));
  EXPECT_FALSE(fs.MoveFile(dir / "new", dir / "folder"));
  EXPECT_TRUE(fs.FileExists(dir / "new"));
  // Nor does a folder move, with or without a trailing separator.
  EXPECT_FALSE(fs.MoveFile(dir / "folder", dir / "moved"));
  EXPECT_FALSE(fs.MoveFile(dir / "folder/", dir / "moved/"));
  EXPECT_TRUE(fs.FolderExists(dir / "folder"));
  EXPECT_FALSE(fs.FolderExists(dir / "moved"));
}

TEST_F(FileSystemTest, CreateFolderTreeMakesEveryMissingParent) {
  EXPECT_TRUE(fs.CreateFolderTree(dir / "a/b/c"));
  EXPECT_TRUE(fs.FolderExists(dir / "a/b/c"));
  // A second call on a tree that already exists still succeeds, so the call means "make sure it
  // exists".
  EXPECT_TRUE(fs.CreateFolderTree(dir / "a/b/c"));
  // Doubled separators, as table entry 37 gives them, are one.
  EXPECT_TRUE(fs.CreateFolderTree(dir / "x//y/"));
  EXPECT_TRUE(fs.FolderExists(dir / "x/y"));

  WriteFileBytes(dir / "file", BytesOf("f"));
  // A file anywhere on the path fails the call, whether it sits as a parent or as the last name.
  // An empty path fails too.
  EXPECT_FALSE(fs.CreateFolderTree(dir / "file/sub"));
  EXPECT_FALSE(fs.CreateFolderTree(dir / "file"));
  EXPECT_FALSE(fs.CreateFolderTree(""));

  // Many missing levels at once, and a path longer than the system takes.
  std::string deep = dir / "d";
  // Three hundred levels of one-character names, all missing, must be made by a single call.
  for (int level = 0; level < 300; ++level) deep.append("/").append(std::to_string(level % 10));
  EXPECT_TRUE(fs.CreateFolderTree(deep));
  EXPECT_TRUE(fs.FolderExists(deep));
  std::string tooLong = dir / "l";
  while (tooLong.size() < 5000) tooLong += "/abcdefgh";
  // A path of over 5000 characters fails, yet the leading folders that fit stay made. So a false
  // return does not mean nothing was created.
  EXPECT_FALSE(fs.CreateFolderTree(tooLong));
  EXPECT_TRUE(fs.FolderExists(dir / "l/abcdefgh/abcdefgh"));  // the folders that fit are made
  // A single 300-character name fails the call, while "n" before it is still made.
  EXPECT_FALSE(fs.CreateFolderTree(dir / "n/" + std::string(300, 'n') + "/x"));
  EXPECT_TRUE(fs.FolderExists(dir / "n"));
}

TEST_F(FileSystemTest, CreateFolderNeedsItsParent) {
  // CreateFolder makes only one level. It fails when the parent is missing and succeeds on a
  // folder that already exists.
  EXPECT_FALSE(fs.CreateFolder(dir / "p/q"));
  EXPECT_TRUE(fs.CreateFolder(dir / "p"));
  EXPECT_TRUE(fs.CreateFolder(dir / "p"));
}

TEST_F(FileSystemTest, ExistsTellsFilesFromFolders) {
  WriteFileBytes(dir / "file", BytesOf("f"));
  EXPECT_TRUE(fs.FileExists(dir / "file"));
  EXPECT_FALSE(fs.FolderExists(dir / "file"));
  EXPECT_FALSE(fs.FileExists(dir.path()));
  EXPECT_TRUE(fs.FolderExists(dir.path()));
  EXPECT_FALSE(fs.FileExists(dir / "none"));
  EXPECT_FALSE(fs.FolderExists(dir / "none"));
}

TEST_F(FileSystemTest, SaveReplacesAndTrySaveReturnsTheError) {
  fs.Save(dir / "f", BytesOf("longer text"));
  EXPECT_EQ(fs.TrySave(dir / "f", BytesOf("short")), std::nullopt);
  // "short" replacing "longer text" must leave exactly five bytes, so saving truncates rather than
  // overwriting in place. An empty vector makes an empty file.
  EXPECT_EQ(ReadFileBytes(dir / "f"), BytesOf("short"));
  EXPECT_EQ(fs.TrySave(dir / "empty", {}), std::nullopt);
  EXPECT_EQ(ReadFileBytes(dir / "empty"), testing::Bytes{});

  // The error names the file and carries the system's reason.
  const std::optional<IoError> missingFolder = fs.TrySave(dir / "none/f", BytesOf("x"));
  ASSERT_TRUE(missingFolder.has_value());
  EXPECT_EQ(missingFolder->path(), dir / "none/f");
  EXPECT_EQ(missingFolder->message(), std::strerror(ENOENT));
  EXPECT_EQ(missingFolder->errorNumber(), ENOENT);
  // A path ending in a separator names the folder itself, which cannot be saved as a file.
  EXPECT_TRUE(fs.TrySave(dir.path() + "/", BytesOf("x")).has_value());
  EXPECT_THROW(fs.Save(dir / "none/f", BytesOf("x")), IoError);
}

TEST_F(FileSystemTest, OpenReadRaisesTheFileErrorWithThePath) {
  const std::string missing = dir / "missing.smg";
  try {
    fs.OpenRead(missing);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.path(), missing);
    EXPECT_FALSE(e.message().empty());
    // what() joins the path and the message with ": ".
    EXPECT_EQ(std::string(e.what()), missing + ": " + e.message());
  }
  EXPECT_THROW(fs.OpenRead(dir.path()), IoError);
}

TEST_F(FileSystemTest, ReadAllGivesTheWholeFile) {
  // Empty, held by new[], held by a huge-page mapping, and read in more than one piece.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{300000}, std::size_t{5} << 20, (std::size_t{17} << 20) + 3}) {
    SCOPED_TRACE(size);
    testing::Bytes content(size);
    // The pattern changes with each byte and with each 4096-byte block, so a piece read into the
    // wrong place would show.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    WriteFileBytes(dir / "file", content);
    const FileBytes bytes = fs.ReadAll(dir / "file");
    EXPECT_EQ(bytes.empty(), size == 0);
    EXPECT_TRUE(testing::Bytes(bytes.Bytes().begin(), bytes.Bytes().end()) == content);
  }
  EXPECT_THROW(fs.ReadAll(dir / "missing"), IoError);
  // The bytes outlive the file they were read from and move with their owner.
  WriteFileBytes(dir / "large", testing::Bytes(std::size_t{3} << 20, 0x5A));
  FileBytes moved = fs.ReadAll(dir / "large");
  // The file is gone before the move, yet the new owner still holds all 3 MiB, and the moved-from
  // FileBytes is empty.
  std::filesystem::remove(dir / "large");
  FileBytes owner = std::move(moved);
  EXPECT_TRUE(moved.empty());
  ASSERT_EQ(owner.size(), std::size_t{3} << 20);
  EXPECT_EQ(owner[owner.size() - 1], 0x5A);
}

TEST_F(FileSystemTest, ByteFileReadsWritesAndSeeks) {
  {
    auto file = fs.CreateReplace(dir / "f");
    file->Write(std::string_view("abcdef"));
    EXPECT_EQ(file->Size(), 6);
    file->Close();
    // Closing a second time is allowed.
    file->Close();
  }
  auto append = fs.OpenAppend(dir / "f");
  // OpenAppend writes at the end, so the file becomes "abcdefgh", eight bytes.
  append->Write(std::string_view("gh"));
  append->Close();

  auto file = fs.OpenRead(dir / "f");
  std::vector<std::uint8_t> buffer(5);
  EXPECT_EQ(file->Read(buffer), 5u);
  EXPECT_EQ(file->Position(), 5);
  // Seeking to 6 leaves "gh". The read returns 2, and the next read returns 0 at the end of the
  // file.
  file->Seek(6);
  EXPECT_EQ(file->Read(buffer), 2u);
  EXPECT_EQ(buffer[0], 'g');
  EXPECT_EQ(file->Read(buffer), 0u);
  // A file opened for reading throws on Write. OpenAppend does not create a missing file.
  EXPECT_THROW(file->Write(std::string_view("x")), IoError);
  EXPECT_THROW(fs.OpenAppend(dir / "missing"), IoError);
}

// Names below a job's output folder are held in the code page; the job's
// own paths (input, output folder) are the user's and stay as given.
TEST_F(FileSystemTest, NamesBelowTheOutputFolderAreConvertedFromTheCodePage) {
  // The output folder's name is Cyrillic in UTF-8 and has no Windows-1252 form. That shows whether
  // the job's own paths are kept as given rather than converted.
  FileSystem cp1252(CodePage::Windows1252);
  const std::string out = dir / "\u0414\u0435\u043b\u043e";  // "Дело", not in the code page
  const std::string input = out + "/caf\u00e9.smg";
  ASSERT_TRUE(std::filesystem::create_directory(out));
  WriteFileBytes(input, BytesOf("image"));
  cp1252.SetJobPaths(input, out);

  EXPECT_EQ(cp1252.ReadAll(input).Bytes().size(), 5u);
  // "caf\xE9" below the output folder is a Windows-1252 name, and it lands on disk as UTF-8
  // "café". The byte 0x80 lands as the euro sign.
  cp1252.Save(out + "/caf\xE9", BytesOf("x"));
  EXPECT_TRUE(std::filesystem::exists(out + "/caf\u00e9"));
  EXPECT_TRUE(cp1252.FileExists(out + "/caf\xE9"));
  EXPECT_TRUE(cp1252.MoveFile(out + "/caf\xE9", out + "/\x80"));
  EXPECT_TRUE(std::filesystem::exists(out + "/\u20ac"));
  EXPECT_EQ(cp1252.Native(out + "/\x80"), out + "/\u20ac");
  EXPECT_EQ(cp1252.Native(input), input);

  // Texts show the job's paths as given and the rest from the code page.
  EXPECT_EQ(cp1252.ToUtf8(out + "/caf\xE9"), out + "/caf\u00e9");
  EXPECT_EQ(cp1252.ToUtf8(input + ": No such file"), input + ": No such file");
  EXPECT_EQ(cp1252.ToUtf8("Extracting caf\xE9"), "Extracting caf\u00e9");
  // out + "x" shares only the text of the output folder's path, not the folder. So the whole
  // string, including the job path, is converted from the code page.
  EXPECT_EQ(cp1252.ToUtf8(out + "x/\xE9"), CodePageToUtf8(out + "x/\xE9", CodePage::Windows1252));
}

}  // namespace
}  // namespace veskar::platform
