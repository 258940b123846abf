#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace veskar::mkimage {

// SHA-256 (FIPS 180-4), fed in pieces.
class Sha256 {
 public:
  Sha256();
  void Update(std::span<const std::uint8_t> data);
  std::array<std::uint8_t, 32> Finish();

 private:
  void Compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pendingSize_ = 0;
  std::uint64_t totalBytes_ = 0;
};

// The digest of `data` in lower-case hex.
std::string Sha256Hex(std::span<const std::uint8_t> data);

}  // namespace veskar::mkimage
