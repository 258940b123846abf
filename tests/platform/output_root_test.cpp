/*
 * Tests OutputRoot, which creates, opens, moves, removes and inspects paths relative to one output
 * folder. It never follows a symbolic link and never leaves that folder. Each test runs once for
 * each Lookup and checks that nothing in the sibling "outside" folder changed. Failures come back
 * as -1 or false, with errno set as the system call on the whole path would set it.
 */
#include "platform/output_root.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <map>
#include <string>

#include "temp_dir.h"

namespace veskar::platform {
namespace {

using testing::BytesOf;
using testing::ReadFileBytes;
using testing::TreeOf;
using testing::WriteFileBytes;
namespace fs = std::filesystem;

// An output folder "out" beside "outside/", which holds a victim file and an
// empty folder for links to point at.
class OutputRootTest : public ::testing::TestWithParam<OutputRoot::Lookup> {
 protected:
  OutputRootTest() {
    fs::create_directories(out);
    fs::create_directories(outside + "/folder");
    WriteFileBytes(outside + "/victim", BytesOf("victim"));
  }

  void ExpectOutsideUntouched() const {
    EXPECT_EQ(TreeOf(outside), (std::map<std::string, testing::Bytes>{
                                   {"folder/", {}}, {"victim", BytesOf("victim")}}));
  }

  // Writes `text` to a descriptor and closes it; false when there is none.
  static bool WriteAndClose(int fd, const std::string& text) {
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close runs before written is tested, so the descriptor is closed even when the write was
    // short.
    return ::close(fd) == 0 && written;
  }

