#pragma once

#include <cstdint>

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

}  // namespace veskar::fdiold::literal
