/*
 * Each function walks a TFileChain from the front. A find therefore returns the lowest matching
 * index, and a count visits every unit before narrowing its total to uint16_t. That narrowing is
 * exact for lists of up to 65535 units. TakeOldestMapTable is the only function that changes the
 * list, removing its choice through DeleteUnit. CountEntriesInBlock reads the table's entries out
 * of the image before counting them.
 */
#include "list_lookups_reference.h"

namespace veskar::fdiold {
namespace {

// The starting best stamp; because the comparison is strict, a map table with this stamp can never
// be chosen.
constexpr std::int32_t kNoStamp = 0x7FFFFFFF;

// Counts the entries whose EntryBlock equals block.
std::uint16_t EntriesInBlock(const std::vector<TTableEntry>& entries, std::uint16_t block) {
  std::size_t count = 0;
  for (const TTableEntry& entry : entries) {
    if (entry.EntryBlock == block) ++count;
  }
  return static_cast<std::uint16_t>(count);
}

}  // namespace

std::uint16_t CountUnitsInBlock(const TFileChain& list, UnitKind kind, std::uint16_t block,
                                std::uint16_t instance) {
  std::size_t count = 0;
  for (const TFDIUnit& unit : list) {
    if (unit.Kind == kind && unit.Block == block && unit.Instance == instance) ++count;
  }
  return static_cast<std::uint16_t>(count);
}

// The first unit of any kind at the place is returned; on failure index is not written.
bool FindUnitAt(const TFileChain& list, std::uint16_t block, std::uint16_t slot,
                std::uint16_t& index) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].Block == block && list[i].Slot == slot) {
      index = static_cast<std::uint16_t>(i);
      return true;
    }
  }
  return false;
}

// Block, ordinal, instance and kind must all match.
bool FindListedUnit(const TFileChain& list, std::uint16_t block, std::uint16_t ordinal,
                    std::uint16_t instance, UnitKind kind, std::uint16_t& index) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TFDIUnit& unit = list[i];
    if (unit.Block == block && unit.Ordinal == ordinal && unit.Instance == instance &&
        unit.Kind == kind) {
      index = static_cast<std::uint16_t>(i);
      return true;
    }
  }
  return false;
}

bool TakeOldestMapTable(TFileChain& list, TFDIUnit& table) {
  std::int32_t best = kNoStamp;
  bool chosen = false;
  std::size_t chosenIndex = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // A strict less-than keeps the earliest table among equal stamps, e.g. the stamps 5 at 1_0 and
    // 1_3 are taken in list order.
    if (list[i].Kind == UnitKind::MapTable && list[i].Stamp < best) {
      best = list[i].Stamp;
      chosen = true;
      chosenIndex = i;
    }
  }
  if (!chosen) return false;
  // The unit is copied out before DeleteUnit changes the list.
  table = list[chosenIndex];
  DeleteUnit(list, static_cast<std::uint16_t>(chosenIndex));
  return true;
}

std::uint16_t CountEntriesInBlock(const FdiImage& image, const TFDIUnit& table,
                                  std::uint16_t block) {
  // All of the table's entries are read from the image, then those in block are counted.
  return EntriesInBlock(ReadTableEntries(image, table), block);
}

}  // namespace veskar::fdiold
