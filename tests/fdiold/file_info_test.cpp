/*
 * Tests that file-header records are decoded from an image's units into TFileInfo. NameFromUtf16BE
 * is checked first on raw bytes, then ReadFileInfo on one header placed with HeaderUnit, then
 * ContentState on sizes alone. Each ReadFileInfoTest case builds a fresh two-block logical image
 * and points the context at it, so header-record tests share no image.
 */
#include "fdiold/file_info.h"

#include <gtest/gtest.h>

#include "app/base/program_state.h"
#include "fdi_writer.h"
#include "fdiold/context.h"
#include "recording_reporter.h"

namespace veskar::fdiold {
namespace {

using platform::CodePage;
using testing::Bytes;
using testing::FdiBlock;
using testing::FileHeaderFields;

struct NameCase {
  const char* label;
  Bytes bytes;
  CodePage page;
  std::string name;
};

// Only an aligned pair of zero bytes ends a name: in the last case the units are 0x0061, 0x6200,
// 0x0063, 0x0000, giving "a", U+6200 as UTF-8, then "c". A trailing odd byte is dropped, and a
// character the code page lacks becomes "?".
TEST(NameFromUtf16BE, DecodesUpToTheTerminator) {
  const NameCase cases[] = {
      {"ascii", {0, 'a', 0, '.', 0, 't', 0, 'x', 0, 't', 0, 0, 0, 'z'}, CodePage::Utf8, "a.txt"},
      {"empty", {0, 0, 0, 'a', 0, 0}, CodePage::Utf8, ""},
      {"no bytes", {}, CodePage::Utf8, ""},
      {"1252 has it", {0x00, 0xE9, 0, 0}, CodePage::Windows1252, "\xE9"},
      {"1252 lacks it", {0x4E, 0x2D, 0, 0}, CodePage::Windows1252, "?"},
      {"utf-8", {0x00, 0xE9, 0x4E, 0x2D, 0, 0}, CodePage::Utf8, "\xC3\xA9\xE4\xB8\xAD"},
      // Each half of a surrogate pair is narrowed on its own.
      {"pair", {0xD8, 0x3D, 0xDE, 0x00, 0, 0}, CodePage::Utf8, "??"},
      {"no terminator", {0, 'a', 0, 'b'}, CodePage::Utf8, "ab"},
      {"odd last byte", {0, 'a', 0, 'b', 0}, CodePage::Utf8, "ab"},
      {"terminator not aligned",
       {0, 'a', 'b', 0, 0, 'c', 0, 0},
       CodePage::Utf8,
       "a\xE6\x88\x80"
       "c"},
  };
  for (const NameCase& c : cases) {
    // The label names the failing case in the test output.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(NameFromUtf16BE(c.bytes, c.page), c.name);
  }
}

class ReadFileInfoTest : public ::testing::Test {
 protected:
  // Places `header` in slot 0 of logical block 1.
  TFDIUnit HeaderUnit(const FdiBlock& header) {
    // An empty block 0 comes first so the header lands in logical block 1, which ReadsEveryField
    // then expects in HeaderBlock.
    ctx.Image = testing::LogicalImage({FdiBlock(), header});
    TFDIUnit unit;
    // EXPECT_TRUE rather than ASSERT_TRUE because a fatal assertion cannot return from a helper
    // that has a return value.
    EXPECT_TRUE(ReadUnitHeader(ctx.Image, 1, 0, unit));
    return unit;
  }

