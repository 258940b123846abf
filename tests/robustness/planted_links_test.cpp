// Symbolic links planted in the output folder before a job, as a downloaded
// folder or archive can carry them: the job never writes through one. A link
// where a file goes ends as the extracted file; a link where a folder goes is
// not followed, and the job reports the files it could not write.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/process_file.h"
#include "c_writer.h"
#include "fdi_objects.h"
#include "hs_writer.h"
#include "platform/io_error.h"
#include "recording_reporter.h"
#include "temp_dir.h"

namespace veskar {
namespace {

using platform::OutputRoot;
using testing::Bytes;
using testing::BytesOf;
using testing::CEntryBytes;
using testing::CImage;
using testing::FdiImageBuilder;
using testing::TreeOf;
using testing::View;
namespace fs = std::filesystem;

// Every kind of output an image gives: /c/ files in a table folder and in
// "Phone", a /c/ file moved from "Phone" into a declared folder, a SEEM
// record file, /a/ files, and with "Save all data" and the logs, raw dumps
// and logs.
Bytes Image() {
  CImage c;
  c.AddFile(1, CEntryBytes(3, u"a.txt"), BytesOf("abc"));
  c.AddFile(2, CEntryBytes(0, u"p.txt"), BytesOf("phone"));
  c.AddFile(3, CEntryBytes(0xFFFE, u"early.txt"), BytesOf("moved"));
  c.AddFile(4, CEntryBytes(3, u"Docs", true), {});  // registered as 0xFFFE
  FdiImageBuilder a(fdiold::kSmallBlockSize);
  a.SingleData(View::Seem, 20, BytesOf("seem"));
  a.SingleFile(10, {.name = u"one.txt", .stamp = 1, .folder = 3}, BytesOf("first"));
  a.MappedFile(11, {.name = u"two.bin", .stamp = 1, .folder = 5}, Bytes(600, 0x5A));
  a.blocks()[0].SetSignature(false);
  return c.Build(a.ImageBytes());
}

// A ".hs" dump: a file in the default folder "a" and a SEEM piece.
Bytes Dump() {
  testing::HsDump dump;
  dump.FileName("x.txt").FileData(BytesOf("0123456789")).FileClose();
  dump.Seem("ABCD", "EFGH", 0, BytesOf("piece"));
  return dump.bytes();
}

enum class Job { Image, Dump };

// A job into "out" of a fresh folder that also holds "outside/": a victim
// file and an empty folder, which links in the output folder point at.
class PlantedLinks {
 public:
  explicit PlantedLinks(OutputRoot::Lookup lookup)
      : program(std::make_unique<platform::FileSystem>(platform::CodePage::Utf8, lookup)) {
    program.options.OutputDir = out;
    program.options.SaveAll = program.options.Verbose = true;
    fs::create_directories(out);
    fs::create_directories(outside + "/folder");
    testing::WriteFileBytes(victim, BytesOf("victim"));
  }

  // Plants a link at `relative` below the output folder, making the real
  // folders above it.
  void Plant(const std::string& relative, const std::string& target) {
    const fs::path link = fs::path(out) / relative;
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
  }

  // Runs the job; the input/output error that ended it, if any.
  std::optional<platform::IoError> Run(Job job) {
    const std::string input = job == Job::Image ? dir / "phone.smg" : dir / "dump.hs";
    testing::WriteFileBytes(input, job == Job::Image ? Image() : Dump());
    try {
      app::ProcessFile(program, reporter, input);
    } catch (const platform::IoError& e) {
      return e;
    }
    return std::nullopt;
  }

  // The boxes of the job but "Parsing complete", each as "relative path|title".
  std::vector<std::string> Warnings() const {
    std::vector<std::string> boxes;
    for (const std::string& box : reporter.Only("box ")) {
      if (box == "Parsing complete||information") continue;
      const std::size_t start = box.rfind(out + "/", 0) == 0 ? out.size() + 1 : 0;
      boxes.push_back(box.substr(start, box.rfind('|') - start));
    }
    return boxes;
  }

  // The outside is as it was: nothing written, nothing created.
  void ExpectOutsideUntouched() const {
    EXPECT_EQ(TreeOf(outside),
              (std::map<std::string, Bytes>{{"folder/", {}}, {"victim.txt", BytesOf("victim")}}));
  }

