#pragma once

#include <cstdint>
#include <span>

namespace veskar::hsparse {

// Hex decoding of dump text. Nothing is rejected: a character that is no hex
// digit decodes to some value, the way the dumps have always been read.
// Every call that takes a position reads from it and advances it; a read
// outside `text` or a write outside `bytes` is a fault of the caller, which
// keeps every position and count inside its buffers: the program stops with
// a message instead of touching memory outside them.

// "a" to "z" count as upper case; above "9" a digit is code - "A" + 10,
// otherwise code - "0", both modulo 256.
std::uint8_t HexDigit(char c);
// Two digits, the first one the high one.
std::uint8_t HexByte(std::span<const char> text, std::uint16_t& position);
std::uint16_t HexWord(std::span<const char> text, std::uint16_t& position);
std::uint32_t HexDword(std::span<const char> text, std::uint16_t& position);
// Byte after byte from `start` into `bytes` from its start, while fewer than
// `count` characters have been taken.
void HexToBytes(std::span<const char> text, std::span<std::uint8_t> bytes, std::uint16_t start,
                std::uint16_t count);

}  // namespace veskar::hsparse
