#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veskar::evidence {

// One step of decoding UTF-8: the code point at a position and how many
// bytes it takes. An ill-formed sequence is one replacement (U+FFFD) for
// each of its maximal subparts, as Unicode recommends (chapter 3, "U+FFFD
// Substitution of Maximal Subparts") and as browsers and Python decode:
// a truncated sequence is one U+FFFD, a stray byte is one U+FFFD.
struct Utf8Step {
  char32_t codePoint = 0;
  std::size_t length = 1;
  bool valid = false;
};
Utf8Step DecodeUtf8At(std::string_view text, std::size_t at);

constexpr char32_t kReplacement = 0xFFFD;

// How a JSON string treats what JSON itself leaves open. The reports keep
// DEL and C1 controls and replace each maximal subpart; the trace, read on
// terminals, escapes those controls too and replaces each invalid byte.
struct JsonStyle {
  bool escapeDelAndC1 = false;
  bool replaceEachInvalidByte = false;
};

// `text` as a quoted JSON string that is valid UTF-8 whatever `text` holds:
// '"' and '\' escaped, LF, CR and TAB as \n, \r, \t, other control
// characters below 0x20 (and with `escapeDelAndC1` U+007F to U+009F) as
// \u00XX, every ill-formed UTF-8 sequence (with `replaceEachInvalidByte`
// every byte of one) as U+FFFD, everything else as it stands.
std::string JsonStringReplacingInvalidUtf8(std::string_view text, JsonStyle style = {});

// `text` as XML 1.0 character data, usable both between tags and inside a
// double-quoted attribute: '&', '<', '>' and '"' as entities, CR as "&#13;"
// (a parser would turn a bare one into LF); ill-formed UTF-8 and the
// characters XML 1.0 does not allow even as references (control characters
// other than TAB, LF and CR, U+FFFE, U+FFFF) become U+FFFD, so that the
// document stays well-formed.
std::string XmlTextReplacingInvalid(std::string_view text);

}  // namespace veskar::evidence
