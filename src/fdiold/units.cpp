#include "fdiold/units.h"

#include <algorithm>
#include <array>

namespace veskar::fdiold {
namespace {

std::uint16_t BE16(const std::array<std::uint8_t, kHeaderSlotSize>& slot, std::size_t at) {
  return static_cast<std::uint16_t>((slot[at] << 8) | slot[at + 1]);
}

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
bool ReadCommonFields(const FdiImage& image, std::uint16_t block, std::uint16_t slot,
                      std::uint8_t& type, Unit& unit) {
  const std::int64_t slotEnd = (static_cast<std::int64_t>(slot) + 1) * kHeaderSlotSize;
  if (slotEnd > image.BlockSize()) return false;
  std::array<std::uint8_t, kHeaderSlotSize> bytes{};
  image.Read(static_cast<std::int64_t>(block) * image.BlockSize() +
                 static_cast<std::int64_t>(slot) * kHeaderSlotSize,
             bytes);
  if (bytes[0] == 0xFF && bytes[1] == 0xFF) return false;
  unit.Id = BE16(bytes, 0);
  unit.Ordinal = 0;
  unit.Block = block;
  unit.Slot = slot;
  unit.Instance = BE16(bytes, 2);
  unit.Size = static_cast<std::int32_t>(BE16(bytes, 4)) * 128;
  unit.Offset = image.BlockSize() - static_cast<std::int32_t>(BE16(bytes, 6)) * 128 - 16 -
                image.BlockTailExtra();
  type = bytes[8];
  unit.State = bytes[10];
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

std::size_t ReadUnitData(const FdiImage& image, const TFDIUnit& unit,
                         std::span<std::uint8_t> buffer) {
  const std::size_t length = std::min(UnitDataLength(unit), buffer.size());
  const std::int64_t start =
      static_cast<std::int64_t>(unit.Block) * image.BlockSize() + unit.Offset;
  image.Read(start, buffer.first(length));
  return length;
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