  testing::TempDir dir;
  std::string out = dir / "out";
  std::string outside = dir / "outside";
  std::string victim = outside + "/victim.txt";
  app::ProgramState program;
  testing::RecordingReporter reporter;
};

const OutputRoot::Lookup kLookups[] = {OutputRoot::Lookup::Kernel, OutputRoot::Lookup::Walk};

std::string LookupName(const ::testing::TestParamInfo<OutputRoot::Lookup>& info) {
  return info.param == OutputRoot::Lookup::Kernel ? "Openat2" : "Walk";
}

class LinkWhereAFileGoes : public ::testing::TestWithParam<OutputRoot::Lookup> {};

// Each file that a clean job writes, in turn, is a link to the victim before
// the job: the job's tree and reports are those of the clean job.
TEST_P(LinkWhereAFileGoes, EndsAsTheExtractedFile) {
  for (const Job job : {Job::Image, Job::Dump}) {
    PlantedLinks clean(GetParam());
    ASSERT_FALSE(clean.Run(job).has_value());
    const std::map<std::string, Bytes> tree = TreeOf(clean.out);
    std::size_t files = 0;
    for (const auto& [relative, bytes] : tree) {
      if (relative.back() == '/') continue;
      ++files;
      SCOPED_TRACE(relative);
      PlantedLinks planted(GetParam());
      planted.Plant(relative, planted.victim);

      EXPECT_FALSE(planted.Run(job).has_value());

      EXPECT_FALSE(fs::is_symlink(planted.out + "/" + relative));
      EXPECT_EQ(TreeOf(planted.out), tree);
      EXPECT_EQ(planted.reporter.calls, clean.reporter.calls);
      planted.ExpectOutsideUntouched();
    }
    // /c/ files, Phone, the moved file, the SEEM file, /a/ files, two logs
    // and raw dumps; the dump's file and SEEM piece.
    EXPECT_GE(files, job == Job::Image ? 10u : 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Lookups, LinkWhereAFileGoes, ::testing::ValuesIn(kLookups), LookupName);

struct FolderCase {
  const char* name;
  Job job;
  // The folder that is a link to the outside folder.
  const char* link;
  // The file whose error ends the job (the link named in its message), or "".
  const char* error;
  // The warnings of the job, "relative path|title".
  std::vector<std::string> warnings;
  // Files the job still writes.
  std::vector<std::string> written;
};

const FolderCase kFolderCases[] = {
    {"PartitionA", Job::Image, "a", "a/mobile/audio/one.txt", {}, {"c/mobile/audio/a.txt"}},
    {"PartitionCPhoneFolder",
     Job::Image,
     "c/mobile",
     "",
     {"c/mobile/audio/a.txt|FileName Error"},
     {"Phone/p.txt", "Phone/early.txt", "a/mobile/audio/one.txt"}},
    {"PartitionC",
     Job::Image,
     "c",
     "",
     {"c/mobile/audio/a.txt|FileName Error"},
     {"Phone/p.txt", "Phone/early.txt", "SEEMFILES/SB20_0.dat"}},
    {"Phone",
     Job::Image,
     "Phone",
     "",
     {"Phone/p.txt|FileName Error", "Phone/early.txt|FileName Error"},
     {"c/mobile/audio/a.txt", "a/mobile/picture/two.bin"}},
    // The declared folder a pending move goes to: the file stays in "Phone".
    {"MoveTarget",
     Job::Image,
     "c/mobile/audio/Docs",
     "",
     {},
     {"Phone/early.txt", "c/mobile/audio/a.txt", "a/mobile/audio/one.txt"}},
    {"SeemFiles", Job::Image, "SEEMFILES", "SEEMFILES/SB20_0.dat", {}, {"c/mobile/audio/a.txt"}},
    {"RawDumps", Job::Image, "FILES", "", {}, {"a/mobile/audio/one.txt", "seemlog.txt"}},
    {"DumpFileFolder", Job::Dump, "a", "a/x.txt", {}, {}},
    {"DumpSeemFolder", Job::Dump, "SEEMS", "SEEMS/ABCD_EFGH.seem", {}, {"a/x.txt"}},
};

class LinkWhereAFolderGoes
    : public ::testing::TestWithParam<std::tuple<FolderCase, OutputRoot::Lookup>> {};

TEST_P(LinkWhereAFolderGoes, IsNotFollowed) {
  const auto& [c, lookup] = GetParam();
  PlantedLinks planted(lookup);
  planted.Plant(c.link, planted.outside + "/folder");

  const std::optional<platform::IoError> error = planted.Run(c.job);

  if (*c.error != '\0') {
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path(), planted.out + "/" + c.error);
    EXPECT_EQ(error->message(), std::string(c.link) + " is a symbolic link, not followed");
  } else {
    EXPECT_FALSE(error.has_value()) << error->what();
  }
  const std::vector<std::string> warnings = planted.Warnings();
  if (std::string(c.link) == "FILES") {
    // One "Error" per raw dump of partition /a/'s file units.
    EXPECT_FALSE(warnings.empty());
    for (const std::string& w : warnings) {
      EXPECT_TRUE(w.starts_with("FILES/") && w.ends_with("|Error")) << w;
    }
  } else {
    EXPECT_EQ(warnings, c.warnings);
  }
  for (const std::string& file : c.written) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(planted.out + "/" + file))) << file;
  }
  EXPECT_TRUE(fs::is_symlink(planted.out + "/" + c.link));
  planted.ExpectOutsideUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LinkWhereAFolderGoes,
    ::testing::Combine(::testing::ValuesIn(kFolderCases), ::testing::ValuesIn(kLookups)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == OutputRoot::Lookup::Kernel ? "_Openat2" : "_Walk");
    });

}  // namespace
}  // namespace veskar
