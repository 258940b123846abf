#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fdiold/context.h"
#include "fdiold/lists.h"

// The four list builders as first written: every entry looks its units up
// with a walk over the list and deletes them one at a time. Kept as the
// reference that the builders must agree with.
namespace veskar::fdiold::literal {

std::uint16_t BuildMapList(FdiContext& ctx, TFileChain& list, const TFDIUnit& table);
std::uint16_t BuildSeemMapList(FdiContext& ctx, TFileChain& list, const TFDIUnit& table);
std::uint16_t BuildDataList(FdiContext& ctx, TFileChain& list, const TFDIUnit& map,
                            std::uint16_t instance, std::uint16_t instanceCount);
std::uint16_t BuildSeemDataList(FdiContext& ctx, TFileChain& list, const TFDIUnit& map,
                                std::uint16_t instance, std::uint16_t instanceCount);

// The assembly of a file and of a SEEM record through their map tables, on
// the builders above. AssembleFile gives false where the file writer writes
// nothing; both keep at most `limit` bytes, as the writers do.
bool AssembleFile(FdiContext& ctx, TFileChain& run, std::uint16_t instanceCount, std::size_t limit,
                  std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> AssembleSeemRecord(FdiContext& ctx, TFileChain& list,
                                             std::uint16_t instanceCount, std::size_t limit);

}  // namespace veskar::fdiold::literal