  app::ProgramState program;
  testing::RecordingReporter reporter;
  FdiContext ctx{program, reporter};
};

TEST_F(ReadFileInfoTest, ReadsEveryField) {
  FdiBlock block;
  block.AddUnit(7, 0, testing::kTypeHeader,
                testing::FileHeaderRecord({.name = u"photo.jpg",
                                           .stamp = -5,
                                           .fileSize = static_cast<std::int32_t>(0x80000000u),
                                           .storedSize = 4096,
                                           .attr = 0x10,
                                           .folder = 0xFFFE,
                                           .dataId = 40}));
  TFileInfo info;
  ReadFileInfo(ctx.headers(), HeaderUnit(block), info);
  EXPECT_EQ(info.Name, "photo.jpg");
  EXPECT_EQ(info.Stamp, -5);
  // A stored 0x80000000 is read as a signed 32-bit value, so it comes back as INT32_MIN rather
  // than being rejected.
  EXPECT_EQ(info.FileSize, INT32_MIN);
  EXPECT_EQ(info.StoredSize, 4096);
  EXPECT_EQ(info.Attr, 0x10);
  EXPECT_EQ(info.Folder, 0xFFFE);
  EXPECT_EQ(info.DataId, 40);
  EXPECT_EQ(info.HeaderBlock, 1);
  // FileSize and StoredSize differ, so the content counts as partial.
  EXPECT_EQ(ContentState(info), csPartial);
}

TEST_F(ReadFileInfoTest, NamesAreNarrowedWithTheProgramsCodePage) {
  program.fs().setCodePage(CodePage::Windows1252);
  FdiBlock block;
  block.AddUnit(7, 0, testing::kTypeHeader,
                testing::FileHeaderRecord({.name = u"caf\u00e9\u4e2d", .dataId = 7}));
  TFileInfo info;
  ReadFileInfo(ctx.headers(), HeaderUnit(block), info);
  EXPECT_EQ(info.Name, "caf\xE9?");
}

// A long name runs into the fixed fields: the name goes on to its
// terminator while the fields are still read at their offsets.
TEST_F(ReadFileInfoTest, LongNameOverlapsTheFixedFields) {
  Bytes record = testing::FileHeaderRecord({.name = u"", .stamp = 0x00410042, .dataId = 9});
  for (std::size_t at = 0; at < 76; at += 2) {
    record[at] = 0;
    record[at + 1] = 'x';
  }
  FdiBlock block;
  block.AddUnit(7, 0, testing::kTypeHeader, record);
  TFileInfo info;
  ReadFileInfo(ctx.headers(), HeaderUnit(block), info);
  // The 38 'x' units fill bytes 0 to 75; the stamp's bytes 00 41 00 42 at offset 76 continue the
  // name as "AB", and the zero pair after it ends the name.
  EXPECT_EQ(info.Name, std::string(38, 'x') + "AB");
  EXPECT_EQ(info.Stamp, 0x00410042);
  EXPECT_EQ(info.DataId, 9);
}

TEST_F(ReadFileInfoTest, NameWithoutTerminatorEndsWithTheUnitsData) {
  Bytes record(128);
  for (std::size_t at = 0; at < record.size(); at += 2) record[at + 1] = 'n';
  FdiBlock block;
  block.AddUnit(7, 0, testing::kTypeHeader, record);
  TFileInfo info;
  ReadFileInfo(ctx.headers(), HeaderUnit(block), info);
  EXPECT_EQ(info.Name, std::string(64, 'n'));
  // DataId is read at offset 98, which holds the unit 0x00 'n'.
  EXPECT_EQ(info.DataId, 'n');
}

TEST_F(ReadFileInfoTest, HeaderOfSizeZeroGivesAnEmptyRecord) {
  FdiBlock block;
  block.AddUnit(1, 0, testing::kTypeHeader, testing::FileHeaderRecord({.name = u"old"}));
  // A raw header of size 0 in slot 1, behind a real record in slot 0.
  block.AddRawHeader(7, 0, 0, 1, testing::kTypeHeader);
  ctx.Image = testing::LogicalImage({FdiBlock(), block});
  TFDIUnit unit;
  ASSERT_TRUE(ReadUnitHeader(ctx.Image, 1, 1, unit));

  // Every field is pre-filled so the check shows that ReadFileInfo clears them all; only
  // HeaderBlock comes from the unit.
  TFileInfo info{"stale", 1, 2, 3, 4, 5, 6, 7};
  ReadFileInfo(ctx.headers(), unit, info);
  TFileInfo empty;
  empty.HeaderBlock = 1;
  EXPECT_EQ(info, empty);
}

TEST(ContentState, BySizes) {
  struct Case {
    std::int32_t fileSize;
    std::int32_t storedSize;
    TContentState state;
  };
  // Both zero is empty, equal non-zero sizes are complete even when negative, and any other pair
  // is partial.
  const Case cases[] = {{0, 0, csEmpty},     {100, 100, csComplete}, {100, 0, csPartial},
                        {0, 100, csPartial}, {-1, -1, csComplete},   {100, 99, csPartial}};
  for (const Case& c : cases) {
    TFileInfo info;
    info.FileSize = c.fileSize;
    info.StoredSize = c.storedSize;
    EXPECT_EQ(ContentState(info), c.state) << c.fileSize << " " << c.storedSize;
  }
}

}  // namespace
}  // namespace veskar::fdiold
