#include "fdiold/units.h"

#include <algorithm>
#include <array>

#include "bytes/big_endian.h"

namespace veskar::fdiold {
namespace {

namespace slot = layout::slot;

TUnitKind FileKindOf(std::uint8_t type) {
  switch (type) {
    case 0xCE:
      return ukHeader;
    case 0xD2:
      return ukDataBlock;
    case 0xDE:
      return ukSingleData;
    case 0xD0:
      return ukMap;
    case 0xDD:
      return ukMapTable;
    default:
      return ukOther;
  }
}

TSeemKind SeemKindOf(std::uint8_t type) {
  switch (type) {
    case 0x0E:
      return skSingleData;
    case 0x02:
      return skDataBlock;
    case 0x00:
      return skMap;
    case 0x0D:
      return skMapTable;
    default:
      return skOther;
  }
}

// The fields both views share. False at the end of the block's table: an
// FF FF identifier, or a slot that would reach past its block (a table that
// fills its block without a terminator ends after its last whole slot).
template <typename Unit>
bool ReadCommonFields(const FdiImage& image, std::uint16_t block, std::uint16_t slotIndex,
                      std::uint8_t& type, Unit& unit) {
  const std::int64_t slotEnd = (static_cast<std::int64_t>(slotIndex) + 1) * slot::kSize;
  if (slotEnd > image.BlockSize()) return false;
  std::array<std::uint8_t, slot::kSize> raw{};
  image.Read(static_cast<std::int64_t>(block) * image.BlockSize() +
                 static_cast<std::int64_t>(slotIndex) * slot::kSize,
             raw);
  if (bytes::ReadBE16OrFF(raw, slot::kId) == slot::kEndOfTable) return false;
  unit.Id = bytes::ReadBE16OrFF(raw, slot::kId);
  unit.Ordinal = 0;
  unit.Block = block;
  unit.Slot = slotIndex;
  unit.Instance = bytes::ReadBE16OrFF(raw, slot::kInstance);
  unit.Size =
      static_cast<std::int32_t>(bytes::ReadBE16OrFF(raw, slot::kSizeGranules)) * slot::kGranule;
  unit.Offset =
      image.BlockSize() -
      static_cast<std::int32_t>(bytes::ReadBE16OrFF(raw, slot::kDataOffset)) * slot::kGranule -
      slot::kDataEndGap - image.BlockTailExtra();
  type = raw[slot::kType];
  unit.State = raw[slot::kState];
  return true;
}

}  // namespace

bool ReadUnitHeader(const FdiImage& image, std::uint16_t block, std::uint16_t slot,
                    TFDIUnit& unit) {
  TFDIUnit read;
  std::uint8_t type = 0;
  if (!ReadCommonFields(image, block, slot, type, read)) return false;
  read.Kind = FileKindOf(type);
  read.Stamp = 0;
  unit = read;
  return true;
}

bool ReadSeemUnitHeader(const FdiImage& image, std::uint16_t block, std::uint16_t slot,
                        TSeemUnit& seem) {
  TSeemUnit read;
  std::uint8_t type = 0;
  if (!ReadCommonFields(image, block, slot, type, read)) return false;
  read.Kind = SeemKindOf(type);
  seem = read;
  return true;
}

void SeemToFileKind(const TSeemUnit& seem, TFDIUnit& unit) {
  unit.Id = seem.Id;
  unit.Instance = seem.Instance;
  unit.Ordinal = seem.Ordinal;
  unit.Block = seem.Block;
  unit.Slot = seem.Slot;
  unit.Offset = seem.Offset;
  unit.Size = seem.Size;
  unit.State = seem.State;
  switch (seem.Kind) {
    case skSingleData:
      unit.Kind = ukSingleData;
      break;
    case skDataBlock:
      unit.Kind = ukDataBlock;
      break;
    case skMap:
      unit.Kind = ukMap;
      break;
    case skMapTable:
      unit.Kind = ukMapTable;
      break;
    default:
      unit.Kind = ukOther;
      break;
  }
  unit.Stamp = 0;
}

std::size_t UnitDataLength(const TFDIUnit& unit) {
  if (unit.Size <= 0) return 0;
  return std::min(static_cast<std::size_t>(unit.Size), kBufferSize);
}

UnitData::UnitData(const FdiImage& image, const TFDIUnit& unit)
    : image_(image),
      start_(static_cast<std::int64_t>(unit.Block) * image.BlockSize() + unit.Offset),
      length_(UnitDataLength(unit)) {}

std::size_t UnitData::Read(std::size_t from, std::span<std::uint8_t> out) const {
  if (from >= length_) return 0;
  const std::size_t count = std::min(out.size(), length_ - from);
  image_.Read(start_ + static_cast<std::int64_t>(from), out.first(count));
  return count;
}

std::size_t ReadUnitData(const FdiImage& image, const TFDIUnit& unit,
                         std::span<std::uint8_t> buffer) {
  return UnitData(image, unit).Read(0, buffer);
}

void AppendUnit(TFileChain& chain, const TFDIUnit& unit) {
  if (chain.size() >= kMaxChainUnits) return;
  chain.push_back(unit);
}

void DeleteUnit(TFileChain& chain, std::uint16_t index) {
  if (index >= chain.size()) return;
  chain.erase(chain.begin() + index);
}

}  // namespace veskar::fdiold
