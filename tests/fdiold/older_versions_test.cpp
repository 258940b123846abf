#include "fdiold/older_versions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/process_file.h"
#include "fdi_job.h"
#include "fdi_objects.h"
#include "platform/io_error.h"

namespace veskar::fdiold {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

std::string Read(platform::FileSystem& fs, const std::string& path) {
  const platform::FileBytes file = fs.ReadAll(path);
  return std::string(file.Bytes().begin(), file.Bytes().end());
}

// As the file writer meets the versions of one file: the first written, a
// newer one replaces it, older ones lose.
TEST(OlderVersions, NumberedByStampBesideTheFileLeft) {
  testing::FdiJob job;
  platform::FileSystem& fs = job.ctx.fs();
  OlderVersions versions;
  const std::string path = job.dir / "x.txt";
  const auto write = [&](const std::string& text, std::int32_t stamp) {
    versions.Replacing(fs, 0, path, ~std::uint64_t{0});
    fs.Save(path, Text(text));
    versions.Written(0, path, Text(text), text.size(), {1, stamp}, {});
  };
  const auto lose = [&](const std::string& text, std::int32_t stamp) {
    versions.Lost(0, {Text(text), text.size(), {1, stamp}, {}}, ~std::uint64_t{0});
  };
  write("second", 2);
  write("third", 3);
  lose("first", 1);
  lose("second", 2);
  versions.WriteAll(job.program);
  EXPECT_EQ(Read(fs, path), "third");
  EXPECT_EQ(Read(fs, path + ".~1~"), "first");
  EXPECT_EQ(Read(fs, path + ".~2~"), "second");
  EXPECT_FALSE(fs.FileExists(path + ".~3~"));
}

TEST(OlderVersions, HeldBytesBeyondTheRoomLeftEndTheJob) {
  testing::FdiJob job;
  OlderVersions versions;
  const std::string path = job.dir / "x.txt";
  job.ctx.fs().Save(path, Text("kept"));
  versions.Written(0, path, Text("kept"), 4, {1, 5}, {});
  EXPECT_THROW(versions.Lost(0, {Text("too long"), 8, {1, 1}, {}}, 4), platform::OutputLimitError);
}

// One object of a partition /a/ fixture: a version of "x.txt" in `folder`,
// or, when `entry` is given, a folder entry of that name in "Phone".
struct Object {
  std::string text;
  std::int32_t stamp = 0;
  std::uint16_t folder = 0;
  std::u16string entry;
};

Object X(std::string text, std::int32_t stamp, std::uint16_t folder) {
  return {std::move(text), stamp, folder, {}};
}
Object Entry(std::u16string name) {
  return {{}, 0, 0, std::move(name)};
}

// The first and second folders a partition declares.
constexpr std::uint16_t kFirst = 0xFFFE;
constexpr std::uint16_t kSecond = 0xFFFD;

// The files a job leaves for the objects 1, 2, ... given, by relative path.
std::map<std::string, std::string> Extract(const std::vector<Object>& objects, bool versions) {
  testing::FdiImageBuilder b;
  std::uint16_t object = 1;
  for (const Object& o : objects) {
    if (!o.entry.empty()) {
      b.FolderEntry(object++, o.entry, 0);
    } else {
      b.SingleFile(object++, {.name = u"x.txt", .stamp = o.stamp, .folder = o.folder},
                   Text(o.text));
    }
  }
  testing::TempDir dir;
  b.WriteTo(dir / "phone.bin");
  app::ProgramState program;
  program.options.OutputDir = dir / "out";
  program.options.Versions = versions;
  testing::RecordingReporter reporter;
  app::ProcessFile(program, reporter, dir / "phone.bin");
  std::map<std::string, std::string> files;
  for (const auto& [path, bytes] : testing::TreeOf(dir / "out")) {
    if (!path.ends_with('/')) files.emplace(path, std::string(bytes.begin(), bytes.end()));
  }
  return files;
}

std::map<std::string, std::string> WithoutVersions(std::map<std::string, std::string> files) {
  std::erase_if(files, [](const auto& file) { return file.first.ends_with('~'); });
  return files;
}

// Versions of one name and folder stand beside the file left for them,
// wherever its folder's declaration and the pending moves take it; without
// the option the job writes the same files less the versions.
TEST(OlderVersions, StandBesideTheFileOfTheirNameAndFolder) {
  const struct {
    const char* what;
    std::vector<Object> objects;
    std::map<std::string, std::string> left;
  } cases[] = {
      {"stamps 2, 3, 1, 2 in a table folder",
       {X("second", 2, 5), X("third", 3, 5), X("first", 1, 5), X("second", 2, 5)},
       {{"a/mobile/picture/x.txt", "third"},
        {"a/mobile/picture/x.txt.~1~", "first"},
        {"a/mobile/picture/x.txt.~2~", "second"}}},
      {"a content met again with a lower stamp is written from the bytes held for it",
       {X("third", 3, 5), X("same", 2, 5), X("same", 1, 5)},
       {{"a/mobile/picture/x.txt", "third"}, {"a/mobile/picture/x.txt.~1~", "same"}}},
      {"met in Phone while the folder is undeclared, moved with the file",
       {X("second", 2, kFirst), X("third", 3, kFirst), X("first", 1, kFirst),
        X("second", 2, kFirst), Entry(u"Docs")},
       {{"Phone/Docs/x.txt", "third"},
        {"Phone/Docs/x.txt.~1~", "first"},
        {"Phone/Docs/x.txt.~2~", "second"}}},
      {"a newer version after the folder is declared: the one in Phone is a version too",
       {X("second", 3, kFirst), X("first", 2, kFirst), Entry(u"Docs"), X("third", 4, kFirst),
        X("zero", 1, kFirst)},
       {{"Phone/x.txt", "second"},  // its move finds the place taken
        {"Phone/Docs/x.txt", "third"},
        {"Phone/Docs/x.txt.~1~", "zero"},
        {"Phone/Docs/x.txt.~2~", "first"},
        {"Phone/Docs/x.txt.~3~", "second"}}},
      {"a file whose move finds its place taken keeps its versions in Phone",
       {X("old", 1, kFirst), X("new", 2, kFirst), Entry(u"Docs"), Entry(u"Docs"),
        X("other", 1, kSecond)},
       {{"Phone/x.txt", "new"}, {"Phone/x.txt.~1~", "old"}, {"Phone/Docs/x.txt", "other"}}},
      {"two folders' files share a place in Phone: versions follow the file that is left",
       {X("a", 2, kFirst), X("b", 3, kSecond), X("b0", 1, kSecond), X("a0", 1, kFirst),
        Entry(u"Docs"), Entry(u"Pics")},
       {{"Phone/Docs/x.txt", "b"}, {"Phone/Docs/x.txt.~1~", "b0"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Extract(c.objects, true), c.left) << c.what;
    EXPECT_EQ(Extract(c.objects, false), WithoutVersions(c.left)) << c.what;
  }
}

}  // namespace
}  // namespace veskar::fdiold
