#pragma once

#include <cstdint>

#include "fdiold/context.h"

// The segmentation as it reads step by step, rescanning the chain for every
// run: what the indexed segmentation must match exactly.
namespace veskar::fdiold::reference {

bool NextFileRun(const FdiContext& ctx, TFileChain& chain, std::uint16_t first, std::uint16_t& last,
                 TFileInfo& info);
void DropRepeatedHeaders(const FdiContext& ctx, TFileChain& run);

}  // namespace veskar::fdiold::reference
