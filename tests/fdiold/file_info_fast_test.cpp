#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/base/program_state.h"
#include "bytes/big_endian.h"
#include "fdi_writer.h"
#include "fdiold/context.h"
#include "fdiold/file_info.h"
#include "recording_reporter.h"

namespace veskar::fdiold {
namespace {

using platform::CodePage;
using testing::Bytes;
using testing::FdiBlock;

// The record decoded from a copy of the unit's whole data, the plain way.
TFileInfo WholeUnitRecord(const FdiContext& ctx, const TFDIUnit& unit) {
  std::vector<std::uint8_t> data(UnitDataLength(unit));
  ReadUnitData(ctx.Image, unit, data);
  TFileInfo info;
  info.Name = NameFromUtf16BE(data, ctx.codePage());
  info.Folder = bytes::ReadBE16OrZero(data, 96);
  info.FileSize = static_cast<std::int32_t>(bytes::ReadBE32OrZero(data, 84));
  info.StoredSize = static_cast<std::int32_t>(bytes::ReadBE32OrZero(data, 112));
  info.Stamp = static_cast<std::int32_t>(bytes::ReadBE32OrZero(data, 76));
  info.Attr = data.size() > 95 ? data[95] : 0;
  info.HeaderBlock = unit.Block;
  info.DataId = bytes::ReadBE16OrZero(data, 98);
  return info;
}

class ReadFileInfoFastTest : public ::testing::Test {
 protected:
  // Every unit of logical block `block` as the collection pass reads it.
  std::vector<TFDIUnit> UnitsOf(std::uint16_t block) {
    std::vector<TFDIUnit> units;
    TFDIUnit unit;
    for (std::uint16_t slot = 0; ReadUnitHeader(ctx.Image, block, slot, unit); ++slot) {
      units.push_back(unit);
    }
    return units;
  }

  TFileInfo Read(const TFDIUnit& unit) {
    TFileInfo info;
    ReadFileInfo(ctx.headers(), unit, info);
    return info;
  }

  app::ProgramState program;
  testing::RecordingReporter reporter;
  FdiContext ctx{program, reporter};
};

// Names end anywhere: inside the fixed fields, past them, past a read piece,
// at the end of the data without a terminator; units reach past their block
// and past the image. Each record is read twice (the second time from what
// was kept), and again under the other code page.
TEST_F(ReadFileInfoFastTest, MatchesTheWholeUnitDecode) {
  std::mt19937 random(1234);
  auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const std::uint8_t alphabet[] = {0x00, 0x00, 0x41, 0x7A, 0xE9, 0xD8, 0x4E, 0xFF};
  const std::size_t nameLengths[] = {0, 1, 37, 57, 58, 59, 60, 200, 2100, 2105, 4200, 5000};
  for (int image = 0; image < 10; ++image) {
    SCOPED_TRACE(image);
    FdiBlock block;
    std::size_t used = 0;
    while (used < 0x20000) {
      if (below(16) == 0) {
        // Size and position in 128-byte units, anywhere.
        block.AddRawHeader(7, 0,
                           static_cast<std::uint16_t>(below(16) == 0 ? below(0x900) : below(0x40)),
                           static_cast<std::uint16_t>(below(0x900)), testing::kTypeHeader);
        continue;
      }
      const std::size_t nameUnits = nameLengths[below(std::size(nameLengths))] + below(3);
      Bytes data(below(4) == 0 ? below(12000) + 1 : 116 + below(64));
      for (std::size_t at = 0; at < data.size(); ++at) {
        data[at] = at < nameUnits * 2 ? alphabet[2 + below(std::size(alphabet) - 2)]
                                      : alphabet[below(std::size(alphabet))];
      }
      if (nameUnits * 2 + 1 < data.size() && below(4) != 0) {
        data[nameUnits * 2] = 0;
        data[nameUnits * 2 + 1] = 0;
      }
      block.AddUnit(7, 0, testing::kTypeHeader, data);
      used += data.size() + 140;
    }
    ctx.Image = testing::LogicalImage({FdiBlock(), block});
    const std::vector<TFDIUnit> units = UnitsOf(1);
    for (const CodePage page : {CodePage::Utf8, CodePage::Windows1252, CodePage::Utf8}) {
      program.fs().setCodePage(page);
      for (const TFDIUnit& unit : units) {
        SCOPED_TRACE(unit.Slot);
        const TFileInfo expected = WholeUnitRecord(ctx, unit);
        ASSERT_EQ(Read(unit), expected);
        ASSERT_EQ(Read(unit), expected);
        ASSERT_EQ(ReadDataId(ctx.Image, unit), expected.DataId);
      }
    }
  }
}

// A context outlives images in tests, and a header in a new image may sit
// where one of the old image sat.
TEST_F(ReadFileInfoFastTest, FollowsANewImageAtTheSamePlace) {
  TFileInfo read;
  for (const char16_t* name : {u"first.txt", u"other.txt", u"first.txt"}) {
    FdiBlock block;
    block.AddUnit(7, 0, testing::kTypeHeader,
                  testing::FileHeaderRecord({.name = name, .stamp = 3}));
    ctx.Image = testing::LogicalImage({FdiBlock(), block});
    const TFileInfo info = Read(UnitsOf(1).at(0));
    EXPECT_EQ(info, WholeUnitRecord(ctx, UnitsOf(1).at(0)));
    EXPECT_NE(info, read);
    read = info;
  }
  FdiBlock block;
  block.AddUnit(7, 0, testing::kTypeHeader,
                testing::FileHeaderRecord({.name = u"first.txt", .stamp = 4}));
  ctx.Image = testing::LogicalImage({FdiBlock(), block});
  EXPECT_EQ(Read(UnitsOf(1).at(0)).Stamp, 4);
}

// A hostile image can point thousands of headers at the same data of
// kBufferSize bytes: those bytes are decoded once, however many headers and
// passes read them.
TEST_F(ReadFileInfoFastTest, HeadersSharingTheirDataAreDecodedOnce) {
  FdiBlock block;
  Bytes record(20000 * 2 + 2, 0);
  for (std::size_t at = 0; at < 20000 * 2; at += 2) record[at + 1] = 'n';
  block.AddUnit(7, 0, testing::kTypeHeader, record);
  ctx.Image = testing::LogicalImage({FdiBlock(), block});
  const TFDIUnit first = UnitsOf(1).at(0);
  const auto size128 = static_cast<std::uint16_t>(first.Size / 128);
  const auto position128 = static_cast<std::uint16_t>((kLargeBlockSize - 16 - first.Offset) / 128);
  for (int copy = 0; copy < 200; ++copy) {
    block.AddRawHeader(7, 0, size128, position128, testing::kTypeHeader);
  }
  // The same start with a shorter length is other data: its name is cut.
  block.AddRawHeader(7, 0, 2, position128, testing::kTypeHeader);
  ctx.Image = testing::LogicalImage({FdiBlock(), block});
  const std::vector<TFDIUnit> units = UnitsOf(1);
  ASSERT_EQ(units.size(), 202u);
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t k = 0; k + 1 < units.size(); ++k) {
      ASSERT_EQ(Read(units[k]).Name, std::string(20000, 'n'));
    }
    EXPECT_EQ(Read(units.back()).Name, std::string(128, 'n'));
  }
  EXPECT_EQ(ctx.HeaderRecords.size(), 2u);
}

}  // namespace
}  // namespace veskar::fdiold
