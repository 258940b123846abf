#pragma once

#include <cstdint>

#include "fdiold/context.h"

namespace veskar::fdiold {

// Files every SEEM unit under its record number in ctx.SeemUnits (dumping it
// with "Save all data"); returns the highest record number filed.
std::uint16_t CollectSeemUnits(FdiContext& ctx, std::uint16_t blockCount);
// Files every file-system unit under its object number in ctx.FileUnits, each
// header under the object of its data; returns the highest object number met.
std::uint16_t CollectFileUnits(FdiContext& ctx, std::uint16_t blockCount);
// Dumps the units that neither view knows into "EXTRAS".
void DumpExtraUnits(FdiContext& ctx, std::uint16_t blockCount);

}  // namespace veskar::fdiold
