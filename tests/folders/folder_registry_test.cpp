/*
 * Tests the folder tables, FolderEntryName and FolderRegistry. Table numbers 0 to 60 name fixed
 * folders from ADirs or CDirs, and RegisterFolder gives each declared folder the next number
 * counting down from 0xFFFE, nests it in its parent's path and creates it. ResolveFolder turns a
 * number into a folder below the output folder; for a number that is neither a table number nor
 * declared, it falls back to Phone and sets a flag. Files written there are queued and moved by
 * MovePendingFiles once their number is declared. Random runs compare the registry with
 * WholePathRegistry, a reference that keeps whole paths, through the disk calls each makes.
 */
#include "folders/folder_registry.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>

#include "platform/paths.h"
#include "temp_dir.h"

namespace veskar::folders {
namespace {

using testing::BytesOf;
using testing::ReadFileBytes;
using testing::TreeOf;
using testing::WriteFileBytes;

TEST(FolderTables, CEntriesAreTheAEntriesOnDriveC) {
  // Entry 0 is the same in both tables; every other entry starts with 'a' in ADirs, and CDirs
  // holds "c" plus the same remaining text.
  ASSERT_EQ(ADirs().size(), 61u);
  EXPECT_EQ(ADirs()[0], "Phone");
  EXPECT_EQ(CDirs()[0], "Phone");
  for (std::size_t k = 1; k < ADirs().size(); ++k) {
    ASSERT_EQ(ADirs()[k].front(), 'a') << k;
    EXPECT_EQ(CDirs()[k], std::string("c").append(ADirs()[k].substr(1))) << k;
    // Only entry 37 ends in a separator.
    EXPECT_EQ(ADirs()[k].back() == '\\', k == 37) << k;
  }
  EXPECT_EQ(ADirs()[3], "a\\mobile\\audio");
  EXPECT_EQ(ADirs()[26], "a\\mobile\\ringtone");
  EXPECT_EQ(ADirs()[37], "a\\mobile\\licenses\\picture\\");
  EXPECT_EQ(CDirs()[60], "c\\mobile\\12m");
}

TEST(FolderEntryName, DropsExtensionThenPathParts) {
  // As these cases show, a dot before the last backslash or colon is not taken as an extension
  // ("a.b\\c" gives "c"), '/' is not a separator ("a/b.c" keeps "a/b"), only the last extension
  // goes, and a name that is all extension gives "".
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
  // CDirs is the default, so table paths here start with "c", and each test begins with no
  // declared folders.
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
    // Only files placed in the Phone fallback for an unknown number are queued.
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
  // 3 is a table number, so "One" gets 0xFFFE below c/mobile/audio; "Two.dir" nests under 0xFFFE,
  // loses its extension and gets 0xFFFD.
  registry.RegisterFolder(0xFFFE, "Two.dir");
  EXPECT_EQ(Lookup(0xFFFE), "c/mobile/audio/One");
  EXPECT_EQ(Lookup(0xFFFD), "c/mobile/audio/One/Two");
  // NextFolder is the number the next declaration will get: 0xFFFC is not given out yet, and
  // 0xFFFF never is.
  EXPECT_EQ(Lookup(0xFFFC), "<none>");
  EXPECT_EQ(Lookup(0xFFFF), "<none>");
  EXPECT_EQ(registry.NextFolder(), 0xFFFC);
  EXPECT_TRUE(fs.FolderExists(out + "/c/mobile/audio/One/Two"));

  // ResetFolders forgets the declared numbers and starts again at 0xFFFE.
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
  // Table paths turn backslashes into '/', and entry 37 keeps its trailing one. 0xFFFD is not
  // declared yet, and 0xFFFF and 61 are neither table nor declared, so these fall back to Phone
  // with the flag set.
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
    // Every resolved folder exists on disk afterwards, the fallback included.
    EXPECT_TRUE(fs.FolderExists(resolved.FolderPath)) << c.folder;
  }
}

TEST_F(Registry, PendingFilesMoveIntoTheirFolderOnceItIsDeclared) {
  WriteFile(0xFFFE, "early");
  WriteFile(0xFFFF, "never");
  WriteFile(0xFFF0, "unknown");
  WriteFile(0, "phone");
  // Only the three files written for undeclared numbers are queued; folder 0 is a table number.
  EXPECT_EQ(registry.PendingMoves().size(), 3u);
  // Docs takes 0xFFFE, so only "early" moves; 0xFFFF and 0xFFF0 stay undeclared, and their files
  // stay in Phone.
  registry.RegisterFolder(3, "Docs");
  registry.MovePendingFiles();

  EXPECT_EQ(Tree(), (std::vector<std::string>{
                        "Phone/", "Phone/never", "Phone/phone", "Phone/unknown", "c/", "c/mobile/",
                        "c/mobile/audio/", "c/mobile/audio/Docs/", "c/mobile/audio/Docs/early"}));
  registry.Release();
  // Release empties both the folder list and the queue.
  EXPECT_TRUE(registry.FolderList().empty());
  EXPECT_TRUE(registry.PendingMoves().empty());
}

TEST_F(Registry, PendingFileWhoseTargetExistsStays) {
  registry.RegisterFolder(3, "Docs");
  WriteFile(0xFFFE, "same");  // written straight into Docs
  registry.ResetFolders();
  // After the reset, 0xFFFE is undeclared again, so this copy goes to Phone and is queued.
  const std::string waiting = WriteFile(0xFFFE, "same");
  WriteFileBytes(waiting, BytesOf("second"));
  registry.RegisterFolder(3, "Docs");
  // A queued file that has disappeared is passed over as well.
  registry.QueuePendingMove(out + "/Phone/gone", 0xFFFE);
  // The target already holds "same", so the queued file keeps its "second" content in Phone and is
  // not moved.
  registry.MovePendingFiles();

  EXPECT_EQ(ReadFileBytes(waiting), BytesOf("second"));
  EXPECT_EQ(ReadFileBytes(out + "/c/mobile/audio/Docs/same"), BytesOf("same"));
  EXPECT_FALSE(fs.FileExists(out + "/c/mobile/audio/Docs/gone"));
}

TEST_F(Registry, HiddenEntryRegistersItsParentsPath) {
  registry.RegisterFolder(3, ".hidden");
  // ".hidden" is all extension, so the entry name is empty and the path is the parent's with a
  // trailing '/'.
  EXPECT_EQ(Lookup(0xFFFE), "c/mobile/audio/");
  WriteFile(0xFFFE, "in-parent");
  EXPECT_TRUE(fs.FileExists(out + "/c/mobile/audio/in-parent"));
}

TEST_F(Registry, UnregisteredParentPutsTheFolderInTheOutputFolder) {
  registry.RegisterFolder(0, "A");
  registry.RegisterFolder(0, "B");
  // A and B take 0xFFFE and 0xFFFD; 0xFFF0 is not declared, so Loose gets 0xFFFC with an empty
  // parent path.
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
  // Traced: ".." loses its last extension and becomes ".", which SafeName gives as "_."; "../../x"
  // becomes "../." and then ".._."; '/' becomes '_', as in "a_b".
  EXPECT_EQ(Lookup(0xFFFE), "Phone/_.");
  EXPECT_EQ(Lookup(0xFFFD), "Phone/.._.");
  EXPECT_EQ(Lookup(0xFFFC), "Phone/a_b");
  EXPECT_EQ(Lookup(0xFFFB), "Phone/_.");
  EXPECT_EQ(Lookup(0xFFFA), "Phone/_.");
  EXPECT_EQ(Lookup(0xFFF9), "Phone/_.");
  EXPECT_EQ(Lookup(0xFFF8), "Phone/_");
  // Only "out/" itself lies outside the output folder's tree, so no name created a folder
  // elsewhere in the temporary folder.
  EXPECT_EQ(TreeOf(dir.path()).size(), TreeOf(out).size() + 1);  // "out/" itself
}

class RegistryOfA : public Registry {
 protected:
  // The same fixture with ADirs, so table paths start with "a".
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
  // kMaxFolders declarations use 0xFFFE down to 61, which is 65474 numbers, and leave NextFolder
  // at 60.
  for (std::size_t k = 0; k < FolderRegistry::kMaxFolders; ++k) registry.RegisterFolder(0, "f");
  std::string path;
  EXPECT_TRUE(registry.LookupFolder(61, path));
  EXPECT_EQ(registry.NextFolder(), 60);

