#include "folders/folder_registry.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace veskar::folders {
namespace {

using testing::BytesOf;
using testing::ReadFileBytes;
using testing::TreeOf;
using testing::WriteFileBytes;

TEST(FolderTables, CEntriesAreTheAEntriesOnDriveC) {
  ASSERT_EQ(ADirs().size(), 61u);
  EXPECT_EQ(ADirs()[0], "Phone");
  EXPECT_EQ(CDirs()[0], "Phone");
  for (std::size_t k = 1; k < ADirs().size(); ++k) {
    ASSERT_EQ(ADirs()[k].front(), 'a') << k;
    EXPECT_EQ(CDirs()[k], "c" + std::string(ADirs()[k].substr(1))) << k;
    // Only entry 37 ends in a separator.
    EXPECT_EQ(ADirs()[k].back() == '\\', k == 37) << k;
  }
  EXPECT_EQ(ADirs()[3], "a\\mobile\\audio");
  EXPECT_EQ(ADirs()[26], "a\\mobile\\ringtone");
  EXPECT_EQ(ADirs()[37], "a\\mobile\\licenses\\picture\\");
  EXPECT_EQ(CDirs()[60], "c\\mobile\\12m");
}

TEST(FolderEntryName, DropsExtensionThenPathParts) {
  const std::pair<std::string, std::string> cases[] = {
      {"Music.dir", "Music"},
      {"x.tar.gz", "x.tar"},
      {".hidden", ""},
      {"plain", "plain"},
      {"a\\b.c", "b"},
      {"a.b\\c", "c"},
      {"C:music", "music"},
      {"d.x:y", "y"},
      {"dir\\", ""},
      {"a/b.c", "a/b"},
      {"..", "."},
      {"..\\..", "."},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(FolderEntryName(in), out) << in;
}

// A registry of partition /c/ writing below a temporary output folder.
class Registry : public ::testing::Test {
 protected:
  explicit Registry(const FolderTable& table = CDirs()) : registry(table, fs) {
    registry.SetOutputFolder(out);
    registry.ResetFolders();
  }

  std::string Lookup(std::uint16_t folder) {
    std::string path;
    return registry.LookupFolder(folder, path) ? path : "<none>";
  }

  // The file written into the folder that ResolveFolder gives, queued as
  // its writer queues it.
  std::string WriteFile(std::uint16_t folder, const std::string& name) {
    const auto resolved = registry.ResolveFolder(folder);
    const std::string path = resolved.FolderPath + "/" + name;
    WriteFileBytes(path, BytesOf(name));
    if (resolved.UnregisteredPhone) registry.QueuePendingMove(path, folder);
    return path;
  }

  // Relative paths of the files and folders below the output folder.
  std::vector<std::string> Tree() {
    std::vector<std::string> paths;
    for (const auto& entry : TreeOf(out)) paths.push_back(entry.first);
    return paths;
  }

  testing::TempDir dir;
  std::string out = dir / "out";
  platform::FileSystem fs;
  FolderRegistry registry;
};

TEST_F(Registry, NumbersDeclaredFoldersDownwardsFromFFFE) {
  registry.RegisterFolder(3, "One");
  registry.RegisterFolder(0xFFFE, "Two.dir");
  EXPECT_EQ(Lookup(0xFFFE), "c/mobile/audio/One");
  EXPECT_EQ(Lookup(0xFFFD), "c/mobile/audio/One/Two");
  EXPECT_EQ(Lookup(0xFFFC), "<none>");
  EXPECT_EQ(Lookup(0xFFFF), "<none>");
  EXPECT_EQ(registry.NextFolder(), 0xFFFC);
  EXPECT_TRUE(fs.FolderExists(out + "/c/mobile/audio/One/Two"));

  registry.ResetFolders();
  EXPECT_EQ(Lookup(0xFFFE), "<none>");
  EXPECT_EQ(Lookup(0xFFFD), "<none>");
  registry.RegisterFolder(0, "Again");
  EXPECT_EQ(Lookup(0xFFFE), "Phone/Again");
}

TEST_F(Registry, ResolvesTableNumbersAndReportsUnregisteredOnes) {
  struct Case {
    std::uint16_t folder;
    std::string path;
    bool unregistered;
  };
  registry.RegisterFolder(5, "Music.dir");
  const Case cases[] = {
      {0, out + "/Phone", false},
      {3, out + "/c/mobile/audio", false},
      {37, out + "/c/mobile/licenses/picture/", false},
      {60, out + "/c/mobile/12m", false},
      {0xFFFE, out + "/c/mobile/picture/Music", false},
      {0xFFFD, out + "/Phone", true},
      {0xFFFF, out + "/Phone", true},
      {61, out + "/Phone", true},
  };
  for (const Case& c : cases) {
    const auto resolved = registry.ResolveFolder(c.folder);
    EXPECT_EQ(resolved.FolderPath, c.path) << c.folder;
    EXPECT_EQ(resolved.UnregisteredPhone, c.unregistered) << c.folder;
    EXPECT_TRUE(fs.FolderExists(resolved.FolderPath)) << c.folder;
  }
}

TEST_F(Registry, PendingFilesMoveIntoTheirFolderOnceItIsDeclared) {
  WriteFile(0xFFFE, "early");
  WriteFile(0xFFFF, "never");
  WriteFile(0xFFF0, "unknown");
  WriteFile(0, "phone");
  EXPECT_EQ(registry.PendingMoves().size(), 3u);
  registry.RegisterFolder(3, "Docs");
  registry.MovePendingFiles();

  EXPECT_EQ(Tree(), (std::vector<std::string>{
                        "Phone/", "Phone/never", "Phone/phone", "Phone/unknown", "c/", "c/mobile/",
                        "c/mobile/audio/", "c/mobile/audio/Docs/", "c/mobile/audio/Docs/early"}));
  registry.Release();
  EXPECT_TRUE(registry.FolderList().empty());
  EXPECT_TRUE(registry.PendingMoves().empty());
}

TEST_F(Registry, PendingFileWhoseTargetExistsStays) {
  registry.RegisterFolder(3, "Docs");
  WriteFile(0xFFFE, "same");  // written straight into Docs
  registry.ResetFolders();
  const std::string waiting = WriteFile(0xFFFE, "same");
  WriteFileBytes(waiting, BytesOf("second"));
  registry.RegisterFolder(3, "Docs");
  // A queued file that has disappeared is passed over as well.
  registry.QueuePendingMove(out + "/Phone/gone", 0xFFFE);
  registry.MovePendingFiles();

  EXPECT_EQ(ReadFileBytes(waiting), BytesOf("second"));
  EXPECT_EQ(ReadFileBytes(out + "/c/mobile/audio/Docs/same"), BytesOf("same"));
  EXPECT_FALSE(fs.FileExists(out + "/c/mobile/audio/Docs/gone"));
}

TEST_F(Registry, HiddenEntryRegistersItsParentsPath) {
  registry.RegisterFolder(3, ".hidden");
  EXPECT_EQ(Lookup(0xFFFE), "c/mobile/audio/");
  WriteFile(0xFFFE, "in-parent");
  EXPECT_TRUE(fs.FileExists(out + "/c/mobile/audio/in-parent"));
}

TEST_F(Registry, UnregisteredParentPutsTheFolderInTheOutputFolder) {
  registry.RegisterFolder(0, "A");
  registry.RegisterFolder(0, "B");
  registry.RegisterFolder(0xFFF0, "Loose");
  EXPECT_EQ(Lookup(0xFFFC), "/Loose");
  EXPECT_TRUE(fs.FolderExists(out + "/Loose"));
  WriteFile(0xFFFC, "f");
  EXPECT_TRUE(fs.FileExists(out + "/Loose/f"));
}

TEST_F(Registry, NamesThatWouldClimbOutStayInside) {
  for (const char* name : {"..", "../../x", "a/b", "..\\..\\..", "C:..", "x\\..", "/"}) {
    registry.RegisterFolder(0, name);
  }
  EXPECT_EQ(Lookup(0xFFFE), "Phone/_.");
  EXPECT_EQ(Lookup(0xFFFD), "Phone/.._.");
  EXPECT_EQ(Lookup(0xFFFC), "Phone/a_b");
  EXPECT_EQ(Lookup(0xFFFB), "Phone/_.");
  EXPECT_EQ(Lookup(0xFFFA), "Phone/_.");
  EXPECT_EQ(Lookup(0xFFF9), "Phone/_.");
  EXPECT_EQ(Lookup(0xFFF8), "Phone/_");
  EXPECT_EQ(TreeOf(dir.path()).size(), TreeOf(out).size() + 1);  // "out/" itself
}

class RegistryOfA : public Registry {
 protected:
  RegistryOfA() : Registry(ADirs()) {}
};

TEST_F(RegistryOfA, NestsDeclaredFoldersInTableFolders) {
  registry.RegisterFolder(5, "Music.dir");
  EXPECT_TRUE(fs.FolderExists(out + "/a/mobile/picture/Music"));

  registry.ResetFolders();
  registry.RegisterFolder(26, "Ringtones");
  registry.RegisterFolder(0xFFFE, "Ringtones");
  EXPECT_EQ(Lookup(0xFFFD), "a/mobile/ringtone/Ringtones/Ringtones");
  EXPECT_TRUE(fs.FolderExists(out + "/a/mobile/ringtone/Ringtones/Ringtones"));

  WriteFile(37, "licence");
  EXPECT_TRUE(fs.FileExists(out + "/a/mobile/licenses/picture/licence"));
}

// Creates nothing, so that a run can register every number it has.
class NoDisk : public platform::FileSystem {
 public:
  bool CreateFolderTree(const std::string&) override { return true; }
  bool FolderExists(const std::string&) override { return true; }
};

TEST(RegistryLimit, FolderEntriesBeyondTheLastNumberAreIgnored) {
  NoDisk disk;
  FolderRegistry registry(CDirs(), disk);
  registry.SetOutputFolder("/nowhere");
  registry.ResetFolders();
  for (std::size_t k = 0; k < FolderRegistry::kMaxFolders; ++k) registry.RegisterFolder(0, "f");
  std::string path;
  EXPECT_TRUE(registry.LookupFolder(61, path));
  EXPECT_EQ(registry.NextFolder(), 60);

  registry.RegisterFolder(0, "one too many");
  EXPECT_EQ(registry.FolderList().size(), 65474u);
  EXPECT_EQ(registry.NextFolder(), 60);
  // Number 60 stays the table's.
  EXPECT_FALSE(registry.LookupFolder(60, path));
  EXPECT_EQ(registry.ResolveFolder(60).FolderPath, "/nowhere/c/mobile/12m");
}

}  // namespace
}  // namespace veskar::folders
