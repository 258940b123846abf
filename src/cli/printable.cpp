#include "cli/printable.h"

#include <utf8proc.h>

#include <cstdio>

#include "evidence/text_escape.h"

namespace veskar::cli {
namespace {

// One step through UTF-8 text: a code point and its length, or, for a byte
// that starts no valid sequence (overlong forms, surrogates and truncated
// sequences start none), that byte alone.
struct Step {
  bool valid;
  char32_t codePoint;
  std::size_t length;
};

Step NextStep(std::string_view text, std::size_t at) {
  const evidence::Utf8Step step = evidence::DecodeUtf8At(text, at);
  if (!step.valid) return {false, static_cast<unsigned char>(text[at]), 1};
  return {true, step.codePoint, step.length};
}

bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string Hex(const char* format, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string TerminalEscape(char32_t c) {
  switch (c) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return Hex(c < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(c));
  }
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
  return evidence::JsonStringReplacingInvalidUtf8(
      text, {.escapeDelAndC1 = true, .replaceEachInvalidByte = true});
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
