/*
 * Tests the text escaping helpers: DecodeUtf8At on well-formed sequences, JSON quoting with its
 * control-character escapes and its replacement of ill-formed UTF-8, the optional JsonStyle flags,
 * and XML text escaping, which also replaces code points XML cannot carry. The shared kIllFormed
 * table drives the replacement checks for both JSON and XML. CountReplacements turns each output
 * into a count that is compared with the table.
 */
#include "evidence/text_escape.h"

#include <gtest/gtest.h>

namespace veskar::evidence {
namespace {

// UTF-8 bytes of U+FFFD, the character each invalid stretch is replaced by.
const std::string kFffd = "\xEF\xBF\xBD";

// Ill-formed UTF-8, each with the number of U+FFFD it decodes to (one per
// maximal subpart).
const struct {
  const char* what;
  std::string bytes;
  // Expected U+FFFD count. For example, the three surrogate bytes give three because no valid
  // sequence can start that way, while the truncated pair E2 82 is one maximal subpart and gives
  // one.
  int replacements;
} kIllFormed[] = {
    {"a stray continuation byte", "\x80", 1},
    {"two stray continuation bytes", "\x80\xBF", 2},
    {"an overlong two-byte form", "\xC0\x80", 2},
    {"a lead byte that starts nothing", "\xF5\x80\x80\x80", 4},
    {"a truncated three-byte sequence", "\xE2\x82", 1},
    {"a truncated sequence before ASCII", std::string("\xE2\x82") + "A", 1},
    {"an overlong three-byte form", "\xE0\x80\x80", 3},
    {"a surrogate", "\xED\xA0\x80", 3},
    {"above U+10FFFF", "\xF4\x90\x80\x80", 4},
    {"a truncated four-byte sequence at the end", "\xF0\x9F\x98", 1},
    {"Windows-1252 e acute", "\xE9", 1},
};

int CountReplacements(const std::string& text) {
  int count = 0;
  // Searching resumes three bytes on, past the match, so adjacent replacements are each counted
  // and matches never overlap.
  for (std::size_t at = text.find(kFffd); at != std::string::npos; at = text.find(kFffd, at + 3)) {
    ++count;
  }
  return count;
}

TEST(DecodeUtf8At, ValidSequencesKeepTheirCodePoints) {
  const struct {
    std::string bytes;
    char32_t code;
  } cases[] = {{"A", U'A'},
               {"\xC3\xA9", U'\u00E9'},
               {"\xE2\x82\xAC", U'\u20AC'},
               {"\xEF\xBF\xBF", U'\uFFFF'},
               {"\xF0\x9F\x98\x80", U'\U0001F600'},
               {"\xF4\x8F\xBF\xBF", U'\U0010FFFF'}};
  for (const auto& c : cases) {
    const Utf8Step step = DecodeUtf8At(c.bytes, 0);
    EXPECT_TRUE(step.valid) << c.bytes;
    EXPECT_EQ(step.codePoint, c.code) << c.bytes;
    // The length must equal the whole input, which shows the decoder consumed exactly one
    // sequence.
    EXPECT_EQ(step.length, c.bytes.size()) << c.bytes;
  }
}

TEST(JsonStringReplacingInvalidUtf8, EscapesByJsonRules) {
  EXPECT_EQ(JsonStringReplacingInvalidUtf8(""), "\"\"");
  EXPECT_EQ(JsonStringReplacingInvalidUtf8("a\"b\\c/d"), "\"a\\\"b\\\\c/d\"");
  EXPECT_EQ(JsonStringReplacingInvalidUtf8("\n\r\t"), "\"\\n\\r\\t\"");
  EXPECT_EQ(JsonStringReplacingInvalidUtf8(std::string("\x01\x1F\x7F", 3)),
            "\"\\u0001\\u001f\x7F\"");
  EXPECT_EQ(JsonStringReplacingInvalidUtf8(std::string("a\0b", 3)), "\"a\\u0000b\"");
  // Valid UTF-8 goes over as it stands.
  EXPECT_EQ(JsonStringReplacingInvalidUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80"),
            "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"");
}

TEST(JsonStringReplacingInvalidUtf8, ReplacesEachMaximalSubpart) {
  for (const auto& c : kIllFormed) {
    const std::string quoted = JsonStringReplacingInvalidUtf8(c.bytes);
    EXPECT_EQ(CountReplacements(quoted), c.replacements) << c.what;
    // Nothing of the ill-formed bytes is left.
    for (std::size_t at = 0; at < quoted.size();) {
      // Walking the whole output with DecodeUtf8At proves that quotes, text and replacements
      // together form well-formed UTF-8.
      const Utf8Step step = DecodeUtf8At(quoted, at);
      ASSERT_TRUE(step.valid) << c.what;
      at += step.length;
    }
  }
  EXPECT_EQ(JsonStringReplacingInvalidUtf8("x\xFFy"), "\"x" + kFffd + "y\"");
}

TEST(JsonStringReplacingInvalidUtf8, StyleEscapesDelAndC1AndReplacesEachByte) {
  const JsonStyle style{.escapeDelAndC1 = true, .replaceEachInvalidByte = true};
  EXPECT_EQ(JsonStringReplacingInvalidUtf8("a\x7F\xC2\x85\xC2\xA0", style),
            "\"a\\u007f\\u0085\xC2\xA0\"");
  EXPECT_EQ(JsonStringReplacingInvalidUtf8("a\xE2\x82", style), "\"a" + kFffd + kFffd + "\"");
  EXPECT_EQ(JsonStringReplacingInvalidUtf8("\xED\xA0\x80", style),
            "\"" + kFffd + kFffd + kFffd + "\"");
}

TEST(XmlTextReplacingInvalid, EscapesMarkupAndDropsWhatXmlCannotCarry) {
  EXPECT_EQ(XmlTextReplacingInvalid("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e'f");
  // Tab and line feed stay literal, but carriage return becomes a numeric character reference.
  EXPECT_EQ(XmlTextReplacingInvalid("tab\tlf\ncr\r"), "tab\tlf\ncr&#13;");
  // Other C0 controls are replaced, not escaped, since XML 1.0 cannot carry them even as
  // references.
  EXPECT_EQ(XmlTextReplacingInvalid(std::string("\x00\x01\x1B", 3)), kFffd + kFffd + kFffd);
  // U+FFFE and U+FFFF are no XML characters either; U+FFFD and U+10FFFF are.
  EXPECT_EQ(XmlTextReplacingInvalid("\xEF\xBF\xBE\xEF\xBF\xBF"), kFffd + kFffd);
  EXPECT_EQ(XmlTextReplacingInvalid("\xEF\xBF\xBD\xF4\x8F\xBF\xBF"),
            "\xEF\xBF\xBD\xF4\x8F\xBF\xBF");
  // XML replaces ill-formed UTF-8 by the same maximal-subpart rule as the default JSON style.
  for (const auto& c : kIllFormed) {
    EXPECT_EQ(CountReplacements(XmlTextReplacingInvalid(c.bytes)), c.replacements) << c.what;
  }
}

}  // namespace
}  // namespace veskar::evidence
