#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Bounded reads of the big-endian fields that both partitions store. Every
// read names what a byte outside the span gives, so that a record cut short
// by its unit, block or image reads the same way wherever it is read.
namespace veskar::bytes {

// Whether `count` bytes from `at` on lie inside `size` bytes; no sum can
// wrap around, whatever `at` an image gives.
constexpr bool Inside(std::size_t size, std::size_t at, std::size_t count) {
  return at <= size && count <= size - at;
}

namespace detail {

// `Width` bytes from `at` on, most significant first; a byte outside reads as
// `outside`.
template <std::size_t Width>
constexpr std::uint32_t ReadBE(std::span<const std::uint8_t> bytes, std::size_t at,
                               std::uint8_t outside) {
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < Width; ++k) {
    const std::uint8_t byte = Inside(bytes.size(), at, k + 1) ? bytes[at + k] : outside;
    value = value << 8 | byte;
  }
  return value;
}

}  // namespace detail

constexpr std::uint8_t ReadByteOrZero(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint8_t>(detail::ReadBE<1>(bytes, at, 0x00));
}
constexpr std::uint16_t ReadBE16OrZero(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(detail::ReadBE<2>(bytes, at, 0x00));
}
constexpr std::uint32_t ReadBE32OrZero(std::span<const std::uint8_t> bytes, std::size_t at) {
  return detail::ReadBE<4>(bytes, at, 0x00);
}
// Erased flash reads as 0xFF: tables end where their unit's data end.
constexpr std::uint16_t ReadBE16OrFF(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(detail::ReadBE<2>(bytes, at, 0xFF));
}

// A UTF-16BE name: its code units from the start of `bytes` up to the first
// 0x0000 unit, or up to the last whole unit (a lone last byte is no part of
// it). `take(unit)` is called for each.
template <typename Take>
void ForEachUtf16BEUnit(std::span<const std::uint8_t> bytes, Take take) {
  for (std::size_t at = 0; at + 2 <= bytes.size(); at += 2) {
    const std::uint16_t unit = ReadBE16OrZero(bytes, at);
    if (unit == 0) return;
    take(unit);
  }
}

// Where the name's terminating 0x0000 unit lies, looking at the whole units
// from `from` (an even position) on; nothing when the bytes hold none.
inline std::optional<std::size_t> FindUtf16BETerminator(std::span<const std::uint8_t> bytes,
                                                        std::size_t from) {
  for (std::size_t at = from; at + 2 <= bytes.size(); at += 2) {
    if (ReadBE16OrZero(bytes, at) == 0) return at;
  }
  return std::nullopt;
}

}  // namespace veskar::bytes
