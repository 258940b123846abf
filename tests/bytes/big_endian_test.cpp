/*
 * Tests the bounded byte readers. These are big-endian 16- and 32-bit reads that fill bytes past
 * the buffer with 0x00 or 0xFF, the Inside range check, and walking a UTF-16BE name to its aligned
 * zero terminator. Offsets near the top of size_t check that no bound test wraps around.
 */
#include "bytes/big_endian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace veskar::bytes {
namespace {

using Bytes = std::vector<std::uint8_t>;
// The largest size_t. Adding a read width to it, or to one less than it, wraps around to a small
// value.
constexpr std::size_t kFar = std::numeric_limits<std::size_t>::max();

TEST(ReadBE, ReadsBigEndianAndFillsWhatLiesOutside) {
  const Bytes bytes = {0x12, 0x34, 0x80, 0x00, 0x00, 0x01, 0xFF};
  struct Case {
    std::size_t at;
    std::uint32_t be16OrZero, be16OrFF, be32OrZero;
  };
  // At 5 only 0x01 0xFF remain, so the 32-bit read places them in its top bytes, with zeros below.
  // At 6 the single 0xFF is followed by the fill value.
  const Case cases[] = {
      {0, 0x1234, 0x1234, 0x12348000},
      {2, 0x8000, 0x8000, 0x80000001},
      {5, 0x01FF, 0x01FF, 0x01FF0000},  // cut by the end
      {6, 0xFF00, 0xFFFF, 0xFF000000},
      {7, 0x0000, 0xFFFF, 0x00000000},  // just past the end
      {100, 0x0000, 0xFFFF, 0x00000000},
      {kFar - 1, 0x0000, 0xFFFF, 0x00000000},  // a sum that would wrap around
      {kFar, 0x0000, 0xFFFF, 0x00000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(ReadBE16OrZero(bytes, c.at), c.be16OrZero);
    EXPECT_EQ(ReadBE16OrFF(bytes, c.at), c.be16OrFF);
    EXPECT_EQ(ReadBE32OrZero(bytes, c.at), c.be32OrZero);
  }
  EXPECT_EQ(ReadByteOrZero(bytes, 6), 0xFF);
  EXPECT_EQ(ReadByteOrZero(bytes, 7), 0x00);
  // An empty buffer gives the fill value alone.
  EXPECT_EQ(ReadBE16OrFF({}, 0), 0xFFFF);
}

TEST(Inside, NeverWrapsAround) {
  EXPECT_TRUE(Inside(8, 0, 8));
  EXPECT_TRUE(Inside(8, 8, 0));
  EXPECT_FALSE(Inside(8, 7, 2));
  EXPECT_FALSE(Inside(8, 9, 0));
  // In both of the last two cases the sum of offset and length wraps to a small number that would
  // seem to fit in 8; both must still be false.
  EXPECT_FALSE(Inside(8, kFar, 2));
  EXPECT_FALSE(Inside(8, 2, kFar));
}

std::vector<std::uint16_t> UnitsOf(const Bytes& bytes) {
  std::vector<std::uint16_t> units;
  // Collects, in order, every unit the walker hands over.
  ForEachUtf16BEUnit(bytes, [&](std::uint16_t unit) { units.push_back(unit); });
  return units;
}

TEST(Utf16BEName, EndsAtTheTerminatorOrTheLastWholeUnit) {
  struct Case {
    const char* label;
    Bytes bytes;
    std::vector<std::uint16_t> units;
    std::optional<std::size_t> terminator;
  };
  // The name ends at the zero unit at byte 4, and a lone surrogate passes as a plain unit. In the
  // unaligned case 'b' pairs with a 0 to give 0x6200, and the terminator is the zero pair at 6,
  // not the zero bytes at 3 and 4. An odd last byte is dropped.
  const Case cases[] = {
      {"terminated", {0, 'a', 0xD8, 0x3D, 0, 0, 0, 'z'}, {'a', 0xD83D}, 4},
      {"empty name", {0, 0, 0, 'a'}, {}, 0},
      {"no bytes", {}, {}, std::nullopt},
      {"no terminator", {0, 'a', 0, 'b'}, {'a', 'b'}, std::nullopt},
      {"odd last byte", {0, 'a', 0}, {'a'}, std::nullopt},
      {"zero bytes not aligned", {0, 'a', 'b', 0, 0, 'c', 0, 0}, {'a', 0x6200, 'c'}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(UnitsOf(c.bytes), c.units);
    EXPECT_EQ(FindUtf16BETerminator(c.bytes, 0), c.terminator);
  }
  // A search that goes on from an even position finds what lies there on.
  EXPECT_EQ(FindUtf16BETerminator(Bytes{0, 0, 0, 'a', 0, 0}, 2), 4u);
  // A search starting at the end finds nothing, rather than reading past the end.
  EXPECT_EQ(FindUtf16BETerminator(Bytes{0, 0}, 2), std::nullopt);
}

}  // namespace
}  // namespace veskar::bytes
