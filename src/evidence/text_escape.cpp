#include "evidence/text_escape.h"

#include <cstdint>
#include <cstdio>

#include "platform/code_page.h"

namespace veskar::evidence {
namespace {

// The continuation bytes of a sequence lie in 80..BF, except the first one
// after E0, ED, F0 and F4, whose narrower range excludes overlong forms,
// surrogates and code points above U+10FFFF.
struct LeadByte {
  std::size_t length = 0;  // 0: no sequence starts with this byte
  std::uint8_t secondLow = 0x80;
  std::uint8_t secondHigh = 0xBF;
};

LeadByte ClassifyLead(std::uint8_t byte) {
  if (byte < 0x80) return {1};
  if (byte < 0xC2) return {};
  if (byte < 0xE0) return {2};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte < 0xF0) return {3};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte < 0xF4) return {4};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

// `text` with every ill-formed sequence (or, with `eachByte`, every byte of
// one) replaced; a valid character goes to `escape` first, which appends its
// own form of it and returns true, or returns false to have it copied as it
// stands.
template <typename Escape>
std::string Escaped(std::string_view text, Escape escape, bool eachByte = false) {
  std::string out;
  out.reserve(text.size() + 2);
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Step step = DecodeUtf8At(text, at);
    if (!step.valid) {
      platform::AppendUtf8(out, kReplacement);
      at += eachByte ? 1 : step.length;
      continue;
    }
    if (!escape(out, step.codePoint)) out.append(text.substr(at, step.length));
    at += step.length;
  }
  return out;
}

}  // namespace

Utf8Step DecodeUtf8At(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  const LeadByte kind = ClassifyLead(lead);
  if (kind.length == 0) return {kReplacement, 1, false};
  if (kind.length == 1) return {lead, 1, true};
  char32_t code = lead & (0xFF >> (kind.length + 1));
  for (std::size_t i = 1; i < kind.length; ++i) {
    if (at + i >= text.size()) return {kReplacement, i, false};
    const auto byte = static_cast<std::uint8_t>(text[at + i]);
    const std::uint8_t low = i == 1 ? kind.secondLow : 0x80;
    const std::uint8_t high = i == 1 ? kind.secondHigh : 0xBF;
    if (byte < low || byte > high) return {kReplacement, i, false};
    code = (code << 6) | (byte & 0x3F);
  }
  return {code, kind.length, true};
}

std::string JsonStringReplacingInvalidUtf8(std::string_view text, JsonStyle style) {
  std::string out = "\"";
  out += Escaped(
      text,
      [&style](std::string& to, char32_t code) {
        switch (code) {
          case '"':
            to += "\\\"";
            return true;
          case '\\':
            to += "\\\\";
            return true;
          case '\n':
            to += "\\n";
            return true;
          case '\r':
            to += "\\r";
            return true;
          case '\t':
            to += "\\t";
            return true;
          default:
            if (code >= 0x20 && !(style.escapeDelAndC1 && code >= 0x7F && code <= 0x9F))
              return false;
            // Room for any unsigned value, so that the compiler sees no truncation.
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
            to += escaped;
            return true;
        }
      },
      style.replaceEachInvalidByte);
  return out + "\"";
}

std::string XmlTextReplacingInvalid(std::string_view text) {
  return Escaped(text, [](std::string& to, char32_t code) {
    switch (code) {
      case '&':
        to += "&amp;";
        return true;
      case '<':
        to += "&lt;";
        return true;
      case '>':
        to += "&gt;";
        return true;
      case '"':
        to += "&quot;";
        return true;
      case '\r':
        to += "&#13;";
        return true;
      case '\t':
      case '\n':
        return false;
      default:
        if (code >= 0x20 && code != 0xFFFE && code != 0xFFFF) return false;
        platform::AppendUtf8(to, kReplacement);
        return true;
    }
  });
}

}  // namespace veskar::evidence