  veskar::testing::TempDir dir;
  std::string out = dir / "out";
  std::string outside = dir / "outside";
  // The Lookup under test comes from the suite parameter.
  OutputRoot root{out, GetParam()};
};

TEST_P(OutputRootTest, ALinkWhereAFileGoesIsReplacedByTheFile) {
  // A link to a file, a dangling link and a plain file must each be replaced by a new regular file
  // holding "new". The victim keeps its content.
  fs::create_symlink(outside + "/victim", out + "/file");
  fs::create_symlink(outside + "/missing", out + "/dangling");
  WriteFileBytes(out + "/old", BytesOf("old content"));

  for (const char* name : {"file", "dangling", "old"}) {
    EXPECT_TRUE(WriteAndClose(root.CreateFile(name), "new")) << name;
    EXPECT_FALSE(fs::is_symlink(out + "/" + name)) << name;
    EXPECT_EQ(ReadFileBytes(out + "/" + name), BytesOf("new")) << name;
  }
  // Opening an existing file never follows a link either.
  fs::create_symlink(outside + "/victim", out + "/append");
  // errno is cleared first, so the check proves that OpenFile itself set ELOOP.
  errno = 0;
  EXPECT_EQ(root.OpenFile("append"), -1);
  EXPECT_EQ(errno, ELOOP);
  ExpectOutsideUntouched();
}

TEST_P(OutputRootTest, ALinkWhereAFolderGoesIsNeverFollowed) {
  fs::create_symlink(outside + "/folder", out + "/link");
  fs::create_directories(out + "/real");
  fs::create_symlink(outside + "/folder", out + "/real/deeper");

  // Each path has a link where a folder should be. It is reached directly, one level down, or
  // through doubled separators and ".".
  for (const std::string path : {"link/x", "real/deeper/x", "real//deeper/./sub/x"}) {
    SCOPED_TRACE(path);
    errno = 0;
    EXPECT_EQ(root.CreateFile(path), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(root.MakeFolderTree(path));
    EXPECT_FALSE(root.MakeFolder(path));
    // The part of each path up to its last '/' runs through the link, so it is not reported as a
    // folder.
    EXPECT_FALSE(root.IsFolder(path.substr(0, path.rfind('/'))));
    struct stat st {};
    EXPECT_FALSE(root.Status(path, st));
    EXPECT_FALSE(root.Remove(path));
  }
  // The link is named by how deep it lies, and the path cut there.
  EXPECT_EQ(root.LinkDepth("link/x"), 1u);
  // Empty and "." components are not counted, so "deeper" is component 2. ComponentsLength gives
  // 12, the length of "real//deeper".
  EXPECT_EQ(root.LinkDepth("real//deeper/./sub/x"), 2u);
  EXPECT_EQ(OutputRoot::ComponentsLength("real//deeper/./sub/x", 2), 12u);
  EXPECT_EQ(root.LinkDepth("real/x"), 0u);
  // The link itself is an entry of the folder: seen, not followed.
  struct stat st {};
  ASSERT_TRUE(root.Status("link", st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ExpectOutsideUntouched();
}

TEST_P(OutputRootTest, MovesReplaceALinkAtTheTargetButNeverMoveOne) {
  WriteFileBytes(out + "/from", BytesOf("moved"));
  fs::create_symlink(outside + "/victim", out + "/to");
  fs::create_symlink(outside + "/victim", out + "/link");
  fs::create_directories(out + "/sub");

  // The link at "to" is replaced by the file and the victim is left alone. Moving a link, moving a
  // folder, or moving onto an existing regular file fails.
  EXPECT_TRUE(root.Move("from", "to"));
  EXPECT_FALSE(fs::is_symlink(out + "/to"));
  EXPECT_EQ(ReadFileBytes(out + "/to"), BytesOf("moved"));
  EXPECT_FALSE(root.Move("link", "sub/link"));
  EXPECT_FALSE(root.Move("sub", "other"));
  WriteFileBytes(out + "/kept", BytesOf("kept"));
  EXPECT_FALSE(root.Move("to", "kept"));
  EXPECT_EQ(ReadFileBytes(out + "/kept"), BytesOf("kept"));
  ExpectOutsideUntouched();
}

// On a plain tree each call fails as the system call on the whole path does.
TEST_P(OutputRootTest, FailuresOnAPlainTreeAreThoseOfTheWholePath) {
  WriteFileBytes(out + "/file", BytesOf("f"));
  fs::create_directories(out + "/folder");
  // out + "/" + tooLong comes to PATH_MAX + 1 characters.
  const std::string tooLong(PATH_MAX - out.size(), 'n');
  for (const std::string& path :
       {std::string("file/x"), std::string("missing/x"), std::string("folder"),
        std::string("folder/"), std::string("new/"), std::string("file/"), tooLong}) {
    SCOPED_TRACE(path.size() > 40 ? "long" : path);
    const std::string whole = out + "/" + path;
    // The expected errno comes from a plain open with the same flags on the whole path, which must
    // fail as well.
    const int expected = ::open(whole.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const int wholeError = errno;
    ASSERT_EQ(expected, -1);
    errno = 0;
    EXPECT_EQ(root.CreateFile(path), -1);
    EXPECT_EQ(errno, wholeError);
  }
  errno = 0;
  EXPECT_EQ(root.OpenFile("missing"), -1);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  // Climbing out of the folder with ".." fails with EXDEV under both lookups.
  EXPECT_EQ(root.CreateFile("folder/../../outside/victim"), -1);
  EXPECT_EQ(errno, EXDEV);
  EXPECT_TRUE(root.MakeFolderTree("x//y/z/"));
  EXPECT_TRUE(fs::is_directory(out + "/x/y/z"));
  EXPECT_FALSE(root.MakeFolderTree("file/sub"));
  ExpectOutsideUntouched();
}

INSTANTIATE_TEST_SUITE_P(Lookups, OutputRootTest,
                         ::testing::Values(OutputRoot::Lookup::Kernel, OutputRoot::Lookup::Walk),
                         [](const auto& info) {
                           // The test names end in Openat2 for Kernel and Walk for Walk.
                           return info.param == OutputRoot::Lookup::Kernel ? "Openat2" : "Walk";
                         });

}  // namespace
}  // namespace veskar::platform
