#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "image_files.h"

namespace veskar::testing {

// `length` bytes that differ from their neighbours and, by `seed`, from
// another pattern of the same length: seed, seed + 7, seed + 14, ... (mod 256).
inline Bytes Pattern(std::size_t length, std::uint8_t seed = 0) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

// `bytes` cut (or padded with zeros) to `size`.
inline Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace veskar::testing
