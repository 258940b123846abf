/*
 * Holds the out-of-line parts of Rng: the log-uniform draw and the byte fill.
 */
#include "common.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace veskar::mkimage {

std::uint64_t Rng::LogUniform(std::uint64_t lo, std::uint64_t hi) {
  if (hi <= lo) return lo;
  // Adding 1 keeps log finite when lo is 0.
  const double a = std::log(static_cast<double>(lo) + 1.0);
  const double b = std::log(static_cast<double>(hi) + 1.0);
  const auto value = static_cast<std::uint64_t>(std::exp(a + (b - a) * Unit()) - 1.0);
  // Rounding in exp and log can land just outside the range.
  return std::clamp(value, lo, hi);
}

void Rng::Fill(std::uint8_t* out, std::size_t size) {
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    const std::uint64_t word = Next();
    std::memcpy(out + at, &word, 8);
  }
  // A partial last word costs a whole draw: 10 bytes take two draws, using 2 bytes of the second.
  if (at < size) {
    const std::uint64_t word = Next();
    std::memcpy(out + at, &word, size - at);
  }
}

}  // namespace veskar::mkimage
