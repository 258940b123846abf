#include "fdiold/older_versions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fdi_job.h"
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
    versions.Replacing(fs, path, ~std::uint64_t{0});
    fs.Save(path, Text(text));
    versions.Written(path, Text(text), text.size(), {1, stamp}, {}, std::nullopt);
  };
  const auto lose = [&](const std::string& text, std::int32_t stamp) {
    versions.Lost(path, {Text(text), text.size(), {1, stamp}, {}}, ~std::uint64_t{0});
  };
  write("second", 2);
  write("third", 3);
  lose("first", 1);
  lose("second", 2);
  versions.WriteAll(job.program, job.ctx.Folders);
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
  versions.Written(path, Text("kept"), 4, {1, 5}, {}, std::nullopt);
  EXPECT_THROW(versions.Lost(path, {Text("too long"), 8, {1, 1}, {}}, 4),
               platform::OutputLimitError);
}

}  // namespace
}  // namespace veskar::fdiold
