// The largest values that counts and indexes can take, and what lies just
// beyond them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "app/process_file.h"
#include "c_writer.h"
#include "fdi_objects.h"
#include "fdiold/image.h"
#include "long_names.h"
#include "memory_output.h"
#include "platform/io_error.h"
#include "recording_reporter.h"
#include "temp_dir.h"

namespace veskar {
namespace {

using testing::Bytes;
using testing::BytesOf;
using testing::CEntryBytes;
using testing::CImage;
using testing::FdiBlock;
using testing::FdiImageBuilder;
using testing::FileHeaderFields;
using testing::View;
namespace fs = std::filesystem;

FileHeaderFields Header(const std::u16string& name, std::uint16_t folder = 0) {
  FileHeaderFields fields;
  fields.name = name;
  fields.stamp = 1;
  fields.folder = folder;
  return fields;
}

std::u16string U16(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// A letter and a number, as a UTF-16 name. Appended rather than written as
// "f" + std::to_string(n): g++ 12 at -O3 warns wrongly (-Wrestrict) on that.
std::u16string Numbered(char letter, std::uint32_t n) {
  std::string name(1, letter);
  name += std::to_string(n);
  return U16(name);
}

class Limits : public ::testing::Test {
 protected:
  Limits() { program.options.OutputDir = out; }

  testing::MemoryOutput& InMemory() {
    auto memory = std::make_unique<testing::MemoryOutput>();
    auto& ref = *memory;
    program.setFileSystem(std::move(memory));
    return ref;
  }

  std::optional<platform::IoError> Run(const Bytes& image) {
    testing::WriteFileBytes(imagePath, image);
    try {
      app::ProcessFile(program, reporter, imagePath);
    } catch (const platform::IoError& e) {
      return e;
    }
    return std::nullopt;
  }

  std::string Text(const std::vector<std::uint8_t>& bytes) const {
    return std::string(bytes.begin(), bytes.end());
  }

  testing::TempDir dir;
  std::string out = dir / "out";
  std::string imagePath = dir / "phone.smg";
  app::ProgramState program;
  testing::RecordingReporter reporter;
};

TEST_F(Limits, HighestLogicalBlockNumberIsReadThroughItsFullOffset) {
  // One block numbered 0xFFFE makes a logical image of 65,535 blocks, the
  // most there can be; its units lie 0xFFFE * 0x20000 bytes in.
  FdiImageBuilder a(fdiold::kSmallBlockSize);
  a.SingleFile(10, Header(u"far.txt"), BytesOf("far away"));
  a.SingleData(View::Seem, 3, BytesOf("seem"));
  a.blocks()[0].SetSignature(false).SetLogical(0xFFFE);
  a.NextBlock();
  a.blocks()[1].SetLogical(0xFFFF);  // a spare: no number at all

  EXPECT_EQ(Run(a.ImageBytes()), std::nullopt);

  EXPECT_EQ(testing::ReadFileBytes(out + "/Phone/far.txt"), BytesOf("far away"));
  EXPECT_EQ(testing::ReadFileBytes(out + "/SEEMFILES/SB3_0.dat").size(), 128u);

  // Blocks beyond the 65,535th are not looked at.
  const fdiold::FdiImage image({}, std::vector<std::int64_t>(0x10000, -1), fdiold::kSmallBlockSize,
                               0);
  EXPECT_EQ(image.BlockCount(), 0xFFFF);
  EXPECT_EQ(image.ByteAt(image.Size() + 5), 0xFF);
}

// Appends a unit header without data (size 0) to the block.
void EmptyUnit(FdiBlock& block, std::uint16_t id, std::uint8_t type) {
  block.AddRawHeader(id, 0, 0, 0, type);
}

TEST_F(Limits, ChainHoldsAtMost65535Units) {
  // Object 10: a single data unit, 65,533 empty data blocks and its header
  // make 65,535 units; a later version of another file after them does not
  // fit into the chain any more.
  constexpr std::size_t kSlotsPerBlock = 20000;
  FdiImageBuilder a(fdiold::kLargeBlockSize);
  a.SingleData(View::File, 10, BytesOf("kept"));
  for (std::size_t units = 1; units < 65534; ++units) {
    if (a.blocks().back().slotCount() >= kSlotsPerBlock) a.NextBlock();
    EmptyUnit(a.blocks().back(), 10, testing::kTypeDataBlock);
  }
  FileHeaderFields kept = Header(u"kept.txt");
  kept.fileSize = kept.storedSize = 4;
  a.Header(10, kept);
  a.SingleFile(10, Header(u"dropped.txt"), BytesOf("dropped"));
  auto& memory = InMemory();

  EXPECT_EQ(Run(a.ImageBytes()), std::nullopt);

  EXPECT_EQ(Text(memory.files.at(out + "/Phone/kept.txt")), "kept");
  EXPECT_EQ(memory.files.count(out + "/Phone/dropped.txt"), 0u);
}

TEST_F(Limits, PartitionCTableHolds9182FilesOf9182Chunks) {
  CImage c;
  for (std::uint16_t n = 0; n < 9181; ++n) {
    c.AddFile(n, CEntryBytes(0, Numbered('f', n)), BytesOf(std::to_string(n)));
  }
  // The last file number, with the first and the last chunk number; the
  // numbers one past them are not part of the table.
  c.AddFile(9181, CEntryBytes(0, u"last"), BytesOf("A"));
  c.AddBlock()
      .AddChunk(9181, 9181, BytesOf("Z"))
      .AddChunk(9181, 9182, BytesOf("X"))
      .AddChunk(9182, 0, CEntryBytes(0, u"beyond"))
      .AddChunk(9182, 1, BytesOf("beyond"));
  auto& memory = InMemory();

  EXPECT_EQ(Run(c.Build()), std::nullopt);

  const std::string phone = out + "/Phone/";
  EXPECT_EQ(memory.files.size(), 9182u);
  EXPECT_EQ(Text(memory.files.at(phone + "f0")), "0");
  EXPECT_EQ(Text(memory.files.at(phone + "f9180")), "9180");
  EXPECT_EQ(Text(memory.files.at(phone + "last")), "AZ");
  EXPECT_EQ(memory.files.count(phone + "beyond"), 0u);
  // The progress of partition /c/ ends at 100 with the last file number.
  const auto done = std::find(reporter.calls.begin(), reporter.calls.end(), "status Done");
  const auto lastProgress =
      std::find_if(std::make_reverse_iterator(done), reporter.calls.rend(),
                   [](const std::string& call) { return call.rfind("progress ", 0) == 0; });
  ASSERT_NE(lastProgress, reporter.calls.rend());
  EXPECT_EQ(*lastProgress, "progress 100");
}

TEST_F(Limits, FolderEntriesBeyondThe65474thAreIgnored) {
  // Objects 1 to 65,475 each declare a folder in "Phone"; they are given
  // 0xFFFE down to 61, and the last one none at all, so that no declared
  // number ever reaches the table's 0 to 60.
  FdiImageBuilder a(fdiold::kLargeBlockSize);
  constexpr std::uint32_t kFolders = 65474;
  for (std::uint32_t n = 1; n <= kFolders + 1; ++n) {
    a.FolderEntry(static_cast<std::uint16_t>(n), Numbered('d', n), 0);
  }
  a.SingleFile(static_cast<std::uint16_t>(kFolders + 2), Header(u"x.txt", 61), BytesOf("x"));
  auto& memory = InMemory();

  EXPECT_EQ(Run(a.ImageBytes()), std::nullopt);

  const std::string phone = out + "/Phone/";
  EXPECT_EQ(memory.folders.count(phone + "d1"), 1u);
  EXPECT_EQ(memory.folders.count(phone + "d65474"), 1u);
  EXPECT_EQ(memory.folders.count(phone + "d65475"), 0u);
  EXPECT_EQ(Text(memory.files.at(phone + "d65474/x.txt")), "x");
}

// Nested folders: every declared folder inside the one before it. The path
// of the deepest one grows with the count, and the registry must not hold
// a full copy of it per folder.
TEST_F(Limits, DeeplyNestedFoldersKeepMemoryLinear) {
  FdiImageBuilder a(fdiold::kLargeBlockSize);
  constexpr std::uint32_t kFolders = 65474;
  a.FolderEntry(1, u"d", 0);
  for (std::uint32_t n = 2; n <= kFolders; ++n) {
    a.FolderEntry(static_cast<std::uint16_t>(n), u"d", static_cast<std::uint16_t>(0xFFFE - n + 2));
  }
  auto& memory = InMemory();

  EXPECT_EQ(Run(a.ImageBytes()), std::nullopt);
  // Folders are made while their paths are shorter than the file system's limit.
  EXPECT_EQ(memory.folders.count(out + "/Phone/d/d"), 1u);
}

// One object whose chain is full of complete headers of different names,
// one after another: each header is a run of its own, and each run is found
// by a scan over the headers after it. The work must not grow with the
// square of the chain's length (65,535 headers, about 2 * 10^9 record
// decodings when every scan decodes every header again): quadratic work
// would run into ctest's time-out, and `make bench` times these images.
TEST_F(Limits, ChainOfHeadersIsCutInLinearTime) {
  FdiImageBuilder a(fdiold::kLargeBlockSize);
  for (std::uint32_t n = 0; n < 65535; ++n) {
    FileHeaderFields fields = Header(Numbered('f', n));
    fields.fileSize = fields.storedSize = 1000;
    a.Header(10, fields);
  }
  InMemory();

  EXPECT_EQ(Run(a.ImageBytes()), std::nullopt);
}

// Names at the ends of what the records can hold, and around the longest
// name (255 bytes) that the file system takes.
TEST_F(Limits, NameOfTheLongestRecordOfPartitionC) {
  // The largest chunk 0 a block holds: its name is 0xFFE0 characters.
  const std::u16string name(0xFFE0, u'n');
  CImage c;
  c.AddFile(1, CEntryBytes(0, name), {});
  c.AddFile(2, CEntryBytes(0, u"after.txt"), BytesOf("after"));

  EXPECT_EQ(Run(c.Build()), std::nullopt);

  EXPECT_EQ(
      reporter.Only("box "),
      (std::vector<std::string>{out + "/Phone/" + std::string(0xFFE0, 'n') + "|FileName Error|none",
                                "Parsing complete||information"}));
  EXPECT_EQ(testing::ReadFileBytes(out + "/Phone/after.txt"), BytesOf("after"));
}

TEST_F(Limits, NameOf0x20000CharactersInPartitionA) {
  // A header of 0x40000 bytes (the most a unit yields) without a 0x0000
  // code unit: its name runs to the end of its data, 0x20000 characters.
  // Its data begin 16 bytes before logical block 0, which holds nothing but
  // the name after the end of its table (FF FF).
  FdiBlock names(fdiold::kLargeBlockSize);
  for (std::size_t at = 0; at + 1 < static_cast<std::size_t>(fdiold::kLargeBlockSize); at += 2) {
    names.bytes()[at] = 0x00;
    names.bytes()[at + 1] = 'n';
  }
  names.Put(0, {0xFF, 0xFF}).SetLogical(0);
  // The record's fields are name characters too: folder 0x006E, data
  // object 0x006E, sizes 0x006E006E (complete).
  FdiBlock units(fdiold::kLargeBlockSize);
  units.AddRawHeader(0x6E, 0, 0x800, 0x1000, testing::kTypeHeader);
  units.AddUnit(0x6E, 0, testing::kTypeSingleData, BytesOf("data"));
  units.SetLogical(1);
  // Physically first, so that partition /c/ does not take the name block,
  // which begins with FF FF, for one of its erased blocks.
  Bytes image = units.bytes();
  image.insert(image.end(), names.bytes().begin(), names.bytes().end());

  const auto error = Run(image);

  ASSERT_TRUE(error.has_value());
  const std::string& path = error->path();
  EXPECT_EQ(path.rfind(out + "/Phone/", 0), 0u) << path.substr(0, 200);
  // Nine U+FFFF (three bytes each), then the 'n's.
  EXPECT_EQ(path.size(), out.size() + 7 + 9 * 3 + 0x1FFF7);
  EXPECT_EQ(path.find_first_not_of('n', out.size() + 7 + 9 * 3), std::string::npos);
  EXPECT_EQ(error->message(), std::strerror(ENAMETOOLONG));
}

struct NameLengthCase {
  std::size_t length;
  bool fits;
};

class NameLength : public Limits, public ::testing::WithParamInterface<NameLengthCase> {};

TEST_P(NameLength, LongestNameTheFileSystemTakes) {
  const auto [length, fits] = GetParam();
  const std::u16string name(length, u'n');
  CImage c;
  c.AddFile(1, CEntryBytes(3, name), BytesOf("c"));
  FdiImageBuilder a(fdiold::kSmallBlockSize);
  const FileHeaderFields header = testing::LongNameHeader(name, 3, 10);
  a.SingleFile(10, header, BytesOf("a"));
  a.blocks()[0].SetSignature(false);

  const auto error = Run(c.Build(a.ImageBytes()));

  const std::string cPath = out + "/c/mobile/audio/" + std::string(length, 'n');
  const std::string aPath = out + "/a/mobile/audio/" + testing::RecordName(header);
  ASSERT_EQ(testing::RecordName(header).size(), length);
  std::error_code ignored;
  EXPECT_EQ(fs::is_regular_file(cPath, ignored), fits);
  EXPECT_EQ(fs::is_regular_file(aPath, ignored), fits);
  if (fits) {
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(fs::file_size(aPath), 0x00010001u);
  } else {
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path(), aPath);
    EXPECT_EQ(reporter.Only("box "), std::vector<std::string>{cPath + "|FileName Error|none"});
  }
}

INSTANTIATE_TEST_SUITE_P(Bytes, NameLength,
                         ::testing::Values(NameLengthCase{255, true}, NameLengthCase{256, false}),
                         [](const auto& info) { return std::to_string(info.param.length); });

}  // namespace
}  // namespace veskar
