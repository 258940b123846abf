#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fdiold/context.h"
#include "fdiold/lists.h"

// The four list builders in their literal form: every entry looks its units
// up with a walk over the list and deletes them one at a time. The reference
// that the one builder and its rules must agree with. Each returns the units
// it lists.
namespace veskar::fdiold::literal {

TFileChain BuildMapList(FdiContext& ctx, TFileChain& list, const TFDIUnit& table);
TFileChain BuildSeemMapList(FdiContext& ctx, TFileChain& list, const TFDIUnit& table);
TFileChain BuildDataList(FdiContext& ctx, TFileChain& list, const TFDIUnit& map,
                         std::uint16_t instance, std::uint16_t instanceCount);
TFileChain BuildSeemDataList(FdiContext& ctx, TFileChain& list, const TFDIUnit& map,
                             std::uint16_t instance, std::uint16_t instanceCount);

// The assembly of a file and of a SEEM record through their map tables, on
// the builders above. AssembleFile gives false where the file writer writes
// nothing; both keep at most `limit` bytes, as the writers do.
bool AssembleFile(FdiContext& ctx, TFileChain& run, std::uint16_t instanceCount, std::size_t limit,
                  std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> AssembleSeemRecord(FdiContext& ctx, TFileChain& list,
                                             std::uint16_t instanceCount, std::size_t limit);

}  // namespace veskar::fdiold::literal
