#include "hsparse/hex.h"

#include <cstdio>
#include <cstdlib>

namespace veskar::hsparse {
namespace {

// The callers keep every read and write inside their buffers (HsConverter
// takes lengths only up to what its buffers hold), so a breach is a fault of
// the program, not of the dump: it stops here, in every build, before memory
// outside the buffers is touched.
void RequireInside(bool inside, const char* what) {
  if (inside) return;
  std::fprintf(stderr, "veskar: internal error: %s\n", what);
  std::abort();
}

}  // namespace

std::uint8_t HexDigit(char c) {
  auto code = static_cast<std::uint8_t>(c);
  if (code >= 'a' && code <= 'z') code = static_cast<std::uint8_t>(code - ('a' - 'A'));
  if (code > '9') return static_cast<std::uint8_t>(code - 'A' + 10);
  return static_cast<std::uint8_t>(code - '0');
}

std::uint8_t HexByte(std::span<const char> text, std::uint16_t& position) {
  RequireInside(static_cast<std::size_t>(position) + 2 <= text.size(),
                "hex digits beyond the text buffer");
  const std::uint8_t high = HexDigit(text[position]);
  const std::uint8_t low = HexDigit(text[position + 1u]);
  position = static_cast<std::uint16_t>(position + 2);
  return static_cast<std::uint8_t>(high * 16 + low);
}

std::uint16_t HexWord(std::span<const char> text, std::uint16_t& position) {
  const std::uint8_t high = HexByte(text, position);
  const std::uint8_t low = HexByte(text, position);
  return static_cast<std::uint16_t>(high * 256 + low);
}

std::uint32_t HexDword(std::span<const char> text, std::uint16_t& position) {
  const std::uint32_t high = HexWord(text, position);
  const std::uint32_t low = HexWord(text, position);
  return high * 65536u + low;
}

void HexToBytes(std::span<const char> text, std::span<std::uint8_t> bytes, std::uint16_t start,
                std::uint16_t count) {
  std::uint16_t position = start;
  std::size_t out = 0;
  while (position - start < count) {
    RequireInside(out < bytes.size(), "hex bytes beyond the byte buffer");
    bytes[out++] = HexByte(text, position);
  }
}

}  // namespace veskar::hsparse
