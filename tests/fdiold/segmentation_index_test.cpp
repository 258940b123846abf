// The segmentation answers from an index of the object's chain; here it is
// held against the literal one, which rescans the chain for every run, on
// many random chains.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/base/program_state.h"
#include "chain_builder.h"
#include "fdiold/context.h"
#include "fdiold/segmentation.h"
#include "recording_reporter.h"
#include "segmentation_reference.h"

namespace veskar::fdiold {
namespace {

using testing::ChainBuilder;
using testing::FileHeaderFields;

// One call of NextFileRun: what went in, what came out, and the chain after.
struct Call {
  std::uint16_t first = 0;
  bool found = false;
  std::uint16_t last = 0;
  TFileInfo info;
  TFileChain chain;
};

std::string Describe(const TFileInfo& info) {
  return info.Name.substr(0, 12) + "(" + std::to_string(info.Name.size()) + ") f" +
         std::to_string(info.Folder) + " s" + std::to_string(info.StoredSize) + "/" +
         std::to_string(info.FileSize) + " t" + std::to_string(info.Stamp) + " b" +
         std::to_string(info.HeaderBlock) + " a" + std::to_string(info.Attr) + " d" +
         std::to_string(info.DataId);
}

std::string Describe(const TFileChain& chain) {
  std::string text;
  for (const TFDIUnit& unit : chain) {
    text += std::string(1, "hdsmto"[static_cast<int>(unit.Kind)]) + std::to_string(unit.Block) +
            "_" + std::to_string(unit.Slot) + " ";
  }
  return text;
}

std::string Describe(const Call& call) {
  return "first " + std::to_string(call.first) + (call.found ? " found" : " none") + " last " +
         std::to_string(call.last) + " info " + Describe(call.info) + " chain " +
         Describe(call.chain);
}

std::vector<std::string> Describe(const std::vector<Call>& calls) {
  std::vector<std::string> text;
  for (const Call& call : calls) text.push_back(Describe(call));
  return text;
}

// Calls `next` as the driver cuts an object: from 0, each run after the one
// before, up to the last unit the chain held at the start. The outputs start
// out with values no call gives, so that one left alone shows.
template <typename Next>
std::vector<Call> CutAsTheDriver(TFileChain& chain, Next next) {
  std::vector<Call> calls;
  const std::size_t unitsAtEntry = chain.size();
  std::uint16_t first = 0;
  for (;;) {
    Call call;
    call.first = first;
    call.last = 0xBEEF;
    call.info.Name = "untouched";
    call.found = next(first, call.last, call.info);
    call.chain = chain;
    calls.push_back(call);
    if (!call.found || call.last < first || call.last >= chain.size()) break;
    if (call.last + 1u >= unitsAtEntry) break;
    first = static_cast<std::uint16_t>(call.last + 1);
  }
  return calls;
}

// Random chains of a few blocks, whose headers draw on a small pool of names,
// folders (the renaming folder 7 among them), content states and stored sizes
// around the limit of small files, so that runs often share names and sizes.
class RandomChains {
 public:
  explicit RandomChains(unsigned seed) : random_(seed) {}

  TFileChain Next(FdiContext& ctx, std::size_t longest) {
    ChainBuilder units(4);
    TFileChain chain;
    const std::size_t length = 1 + Pick(longest);
    for (std::size_t i = 0; i < length; ++i) {
      const auto block = static_cast<std::uint16_t>(1 + Pick(3));
      const std::size_t kind = Pick(100);
      if (kind < 55) {
        chain.push_back(units.Header(block, HeaderFields()));
      } else if (kind < 85) {
        chain.push_back(units.Data(block, static_cast<std::uint16_t>(Pick(2))));
      } else if (kind < 90) {
        chain.push_back(units.Single(block));
      } else if (kind < 95) {
        chain.push_back(units.Map(block, {}));
      } else {
        chain.push_back(units.MapTable(block, {}));
      }
    }
    ctx.Image = units.Image();
    return chain;
  }

 private:
  std::size_t Pick(std::size_t count) { return random_() % count; }

  FileHeaderFields HeaderFields() {
    if (Pick(8) == 0) return LongNameFields();
    static const std::u16string kNames[] = {u"A", u"B", u"C"};
    static const std::uint16_t kFolders[] = {0, 7, 7, 3};
    static const std::int32_t kStoredSizes[] = {0, 600, 640, 641, 1000};
    FileHeaderFields fields;
    fields.name = kNames[Pick(3)];
    fields.folder = kFolders[Pick(4)];
    fields.stamp = static_cast<std::int32_t>(Pick(3));
    fields.dataId = 1;
    switch (Pick(4)) {
      case 0:  // empty
        break;
      case 1:  // partial
        fields.storedSize = kStoredSizes[Pick(5)];
        fields.fileSize = fields.storedSize + 500;
        break;
      default:  // complete, or empty when nothing was stored
        fields.storedSize = fields.fileSize = kStoredSizes[Pick(5)];
        break;
    }
    return fields;
  }

