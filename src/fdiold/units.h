#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fdiold/image.h"

namespace veskar::fdiold {

// Unit kinds of the file view.
enum class UnitKind : std::uint8_t {
  Header = 0,
  DataBlock = 1,
  SingleData = 2,
  Map = 3,
  MapTable = 4,
  Other = 5,
};

// How the type byte of a slot is read: partition /a/'s file system and its
// SEEM records give their units different type codes.
enum class UnitView : std::uint8_t { File, Seem };

// One unit: its slot decoded, with the kind its view gives the type byte.
struct TFDIUnit {
  std::uint16_t Id = 0;
  std::uint16_t Instance = 0;
  std::uint16_t Ordinal = 0;
  std::uint16_t Block = 0;
  std::uint16_t Slot = 0;
  std::int32_t Offset = 0;
  std::int32_t Size = 0;
  UnitKind Kind = UnitKind::Other;
  std::uint8_t State = 0;
  std::int32_t Stamp = 0;

  friend bool operator==(const TFDIUnit&, const TFDIUnit&) = default;
};

// Units in the order they were appended; at most kMaxChainUnits of them.
using TFileChain = std::vector<TFDIUnit>;
// The chains by identifier: one chain per object or SEEM record number.
using ChainsById = std::vector<TFileChain>;

constexpr std::size_t kMaxChainUnits = 65535;
constexpr std::size_t kHeaderSlotSize = layout::slot::kSize;

inline bool IsHeader(const TFDIUnit& unit) {
  return unit.Kind == UnitKind::Header;
}

inline std::uint16_t ChainLength(const TFileChain& chain) {
  return static_cast<std::uint16_t>(chain.size());
}

// Header of slot `slot` in logical block `block`, its kind as `view` reads
// the type; false at the end of the block's table (FF FF, or a slot that does
// not lie wholly inside the block), and `unit` is left as it was.
bool ReadUnitHeader(const FdiImage& image, std::uint16_t block, std::uint16_t slot, TFDIUnit& unit,
                    UnitView view = UnitView::File);

// The number of data bytes a unit yields: Size, at most kBufferSize.
std::size_t UnitDataLength(const TFDIUnit& unit);

// The data of one unit: UnitDataLength(unit) bytes of the logical image from
// where its slot says they begin. Every read of a unit's data goes through it.
class UnitData {
 public:
  UnitData(const FdiImage& image, const TFDIUnit& unit);

  // The absolute position of the first byte in the logical image.
  std::int64_t Start() const { return start_; }
  std::size_t Length() const { return length_; }
  // Copies the data from `from` on into the start of `out`, as far as both
  // go; returns how many bytes it copied.
  std::size_t Read(std::size_t from, std::span<std::uint8_t> out) const;

 private:
  const FdiImage& image_;
  std::int64_t start_;
  std::size_t length_;
};

// Copies UnitDataLength(unit) bytes of the unit's data to the start of
// `buffer` (as far as it holds them); returns that count.
std::size_t ReadUnitData(const FdiImage& image, const TFDIUnit& unit,
                         std::span<std::uint8_t> buffer);

// Does nothing on a chain that already holds kMaxChainUnits units.
void AppendUnit(TFileChain& chain, const TFDIUnit& unit);
// Removes the unit at `index`; an index past the end does nothing.
void DeleteUnit(TFileChain& chain, std::uint16_t index);

}  // namespace veskar::fdiold