  // The extra declaration is ignored: the list stays at 65474 entries and NextFolder stays at 60.
  registry.RegisterFolder(0, "one too many");
  EXPECT_EQ(registry.FolderList().size(), 65474u);
  EXPECT_EQ(registry.NextFolder(), 60);
  // Number 60 stays the table's.
  EXPECT_FALSE(registry.LookupFolder(60, path));
  // ResolveFolder still gives table entry 60's folder.
  EXPECT_EQ(registry.ResolveFolder(60).FolderPath, "/nowhere/c/mobile/12m");
}

// Records what the registry asks of the disk and creates nothing.
class RecordingDisk : public platform::FileSystem {
 public:
  bool CreateFolderTree(const std::string& path) override {
    calls.push_back("create " + path);
    return true;
  }
  // Reporting every folder as missing makes each resolve log both the check and the create.
  bool FolderExists(const std::string& path) override {
    calls.push_back("exists " + path);
    return false;
  }
  bool MoveFile(const std::string& from, const std::string& to) override {
    calls.push_back("move " + from + " > " + to);
    return true;
  }
  std::vector<std::string> calls;
};

// The registry as first written, with the whole relative path of every
// declared folder kept beside its number.
class WholePathRegistry {
 public:
  // Keeps references to the table and the disk, so both must outlive the registry.
  WholePathRegistry(const FolderTable& table, RecordingDisk& disk, std::string out)
      : table_(table), disk_(disk), out_(std::move(out)) {}

