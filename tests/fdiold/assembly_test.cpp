// Whole assemblies on random runs: the writers, whose run stays indexed from
// the first map table to the last, against the literal builders on a plain
// list. Every deletion of one build must show in the names, counts and
// ordinals that the next builds of the same run read.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "chain_builder.h"
#include "fdi_job.h"
#include "fdiold/file_writer.h"
#include "fdiold/lists.h"
#include "fdiold/seem_files.h"
#include "lists_reference.h"

namespace veskar::fdiold {
namespace {

using testing::Bytes;
using testing::ChainBuilder;
using testing::EntryFields;
using testing::FdiJob;

constexpr std::uint16_t kNone = 0xFFFF;
constexpr std::int32_t kFileSize = 2048;

// What an assembly left: the file (when one was written), the log and the run.
struct Outcome {
  bool written = false;
  Bytes bytes;
  std::string log;
  TFileChain run;
  friend bool operator==(const Outcome&, const Outcome&) = default;
  friend void PrintTo(const Outcome& o, std::ostream* os) {
    *os << (o.written ? "written, " : "not written, ") << o.bytes.size() << " bytes; run";
    for (const TFDIUnit& u : o.run) {
      *os << " [" << static_cast<int>(u.Kind) << " " << u.Block << "_" << u.Slot << " i"
          << u.Instance << " o" << u.Ordinal << " s" << u.Stamp << "]";
    }
    *os << "; log " << o.log;
  }
};

Outcome Read(const FdiJob& job, const std::string& file, const TFileChain& run) {
  Outcome out;
  out.written = std::filesystem::exists(job.dir / file);
  if (out.written) out.bytes = testing::ReadFileBytes(job.dir / file);
  out.log = job.log.text;
  out.run = run;
  return out;
}

// Runs of data blocks, maps and map tables over a few blocks, so that the
// stretches of one block interleave; table entries name units by ordinals
// near the ones they carry, and mark as stale places that hold units of every
// kind, places that hold none, and units that an earlier table removed.
class RandomAssembly : public ::testing::Test {
 protected:
  struct Image {
    ChainBuilder units{4};
    TFileChain run;
    std::uint16_t instanceCount = 0;
  };

  Image RandomImage() {
    Image out;
    ChainBuilder& units = out.units;
    std::vector<TFDIUnit> made;
    const std::size_t length = 1 + random() % 40;
    for (std::size_t k = 0; k < length; ++k) {
      const std::uint16_t block = Below(3);
      const std::uint32_t pick = random() % 8;
      if (pick < 4) {
        const Bytes data(1 + random() % 20, static_cast<std::uint8_t>(k));
        made.push_back(units.Add(block, testing::kTypeDataBlock, data, Below(3)));
      } else if (pick < 7) {
        made.push_back(units.Map(block, Entries(made, 4), Below(4) == 0 ? 1 : 0));
      } else {
        made.push_back(units.MapTable(block, Entries(made, 3), Below(4) == 0 ? 1 : 0));
      }
    }
    for (TFDIUnit unit : made) {
      unit.Stamp = 1 + Below(3);
      unit.Ordinal = Below(4);
      out.run.push_back(unit);
    }
    if (random() % 3 == 0) std::shuffle(out.run.begin(), out.run.end(), random);
    out.instanceCount = Below(4);
    if (random() % 2 == 0) NumberMaps(out.run);
    if (random() % 2 == 0) NumberDataBlocks(out.run, out.instanceCount);
    return out;
  }

  std::vector<EntryFields> Entries(const std::vector<TFDIUnit>& made, std::uint32_t most) {
    std::vector<EntryFields> entries;
    const std::size_t count = random() % (most + 1);
    for (std::size_t k = 0; k < count; ++k) {
      EntryFields entry{Below(3), static_cast<std::uint16_t>(1 + Below(4))};
      if (!made.empty() && random() % 3 != 0) {
        const TFDIUnit& stale = made[random() % made.size()];
        entry.staleBlock = stale.Block;
        entry.staleSlot = stale.Slot;
      } else if (random() % 2 == 0) {
        entry.staleBlock = Below(3);
        entry.staleSlot = Below(8);
      } else {
        entry.staleBlock = kNone;
      }
      entries.push_back(entry);
    }
    return entries;
  }

  std::uint16_t Below(std::uint32_t n) { return static_cast<std::uint16_t>(random() % n); }

  std::mt19937 random{20251218};
};

TFileInfo FileInfo() {
  TFileInfo info;
  info.Name = "f.bin";
  info.FileSize = info.StoredSize = kFileSize;
  info.Stamp = 1;
  return info;
}

TEST_F(RandomAssembly, FileWriterAgreesWithTheLiteralBuilders) {
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const Image image = RandomImage();

    FdiJob fast(true);
    fast.ctx.Image = image.units.Image();
    TFileChain fastRun = image.run;
    WriteAFile(fast.ctx, fastRun, FileInfo(), image.instanceCount, 0);

    FdiJob literal(true);
    literal.ctx.Image = image.units.Image();
    TFileChain literalRun = image.run;
    literal.ctx.LogLine("\r\nWriting file f.bin");
    Outcome expected;
    expected.written = literal::AssembleFile(literal.ctx, literalRun, image.instanceCount,
                                             kFileSize, expected.bytes);
    if (expected.written) expected.bytes.resize(kFileSize, 0);
    expected.log = literal.log.text;
    expected.run = literalRun;

    EXPECT_EQ(Read(fast, "Phone/f.bin", fastRun), expected);
  }
}

TEST_F(RandomAssembly, SeemWriterAgreesWithTheLiteralBuilders) {
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const Image image = RandomImage();

    FdiJob fast(true);
    fast.ctx.Image = image.units.Image();
    TFileChain fastList = image.run;
    WriteSeemFile(fast.ctx, fastList, 0, image.instanceCount);

    FdiJob literal(true);
    literal.ctx.Image = image.units.Image();
    TFileChain literalList = image.run;
    literal.ctx.LogLine("\r\nWriting seem block0");
    Outcome expected;
    expected.written = CountUnits(literalList, UnitKind::Map, 0) != 0 &&
                       CountUnits(literalList, UnitKind::MapTable, 0) != 0;
    if (expected.written) {
      const auto limit = static_cast<std::size_t>(literal.ctx.Image.Size());
      expected.bytes =
          literal::AssembleSeemRecord(literal.ctx, literalList, image.instanceCount, limit);
    }
    expected.log = literal.log.text;
    expected.run = literalList;

    EXPECT_EQ(Read(fast, "SEEMFILES/SB0.dat", fastList), expected);
  }
}

}  // namespace
}  // namespace veskar::fdiold
