#pragma once

#include <cstdint>
#include <vector>

#include "common.h"
#include "fdi_objects.h"
#include "image_builder.h"

namespace veskar::mkimage {

using testing::FdiBlock;
using testing::FdiImageBuilder;
using testing::UnitRef;
using testing::View;

// An entry that marks no unit as stale.
inline constexpr UnitRef kNoUnit{0xFFFF, 0xFFFF};

// The largest unit data that fits an empty block (its header and the slot
// that ends the table besides), in whole 128-byte units.
std::size_t MaxUnitBytes(std::int32_t blockSize, std::int32_t tailExtra);

// Puts units through an FdiImageBuilder, starting a new block early enough
// that every block keeps the 48 tail bytes free when the image has them.
class UnitPlacer {
 public:
  UnitPlacer(FdiImageBuilder& builder, std::int32_t blockSize, std::int32_t tailExtra)
      : b_(builder), blockSize_(blockSize), tailExtra_(tailExtra) {}

  std::size_t MaxUnitBytes() const { return mkimage::MaxUnitBytes(blockSize_, tailExtra_); }
  std::size_t MaxTableEntries() const { return (MaxUnitBytes() - 12) / 12; }

  UnitRef Add(View view, std::uint16_t id, std::uint16_t instance, std::uint8_t type,
              const Bytes& data);
  UnitRef DataBlock(View view, std::uint16_t id, std::uint16_t instance, const Bytes& data);
  UnitRef SingleData(View view, std::uint16_t id, const Bytes& data);
  UnitRef Map(View view, std::uint16_t id, const std::vector<UnitRef>& blocks,
              const std::vector<UnitRef>& stale = {});
  UnitRef MapTable(View view, std::uint16_t id, const std::vector<UnitRef>& maps,
                   const std::vector<UnitRef>& stale = {});
  UnitRef Header(std::uint16_t unitId, const testing::FileHeaderFields& fields);
  UnitRef Other(std::uint16_t id, const Bytes& data);

  void NextBlock() { b_.NextBlock(); }
  std::uint16_t CurrentBlock() const { return b_.CurrentBlock(); }
  FdiImageBuilder& builder() { return b_; }

 private:
  void Ensure(std::size_t dataBytes);

  FdiImageBuilder& b_;
  std::int32_t blockSize_;
  std::int32_t tailExtra_;
};

// What the physical arrangement of partition /a/ may add.
struct ALayoutNoise {
  double spares = 0;      // empty or dirty blocks without a logical number, per block
  double duplicates = 0;  // older copies of a numbered block, placed before it
  bool shuffle = false;
};

// Turns the logical blocks (block n carries number n) into the bytes of
// partition /a/: moves unit data below the 48 tail bytes when the image has
// them, writes signatures and tail markers, adds spare and duplicate blocks
// and shuffles the physical order. The first physical block is one that
// neither the partition /c/ scan nor the block-size test can mistake.
Bytes LayOutA(std::vector<FdiBlock>& logical, const ImageOptions& options,
              const ALayoutNoise& noise, Rng& rng, ImageStats* stats = nullptr);

// The blocks of partition /c/ one after another.
Bytes Concat(const std::vector<const Bytes*>& blocks);

}  // namespace veskar::mkimage
