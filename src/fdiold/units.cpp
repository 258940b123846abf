/*
 * Reads one slot of a block's table into a unit, picks the unit's kind from its type byte through
 * one of two code tables chosen by the view, and gives the unit's data through UnitData, capped at
 * kBufferSize. ReadUnitHeader places the data by counting back from the block's end, so UnitData
 * and ReadUnitData read from the position the slot gives. Chains grow only through AppendUnit,
 * which holds them to kMaxChainUnits units.
 */
#include "fdiold/units.h"

#include <algorithm>
#include <array>
#include <span>

#include "bytes/big_endian.h"

namespace veskar::fdiold {
namespace {

namespace slot = layout::slot;

// The type codes of each view; every other code is UnitKind::Other.
struct KindCode {
  std::uint8_t type;
  UnitKind kind;
};
constexpr KindCode kFileKinds[] = {
    {0xCE, UnitKind::Header}, {0xD2, UnitKind::DataBlock}, {0xDE, UnitKind::SingleData},
    {0xD0, UnitKind::Map},    {0xDD, UnitKind::MapTable},
};
constexpr KindCode kSeemKinds[] = {
    {0x0E, UnitKind::SingleData},
    {0x02, UnitKind::DataBlock},
    {0x00, UnitKind::Map},
    {0x0D, UnitKind::MapTable},
};

// A linear search of a few codes; a code not listed gives Other. The Seem table has no header
// code, so no unit read in that view is a Header.
UnitKind KindOf(std::uint8_t type, UnitView view) {
  const std::span<const KindCode> codes =
      view == UnitView::File ? std::span<const KindCode>(kFileKinds) : kSeemKinds;
  for (const KindCode& code : codes) {
    if (code.type == type) return code.kind;
  }
  return UnitKind::Other;
}

}  // namespace

// A table that fills its block without a terminator ends after its last whole
// slot.
bool ReadUnitHeader(const FdiImage& image, std::uint16_t block, std::uint16_t slotIndex,
                    TFDIUnit& read, UnitView view) {
  const std::int64_t slotEnd = (static_cast<std::int64_t>(slotIndex) + 1) * slot::kSize;
  // The slot must end inside the block: a block of 16 slot sizes holds slots 0 to 15, and slot 16
  // gives false.
  if (slotEnd > image.BlockSize()) return false;
  std::array<std::uint8_t, slot::kSize> raw{};
  image.Read(static_cast<std::int64_t>(block) * image.BlockSize() +
                 static_cast<std::int64_t>(slotIndex) * slot::kSize,
             raw);
  // An id equal to kEndOfTable ends the table before `read` is touched, so the caller's unit keeps
  // its old value.
  if (bytes::ReadBE16OrFF(raw, slot::kId) == slot::kEndOfTable) return false;
  TFDIUnit unit;
  unit.Id = bytes::ReadBE16OrFF(raw, slot::kId);
  unit.Block = block;
  unit.Slot = slotIndex;
  unit.Instance = bytes::ReadBE16OrFF(raw, slot::kInstance);
  // The slot holds the size as a count of granules, turned into bytes here.
  unit.Size =
      static_cast<std::int32_t>(bytes::ReadBE16OrFF(raw, slot::kSizeGranules)) * slot::kGranule;
  // The data offset field counts granules back from the block's end, after the fixed gap and the
  // image's tail extra are taken off, so a larger field places the data lower in the block.
  unit.Offset =
      image.BlockSize() -
      static_cast<std::int32_t>(bytes::ReadBE16OrFF(raw, slot::kDataOffset)) * slot::kGranule -
      slot::kDataEndGap - image.BlockTailExtra();
  unit.Kind = KindOf(raw[slot::kType], view);
  unit.State = raw[slot::kState];
  read = unit;
  return true;
}

std::size_t UnitDataLength(const TFDIUnit& unit) {
  // A size of zero or below gives no data at all.
  if (unit.Size <= 0) return 0;
  return std::min(static_cast<std::size_t>(unit.Size), kBufferSize);
}

UnitData::UnitData(const FdiImage& image, const TFDIUnit& unit)
    : image_(image),
      start_(static_cast<std::int64_t>(unit.Block) * image.BlockSize() + unit.Offset),
      length_(UnitDataLength(unit)) {}

std::size_t UnitData::Read(std::size_t from, std::span<std::uint8_t> out) const {
  if (from >= length_) return 0;
  // The count is bounded by both the room in `out` and what is left after `from`; a `from` at or
  // past the end copies nothing.
  const std::size_t count = std::min(out.size(), length_ - from);
  image_.Read(start_ + static_cast<std::int64_t>(from), out.first(count));
  return count;
}

std::size_t ReadUnitData(const FdiImage& image, const TFDIUnit& unit,
                         std::span<std::uint8_t> buffer) {
  return UnitData(image, unit).Read(0, buffer);
}

void AppendUnit(TFileChain& chain, const TFDIUnit& unit) {
  // A full chain drops the unit silently; the caller is not told.
  if (chain.size() >= kMaxChainUnits) return;
  chain.push_back(unit);
}

void DeleteUnit(TFileChain& chain, std::uint16_t index) {
  if (index >= chain.size()) return;
  chain.erase(chain.begin() + index);
}

}  // namespace veskar::fdiold
