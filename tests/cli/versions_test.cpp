// --versions on the command line: the older versions of a partition /a/ file
// that waited in "Phone" for its folder stand beside the file in that folder,
// and the report names them there, with their stamps and the image bytes
// they came from.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "fdi_objects.h"
#include "temp_dir.h"

namespace veskar::cli {
namespace {

using testing::Bytes;

// What the report says of one file.
struct Reported {
  std::string source;
  std::string stamp;  // empty when the file has none
  Bytes copied;       // the file's bytes as its runs take them from the image

  bool operator==(const Reported&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Reported& file) {
  return out << file.source << " stamp " << file.stamp << " \""
             << std::string(file.copied.begin(), file.copied.end()) << "\"";
}

// The files of a report, by path; each file's runs are read from `image`.
std::map<std::string, Reported> ReportedFiles(const std::string& report, const Bytes& image) {
  static const std::regex file(
      R"re("path": "([^"]*)", "size": (\d+), "sha256": "[0-9a-f]{64}", "source": "(\w+)")re"
      R"re((?:, "object": \d+, "stamp": (-?\d+))?, "runs": \[([^\]]*)\])re");
  static const std::regex run(R"re("file_offset": (\d+), "offset": (\d+), "length": (\d+))re");
  std::map<std::string, Reported> files;
  for (std::sregex_iterator f(report.begin(), report.end(), file), end; f != end; ++f) {
    Reported reported{(*f)[3], (*f)[4], Bytes(std::stoull((*f)[2]), 0)};
    const std::string runs = (*f)[5];
    for (std::sregex_iterator r(runs.begin(), runs.end(), run); r != end; ++r) {
      const std::size_t at = std::stoull((*r)[1]), offset = std::stoull((*r)[2]);
      const std::size_t length = std::stoull((*r)[3]);
      if (offset + length > image.size() || at + length > reported.copied.size()) continue;
      std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), length,
                  reported.copied.begin() + static_cast<std::ptrdiff_t>(at));
    }
    files.emplace((*f)[1], std::move(reported));
  }
  return files;
}

Reported A(const std::string& text, const char* stamp) {
  return {"a", stamp, Bytes(text.begin(), text.end())};
}
Reported Version(const std::string& text, const char* stamp) {
  return {"version", stamp, Bytes(text.begin(), text.end())};
}

// x.txt, first in "Phone", then in its folder "Docs", with four versions.
void WriteMovedFileWithVersions(const std::string& path) {
  testing::FdiImageBuilder b;
  const auto x = [&](std::uint16_t object, const std::string& text, std::int32_t stamp) {
    b.SingleFile(object, {.name = u"x.txt", .stamp = stamp, .folder = 0xFFFE},
                 Bytes(text.begin(), text.end()));
  };
  x(1, "second", 3);
  x(2, "first", 2);
  b.FolderEntry(3, u"Docs", 0);
  x(4, "third", 4);
  x(5, "zero", 1);
  b.WriteTo(path);
}

int RunVeskar(const std::vector<std::string>& args, std::ostringstream& out,
              std::ostringstream& err) {
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return RunCli(static_cast<int>(argv.size()), argv.data(), out, err, Screen(false));
}

TEST(Versions, ReportNamesThemWhereThePendingMoveLeavesThem) {
  testing::TempDir dir;
  WriteMovedFileWithVersions(dir / "phone.bin");

  const std::string image = dir / "phone.bin";
  const std::string report = dir / "report.json";
  const std::vector<std::string> args = {"veskar", "-q", "--versions", "--report",
                                         report,   "-o", dir / "out",  image};
  std::ostringstream out, err;
  ASSERT_EQ(RunVeskar(args, out, err), 0) << err.str();

  const Bytes text = testing::ReadFileBytes(report);
  const std::map<std::string, Reported> expected = {
      {"Phone/x.txt", A("second", "3")},  // its move finds the place taken
      {"Phone/Docs/x.txt", A("third", "4")},
      {"Phone/Docs/x.txt.~1~", Version("zero", "1")},
      {"Phone/Docs/x.txt.~2~", Version("first", "2")},
      {"Phone/Docs/x.txt.~3~", Version("second", "3")},
  };
  EXPECT_EQ(ReportedFiles({text.begin(), text.end()}, testing::ReadFileBytes(image)), expected)
      << std::string(text.begin(), text.end());
}

// The listing's job reads a replaced file back to compare it with its
// versions, so it keeps the bytes it writes.
TEST(Versions, ListingShowsThem) {
  testing::TempDir dir;
  WriteMovedFileWithVersions(dir / "phone.bin");
  std::ostringstream out, err;
  ASSERT_EQ(
      RunVeskar({"veskar", "-q", "--list", "--versions", "-o", dir / "out", dir / "phone.bin"}, out,
                err),
      0)
      << err.str();
  EXPECT_EQ(out.str(),
            "5\tPhone/Docs/x.txt\n4\tPhone/Docs/x.txt.~1~\n5\tPhone/Docs/x.txt.~2~\n"
            "6\tPhone/Docs/x.txt.~3~\n6\tPhone/x.txt\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

}  // namespace
}  // namespace veskar::cli
