#pragma once

#include <cstdint>

#include "fdiold/image.h"
#include "fdiold/table_entries.h"
#include "fdiold/units.h"

// Look-ups over a plain list in their literal form: a walk over every unit.
// The indexed run answers the same questions faster; these are what its
// answers are checked against.
namespace veskar::fdiold {

std::uint16_t CountUnitsInBlock(const TFileChain& list, UnitKind kind, std::uint16_t block,
                                std::uint16_t instance);
bool FindUnitAt(const TFileChain& list, std::uint16_t block, std::uint16_t slot,
                std::uint16_t& index);
bool FindListedUnit(const TFileChain& list, std::uint16_t block, std::uint16_t ordinal,
                    std::uint16_t instance, UnitKind kind, std::uint16_t& index);
// Takes the map table with the lowest stamp out of the list.
bool TakeOldestMapTable(TFileChain& list, TFDIUnit& table);
std::uint16_t CountEntriesInBlock(const FdiImage& image, const TFDIUnit& table,
                                  std::uint16_t block);

}  // namespace veskar::fdiold
