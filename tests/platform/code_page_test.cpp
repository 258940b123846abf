/*
 * Tests narrowing of UTF-16 code units and whole names into UTF-8 or Windows-1252 bytes. It also
 * tests the check for units a code page cannot hold and whole-string conversion between a code
 * page and UTF-8. Single units run through one parameter table and names through another. In both,
 * "?" stands for each unit that cannot be written.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <vector>

namespace veskar::platform {
namespace {

struct UnitCase {
  std::uint16_t unit;
  std::string utf8;
  std::string cp1252;
};

class NarrowCodeUnitCase : public ::testing::TestWithParam<UnitCase> {};

// Each unit is narrowed on its own, so a surrogate half never meets its partner here.
TEST_P(NarrowCodeUnitCase, InBothCodePages) {
  EXPECT_EQ(NarrowCodeUnit(GetParam().unit, CodePage::Utf8), GetParam().utf8);
  EXPECT_EQ(NarrowCodeUnit(GetParam().unit, CodePage::Windows1252), GetParam().cp1252);
}

// Every "?" that stands for another code unit is a character lost.
TEST_P(NarrowCodeUnitCase, LacksWhatBecomesAQuestionMark) {
  // CodePageLacks must agree with the narrowing: it is true when the unit narrows to "?" and the
  // unit is not '?' itself. The last two checks keep a literal question mark from counting as
  // lost.
  const UnitCase& c = GetParam();
  EXPECT_EQ(CodePageLacks(c.unit, CodePage::Windows1252), c.cp1252 == "?") << c.unit;
  EXPECT_EQ(CodePageLacks(c.unit, CodePage::Utf8), c.utf8 == "?") << c.unit;
  EXPECT_FALSE(CodePageLacks('?', CodePage::Windows1252));
  EXPECT_FALSE(CodePageLacks('?', CodePage::Utf8));
}

// A whole name narrowed keeps a surrogate pair in UTF-8; a lone half and
// every half in 1252 are lost.
TEST(NarrowingLoses, CountsOnlyTheQuestionMarksThatStandForCharacters) {
  // The pair is followed by a literal '?', which NarrowingLoses must not count. UTF-8 keeps the
  // pair as four bytes, while Windows-1252 turns it into two '?'.
  const std::u16string pair = u"\U0001F600?";
  const std::u16string lone = u"\xD83D.";
  const auto loses = [](const std::u16string& name, CodePage page) {
    const std::vector<std::uint16_t> units(name.begin(), name.end());
    // NarrowingLoses compares the units with their narrowed text, so it gets exactly the units
    // NarrowUtf16 just narrowed.
    return NarrowingLoses(units, NarrowUtf16(units, page));
  };
  EXPECT_FALSE(loses(pair, CodePage::Utf8));
  EXPECT_TRUE(loses(pair, CodePage::Windows1252));
  EXPECT_TRUE(loses(lone, CodePage::Utf8));
  EXPECT_FALSE(loses(u"why?", CodePage::Windows1252));
}

INSTANTIATE_TEST_SUITE_P(
    Units, NarrowCodeUnitCase,
    ::testing::Values(UnitCase{'A', "A", "A"}, UnitCase{0x7F, "\x7F", "\x7F"},
                      // C1 controls are no characters of 1252.
                      UnitCase{0x80, "\xC2\x80", "?"}, UnitCase{0x81, "\xC2\x81", "?"},
                      UnitCase{0x9F, "\xC2\x9F", "?"}, UnitCase{0xA0, "\xC2\xA0", "\xA0"},
                      UnitCase{0xE9, "\xC3\xA9", "\xE9"}, UnitCase{0xFF, "\xC3\xBF", "\xFF"},
                      UnitCase{0x20AC, "\xE2\x82\xAC", "\x80"},
                      UnitCase{0x201A, "\xE2\x80\x9A", "\x82"},
                      UnitCase{0x2026, "\xE2\x80\xA6", "\x85"},
                      UnitCase{0x0160, "\xC5\xA0", "\x8A"},
                      UnitCase{0x2122, "\xE2\x84\xA2", "\x99"},
                      UnitCase{0x0178, "\xC5\xB8", "\x9F"}, UnitCase{0x0100, "\xC4\x80", "?"},
                      UnitCase{0x4E2D, "\xE4\xB8\xAD", "?"}, UnitCase{0xFFFF, "\xEF\xBF\xBF", "?"},
                      // Surrogate halves never stand for a character on their own.
                      UnitCase{0xD800, "?", "?"}, UnitCase{0xDBFF, "?", "?"},
                      UnitCase{0xDC00, "?", "?"}, UnitCase{0xDFFF, "?", "?"}));

struct NameCase {
  std::vector<std::uint16_t> units;
  std::string utf8;
  std::string cp1252;
};

class NarrowUtf16Case : public ::testing::TestWithParam<NameCase> {};

TEST_P(NarrowUtf16Case, InBothCodePages) {
  EXPECT_EQ(NarrowUtf16(GetParam().units, CodePage::Utf8), GetParam().utf8);
  EXPECT_EQ(NarrowUtf16(GetParam().units, CodePage::Windows1252), GetParam().cp1252);
}

// In {0xD83D, 0xD83D, 0xDE00} only the second and third units form a pair. The first high half has
// no low half after it and becomes '?', then the pair becomes four UTF-8 bytes. Windows-1252
// writes one '?' per unit.
INSTANTIATE_TEST_SUITE_P(
    Names, NarrowUtf16Case,
    ::testing::Values(
        NameCase{{}, "", ""}, NameCase{{'c', 'a', 'f', 0xE9}, "caf\xC3\xA9", "caf\xE9"},
        // In UTF-8 a pair is one character of four bytes; Windows-1252 maps each half to "?".
        NameCase{{'a', 0xD83D, 0xDE00, 'b'},
                 "a\xF0\x9F\x98\x80"
                 "b",
                 "a??b"},
        NameCase{{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF", "??"},
        // Halves out of order or alone are one "?" each.
        NameCase{{0xDE00, 0xD83D}, "??", "??"}, NameCase{{'a', 0xD83D}, "a?", "a?"},
        NameCase{{0xD83D, 'b'}, "?b", "?b"},
        NameCase{{0xD83D, 0xD83D, 0xDE00}, "?\xF0\x9F\x98\x80", "???"},
        NameCase{{0x20AC, '1'},
                 "\xE2\x82\xAC"
                 "1",
                 "\x80"
                 "1"}));

TEST(CodePage, Windows1252RoundTripsEveryDefinedByte) {
  // Byte 0 is not tried, and the five skipped bytes are the ones the test treats as undefined in
  // Windows-1252. Every other byte must come back from UTF-8 unchanged.
  for (int byte = 0x01; byte <= 0xFF; ++byte) {
    if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) continue;
    const std::string text(1, static_cast<char>(byte));
    const std::string utf8 = CodePageToUtf8(text, CodePage::Windows1252);
    EXPECT_EQ(Utf8ToCodePage(utf8, CodePage::Windows1252), text) << "byte " << byte;
  }
}

TEST(CodePage, ConversionsToAndFromUtf8) {
  EXPECT_EQ(CodePageToUtf8("caf\xE9 \x80", CodePage::Windows1252), "caf\xC3\xA9 \xE2\x82\xAC");
  // With CodePage::Utf8 both directions copy the bytes as they are, even "caf\xE9", which is not
  // valid UTF-8.
  EXPECT_EQ(CodePageToUtf8("caf\xE9", CodePage::Utf8), "caf\xE9");
  // A character Windows-1252 lacks becomes a single '?', and the '/' beside it stays where it was.
  EXPECT_EQ(Utf8ToCodePage("\xE4\xB8\xAD/\xC3\xA9", CodePage::Windows1252), "?/\xE9");
  EXPECT_EQ(Utf8ToCodePage("\xE4\xB8\xAD", CodePage::Utf8), "\xE4\xB8\xAD");
  // Malformed UTF-8 cannot become a path separator or vanish.
  EXPECT_EQ(Utf8ToCodePage("a\xC3", CodePage::Windows1252), "a?");
}

}  // namespace
}  // namespace veskar::platform
