#pragma once

#include <cstdint>

#include "fdiold/context.h"

namespace veskar::fdiold {

// A set of content states, one bit per state (1 << state).
using ContentStateSet = std::uint8_t;

bool NextFileRun(const FdiContext& ctx, TFileChain& chain, std::uint16_t first, std::uint16_t& last,
                 TFileInfo& info);
ContentStateSet RunContentStates(const FdiContext& ctx, const TFileChain& run);
void DropRepeatedHeaders(const FdiContext& ctx, TFileChain& run);
void StampRuns(const FdiContext& ctx, TFileChain& run);
bool NewestHeader(const FdiContext& ctx, const TFileChain& run, TFileInfo& info);
void DropHeaders(TFileChain& run);
void NumberMapsIfAny(TFileChain& run);
bool PrepareDataBlocks(TFileChain& run, std::uint16_t& instanceCount);

}  // namespace veskar::fdiold
