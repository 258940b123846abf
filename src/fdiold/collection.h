#pragma once

#include <cstdint>

#include "fdiold/context.h"

namespace veskar::fdiold {

// The units of one view filed by number, and the highest number met.
struct CollectedUnits {
  ChainsById chains;
  std::uint16_t highest = 0;
};

// Files every SEEM unit under its record number (dumping it with "Save all
// data").
CollectedUnits CollectSeemUnits(FdiContext& ctx, std::uint16_t blockCount);
// Files every file-system unit under its object number, each header under the
// object of its data.
CollectedUnits CollectFileUnits(FdiContext& ctx, std::uint16_t blockCount);
// Dumps the units that neither view knows into "EXTRAS".
void DumpExtraUnits(FdiContext& ctx, std::uint16_t blockCount);

}  // namespace veskar::fdiold