  // A name longer than the index keeps. The record's fields lie inside such
  // a name, so they are chosen without 0x0000 code units, and they are part
  // of it: the same name needs the same fields.
  FileHeaderFields LongNameFields() {
    FileHeaderFields fields;
    fields.name = std::u16string(300, u'L') + (Pick(2) == 0 ? u"x" : u"y");
    fields.stamp = 0x00010001;
    fields.attr = 1;
    fields.folder = 7;
    fields.dataId = 1;
    fields.storedSize = 0x00011000;
    fields.fileSize = Pick(2) == 0 ? fields.storedSize : 0x00012000;
    return fields;
  }

  std::mt19937 random_;
};

class SegmentationIndexTest : public ::testing::Test {
 protected:
  std::size_t LongNames(const TFileChain& chain) const {
    std::size_t count = 0;
    for (const TFDIUnit& unit : chain) {
      TFileInfo info;
      if (unit.Kind == UnitKind::Header) ReadFileInfo(ctx.headers(), unit, info);
      if (info.Name.size() > 300) ++count;
    }
    return count;
  }

  app::ProgramState program;
  testing::RecordingReporter reporter;
  FdiContext ctx{program, reporter};
};

TEST_F(SegmentationIndexTest, CutsRandomChainsAsTheLiteralSegmentation) {
  struct Size {
    std::size_t longest;
    int chains;
  };
  std::size_t longNames = 0;
  for (const Size size : {Size{8, 4000}, Size{40, 3000}, Size{200, 200}}) {
    RandomChains chains(static_cast<unsigned>(size.longest));
    for (int n = 0; n < size.chains; ++n) {
      const TFileChain start = chains.Next(ctx, size.longest);
      SCOPED_TRACE("chain " + Describe(start));

      TFileChain literal = start;
      const std::vector<Call> expected =
          CutAsTheDriver(literal, [&](std::uint16_t first, std::uint16_t& last, TFileInfo& info) {
            return reference::NextFileRun(ctx.headers(), literal, first, last, info);
          });
      TFileChain indexed = start;
      ChainIndex index(ctx.headers(), indexed);
      const std::vector<Call> actual =
          CutAsTheDriver(indexed, [&](std::uint16_t first, std::uint16_t& last, TFileInfo& info) {
            return NextFileRun(index, first, last, info);
          });
      ASSERT_EQ(Describe(actual), Describe(expected));
      longNames += LongNames(start);
    }
  }
  // Names the index does not keep are compared another way.
  EXPECT_GT(longNames, 0u);
}

TEST_F(SegmentationIndexTest, SingleCallsFromEveryFirstUnitAsTheLiteralSegmentation) {
  RandomChains chains(7);
  for (int n = 0; n < 1500; ++n) {
    const TFileChain start = chains.Next(ctx, 30);
    SCOPED_TRACE("chain " + Describe(start));
    for (std::size_t first = 0; first <= start.size() + 1; ++first) {
      SCOPED_TRACE("first " + std::to_string(first));
      Call expected;
      expected.first = static_cast<std::uint16_t>(first);
      expected.chain = start;
      expected.found = reference::NextFileRun(ctx.headers(), expected.chain, expected.first,
                                              expected.last, expected.info);
      Call actual;
      actual.first = static_cast<std::uint16_t>(first);
      actual.chain = start;
      actual.found =
          NextFileRun(ctx.headers(), actual.chain, actual.first, actual.last, actual.info);
      ASSERT_EQ(Describe(actual), Describe(expected));
    }
  }
}

TEST_F(SegmentationIndexTest, DropsRepeatedHeadersAsTheLiteralSegmentation) {
  RandomChains chains(11);
  for (int n = 0; n < 3000; ++n) {
    const TFileChain start = chains.Next(ctx, 30);
    SCOPED_TRACE("run " + Describe(start));
    TFileChain expected = start;
    reference::DropRepeatedHeaders(ctx.headers(), expected);
    TFileChain actual = start;
    DropRepeatedHeaders(ctx.headers(), actual);
    ASSERT_EQ(Describe(actual), Describe(expected));
  }
}

}  // namespace
}  // namespace veskar::fdiold
