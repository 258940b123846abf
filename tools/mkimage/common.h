#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace veskar::mkimage {

using Bytes = std::vector<std::uint8_t>;

// A tree, option or image that the builder cannot turn into what was asked.
class MkimageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// splitmix64: small, fast and the same on every platform, so that a seed
// names one image everywhere (the standard distributions do not promise that).
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n); 0 when n is 0.
  std::uint64_t Below(std::uint64_t n) {
    return n == 0 ? 0
                  : static_cast<std::uint64_t>((static_cast<unsigned __int128>(Next()) * n) >> 64);
  }
  // Uniform in [lo, hi], both included.
  std::int64_t Between(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(Below(static_cast<std::uint64_t>(hi - lo) + 1));
  }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  bool Chance(double p) { return Unit() < p; }
  // exp of a uniform value between log(lo) and log(hi): small values as
  // likely as large ones per factor of two.
  std::uint64_t LogUniform(std::uint64_t lo, std::uint64_t hi);

  template <class T>
  void Shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[Below(i)]);
  }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items.at(Below(items.size()));
  }
  void Fill(std::uint8_t* out, std::size_t size);
  Bytes RandomBytes(std::size_t size) {
    Bytes out(size);
    Fill(out.data(), size);
    return out;
  }
  // A generator for a part of the work, so that adding draws in one part does
  // not change what another part draws.
  Rng Fork() { return Rng(Next()); }

 private:
  std::uint64_t state_;
};

}  // namespace veskar::mkimage
