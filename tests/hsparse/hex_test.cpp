/*
 * Tests the hex readers. HexDigit maps one character to a value. HexByte, HexWord and HexDword
 * read two, four and eight digits at a uint16_t index that they move forward. HexToBytes fills a
 * byte vector from the start of the text. A read past the text or past the byte buffer kills the
 * process.
 */
#include "hsparse/hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veskar::hsparse {
namespace {

// No character is rejected: characters outside 0-9, A-F and a-f still give a value. The table
// fixes those values, so any change to the mapping shows up here.
TEST(HexDigit, DecodesDigitsInEitherCaseAndNeverRejects) {
  struct Case {
    char c;
    int value;
  };
  const Case cases[] = {
      {'0', 0},  {'9', 9}, {'A', 10}, {'F', 15},  {'a', 10},   {'f', 15},    {'G', 16},
      {'z', 35}, {':', 3}, {'{', 68}, {' ', 240}, {'\0', 208}, {'\x80', 73}, {'\xff', 200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexDigit(c.c), c.value) << "character code " << static_cast<int>(c.c);
  }
}

TEST(HexNumbers, ReadMostSignificantFirstAndAdvance) {
  const std::string text = "xx4aFF0000004a004AffffFFFFGG";
  std::uint16_t at = 2;
  EXPECT_EQ(HexByte(text, at), 0x4A);
  EXPECT_EQ(at, 4);
  EXPECT_EQ(HexByte(text, at), 0xFF);
  // HexDword reads the eight digits "0000004a" as 74, so at moves from 6 to 14. HexWord then reads
  // "004A" and leaves at at 18.
  EXPECT_EQ(HexDword(text, at), 74u);
  EXPECT_EQ(at, 14);
  EXPECT_EQ(HexWord(text, at), 74);
  EXPECT_EQ(HexDword(text, at), 0xFFFFFFFFu);
  // Not hex: 16 * 16 + 16, modulo 256.
  EXPECT_EQ(HexByte(text, at), 16);
  EXPECT_EQ(at, 28);
}

TEST(HexToBytes, FillsTheBufferFromItsStartWhileCharactersRemain) {
  struct Case {
    std::uint16_t start;
    std::uint16_t count;
    std::vector<std::uint8_t> expected;
  };
  const std::string text = "zz0102aBff";
  // count is in hex characters, so {2, 8} decodes "0102aBff" into four bytes.
  const Case cases[] = {
      {2, 8, {0x01, 0x02, 0xAB, 0xFF}},
      {4, 4, {0x02, 0xAB}},
      {2, 0, {}},
      // An odd count still takes the pair that it starts.
      {2, 3, {0x01, 0x02}},
  };
  for (const Case& c : cases) {
    // The buffer starts filled with 0xEE and the expectation is padded to eight bytes. This checks
    // that every byte after the decoded ones is left alone.
    std::vector<std::uint8_t> bytes(8, 0xEE);
    HexToBytes(text, bytes, c.start, c.count);
    std::vector<std::uint8_t> expected = c.expected;
    expected.resize(8, 0xEE);
    EXPECT_EQ(bytes, expected) << "start " << c.start << " count " << c.count;
  }
}

TEST(HexToBytes, RefusesToLeaveItsBuffers) {
  const std::string text = "0102";
  std::uint16_t at = 3;
  // Starting at 3 needs characters 3 and 4 of a four-character text, and index 4 is past the end.
  EXPECT_DEATH(HexByte(text, at), "hex digits beyond the text buffer");
  std::vector<std::uint8_t> bytes(4);
  // Six characters are asked for from a text of four. Then four characters, which make two bytes,
  // are asked for into a one-byte buffer.
  EXPECT_DEATH(HexToBytes(text, bytes, 0, 6), "hex digits beyond the text buffer");
  std::vector<std::uint8_t> one(1);
  EXPECT_DEATH(HexToBytes(text, one, 0, 4), "hex bytes beyond the byte buffer");
}

}  // namespace
}  // namespace veskar::hsparse