  void Reset() {
    paths_.clear();
    pending_.clear();
    next_ = 0xFFFE;
  }
  void Register(std::uint16_t folder, std::string_view name) {
    // Uses the same cap as FolderRegistry, so both registries ignore the same declarations.
    if (paths_.size() >= FolderRegistry::kMaxFolders) return;
    std::string parent;
    // 0 to 60 are table numbers; any other parent is looked up, and an undeclared one leaves the
    // parent path empty.
    if (folder <= 60) {
      parent = TablePath(folder);
    } else {
      Lookup(folder, parent);
    }
    const std::string path = parent + "/" + platform::SafeName(FolderEntryName(name));
    // Stores under the current number, then steps down, so the first declaration gets 0xFFFE.
    paths_[next_--] = path;
    disk_.CreateFolderTree(out_ + "/" + path);
  }
  bool Lookup(std::uint16_t folder, std::string& path) const {
    const auto it = paths_.find(folder);
    // Clears the path on a miss, so a failed lookup gives an empty parent rather than a leftover
    // one.
    path = it == paths_.end() ? "" : it->second;
    return it != paths_.end();
  }
  FolderRegistry::Resolved Resolve(std::uint16_t folder) {
    FolderRegistry::Resolved result;
    std::string relative;
    if (folder <= 60) {
      relative = TablePath(folder);
    } else if (!Lookup(folder, relative)) {
      relative = TablePath(0);
      result.UnregisteredPhone = true;
    }
    result.FolderPath = out_ + "/" + relative;
    // The existence check comes first, so the disk log shows a create only after a failed check.
    if (!disk_.FolderExists(result.FolderPath)) disk_.CreateFolderTree(result.FolderPath);
    return result;
  }
  void Queue(std::string path, std::uint16_t folder) {
    pending_.push_back({std::move(path), folder});
  }
  void MovePending() {
    for (const PendingMove& move : pending_) {
      std::string registered;
      // Files whose number is still undeclared are skipped and stay queued.
      if (!Lookup(move.Folder, registered)) continue;
      disk_.MoveFile(move.Path, out_ + "/" + registered + "/" + platform::FileNamePart(move.Path));
    }
  }
  std::uint16_t Next() const { return next_; }

 private:
  // Table entries use '\\', while paths here use '/'.
  std::string TablePath(std::uint16_t folder) const {
    std::string path(table_[folder]);
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    return path;
  }

