#include "random_image.h"

#include <random>

namespace veskar::testing {

Bytes RandomImage(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random() >> 24);
  // A first block that begins with B4 B4 or FF FF would be read as partition /c/.
  if (size > 0 && (bytes[0] == 0xB4 || bytes[0] == 0xFF)) bytes[0] = 0;
  constexpr std::size_t kSignature = 0x1FFFC;
  constexpr std::uint8_t kSmallBlocks[] = {0xA5, 0xA5, 0x00, 0xFF};
  for (std::size_t i = 0; i < 4 && kSignature + i < size; ++i) {
    bytes[kSignature + i] = kSmallBlocks[i];
  }
  return bytes;
}

}  // namespace veskar::testing
