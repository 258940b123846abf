#include "cli/printable.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstdio>

namespace veskar::cli {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One step through UTF-8 text: a code point and its length, or, for a byte
// that starts no valid sequence (utf8proc rejects overlong forms, surrogates
// and truncated sequences), that byte alone.
struct Step {
  bool valid;
  char32_t codePoint;
  std::size_t length;
};

Step NextStep(std::string_view text, std::size_t at) {
  utf8proc_int32_t codePoint = 0;
  const utf8proc_ssize_t length =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                       static_cast<utf8proc_ssize_t>(text.size() - at), &codePoint);
  if (length <= 0) return {false, static_cast<unsigned char>(text[at]), 1};
  return {true, static_cast<char32_t>(codePoint), static_cast<std::size_t>(length)};
}

bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string Hex(const char* format, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The escapes that the terminal and JSON share.
const char* ShortEscape(char32_t c) {
  switch (c) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return nullptr;
  }
}

std::string TerminalEscape(char32_t c) {
  if (const char* escape = ShortEscape(c)) return escape;
  return Hex(c < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(c));
}

std::string JsonEscape(char32_t c) {
  if (c == '"') return "\\\"";
  if (c == '\\') return "\\\\";
  if (const char* escape = ShortEscape(c)) return escape;
  return Hex("\\u%04x", static_cast<unsigned>(c));
}

void AppendUtf8(std::string& out, char32_t c) {
  utf8proc_uint8_t bytes[4];
  const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

}  // namespace

std::string TerminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Step step = NextStep(text, at);
    if (!step.valid) {
      out += Hex("\\x%02x", static_cast<unsigned>(step.codePoint));
    } else if (IsControl(step.codePoint)) {
      out += TerminalEscape(step.codePoint);
    } else {
      out.append(text, at, step.length);
    }
    at += step.length;
  }
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (std::size_t at = 0; at < text.size();) {
    const Step step = NextStep(text, at);
    if (!step.valid) {
      AppendUtf8(out, kReplacement);
    } else if (IsControl(step.codePoint) || step.codePoint == '"' || step.codePoint == '\\') {
      out += JsonEscape(step.codePoint);
    } else {
      out.append(text, at, step.length);
    }
    at += step.length;
  }
  return out + "\"";
}

namespace {

// Columns of one code point: combining marks take none, East Asian wide
// characters two. Invalid bytes never reach here (TerminalText escaped them).
std::size_t ColumnsOfStep(const Step& step) {
  if (!step.valid) return 1;
  const int width = utf8proc_charwidth(static_cast<utf8proc_int32_t>(step.codePoint));
  return width < 0 ? 0 : static_cast<std::size_t>(width);
}

}  // namespace

std::size_t ColumnsOf(std::string_view shown) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < shown.size();) {
    const Step step = NextStep(shown, at);
    columns += ColumnsOfStep(step);
    at += step.length;
  }
  return columns;
}

std::string FitToColumns(std::string_view shown, std::size_t columns) {
  if (ColumnsOf(shown) <= columns) return std::string(shown);
  static constexpr std::string_view kEllipsis = "...";
  if (columns < kEllipsis.size()) return std::string(kEllipsis.substr(0, columns));
  const std::size_t room = columns - kEllipsis.size();
  std::size_t used = 0;
  std::size_t at = 0;
  while (at < shown.size()) {
    const Step step = NextStep(shown, at);
    const std::size_t width = ColumnsOfStep(step);
    if (used + width > room) break;
    used += width;
    at += step.length;
  }
  return std::string(shown.substr(0, at)) + std::string(kEllipsis);
}

}  // namespace veskar::cli