  const FolderTable& table_;
  RecordingDisk& disk_;
  std::string out_;
  std::map<std::uint16_t, std::string> paths_;
  PendingMoveList pending_;
  std::uint16_t next_ = 0xFFFE;
};

// Random runs of folder entries, file placements and pending moves give the
// same paths, flags and disk calls as the registry that kept whole paths.
// Parents are table numbers, declared numbers (often the newest, which nests
// deeply) and numbers not given out yet, which must stay unresolved even
// once they are.
TEST(RegistryAgainstWholePaths, SamePathsAndDiskCalls) {
  // The names are chosen to exercise extensions, dots, separators, a colon and an empty name.
  const std::string names[] = {"d", "Music.dir", "..", "a\\b.c", ".hidden", "", "x:y.z", "/"};
  // A fixed seed makes each failing round reproducible.
  std::mt19937 random(77);
  for (int round = 0; round < 300; ++round) {
    const FolderTable& table = round % 2 == 0 ? CDirs() : ADirs();
    RecordingDisk fastDisk;
    RecordingDisk literalDisk;
    FolderRegistry fast(table, fastDisk);
    WholePathRegistry literal(table, literalDisk, "/o");
    fast.SetOutputFolder("/o");
    fast.ResetFolders();
    const int steps = static_cast<int>(random() % 60);
    for (int step = 0; step < steps; ++step) {
      // This is the count of declared numbers: with NextFolder at 0xFFFB, 0xFFFE - 0xFFFB = 3, for
      // 0xFFFE, 0xFFFD and 0xFFFC.
      const auto declared = static_cast<std::uint16_t>(0xFFFE - fast.NextFolder());
      auto folder = static_cast<std::uint16_t>(random() % 61);
      switch (random() % 6) {
        case 0:
          break;  // a table folder
        case 1:
        case 2:  // the newest declared folder: deep nesting
          folder = static_cast<std::uint16_t>(fast.NextFolder() + 1);
          break;
        case 3:  // any declared one
          if (declared > 0) folder = static_cast<std::uint16_t>(0xFFFE - random() % declared);
          break;
        case 4:  // one not given out yet, or none at all
          // This gives NextFolder itself or one or two below it, numbers not given out yet, though
          // later declarations may give them out.
          folder = static_cast<std::uint16_t>(fast.NextFolder() - random() % 3);
          if (random() % 4 == 0) folder = 0xFFFF;
          break;
        default:
          break;
      }
      const std::string& name = names[random() % std::size(names)];
      // One step in eight resolves, one in thirty-two moves the pending files and resets, and six
      // in eight declare a folder.
      switch (random() % 8) {
        case 0: {
          const auto resolved = fast.ResolveFolder(folder);
          const auto expected = literal.Resolve(folder);
          ASSERT_EQ(resolved.FolderPath, expected.FolderPath);
          ASSERT_EQ(resolved.UnregisteredPhone, expected.UnregisteredPhone);
          if (resolved.UnregisteredPhone) {
            fast.QueuePendingMove(resolved.FolderPath + "/f" + std::to_string(step), folder);
            literal.Queue(expected.FolderPath + "/f" + std::to_string(step), folder);
          }
          break;
        }
        case 1:
          if (random() % 4 == 0) {
            fast.MovePendingFiles();
            literal.MovePending();
            fast.ResetFolders();
            literal.Reset();
          }
          break;
        default:
          fast.RegisterFolder(folder, name);
          literal.Register(folder, name);
      }
      // Both registries must number declarations in step after every action.
      ASSERT_EQ(fast.NextFolder(), literal.Next());
    }
    fast.MovePendingFiles();
    literal.MovePending();
    EXPECT_EQ(fastDisk.calls, literalDisk.calls) << "round " << round;
    // A 32-bit counter reaches 0xFFFF and stops; a 16-bit one would wrap to 0 and never end.
    for (std::uint32_t folder = fast.NextFolder(); folder <= 0xFFFF; ++folder) {
      std::string path;
      std::string expected;
      EXPECT_EQ(fast.LookupFolder(static_cast<std::uint16_t>(folder), path),
                literal.Lookup(static_cast<std::uint16_t>(folder), expected));
      EXPECT_EQ(path, expected) << "round " << round << ", folder " << folder;
    }
  }
}

// Each folder inside the one before it, to the last number: what the
// registry keeps grows with the count, not with the paths' total length.
TEST(RegistryLimit, DeepestNestingResolvesEveryLevel) {
  NoDisk disk;
  FolderRegistry registry(CDirs(), disk);
  registry.SetOutputFolder("/o");
  registry.ResetFolders();
  // The first folder sits under table number 3 and each later one under the newest, giving
  // kMaxFolders levels with 61 the deepest.
  registry.RegisterFolder(3, "d");
  for (std::size_t k = 1; k < FolderRegistry::kMaxFolders; ++k) {
    registry.RegisterFolder(static_cast<std::uint16_t>(registry.NextFolder() + 1), "d");
  }
  EXPECT_EQ(registry.NextFolder(), 60);
  std::string path;
  ASSERT_TRUE(registry.LookupFolder(0xFFFD, path));
  EXPECT_EQ(path, "c/mobile/audio/d/d");
  ASSERT_TRUE(registry.LookupFolder(61, path));
  // Each level adds "/d", two characters, to "c/mobile/audio".
  EXPECT_EQ(path.size(), std::string("c/mobile/audio").size() + 2 * FolderRegistry::kMaxFolders);
  EXPECT_EQ(path.substr(path.size() - 4), "/d/d");
  EXPECT_EQ(registry.ResolveFolder(61).FolderPath, "/o/" + path);
}

}  // namespace
}  // namespace veskar::folders
