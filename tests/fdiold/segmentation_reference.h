#pragma once

#include <cstdint>

#include "fdiold/file_info.h"

// The segmentation as it reads step by step, rescanning the chain for every
// run: what the indexed segmentation must match exactly.
namespace veskar::fdiold::reference {

bool NextFileRun(const HeaderReader& headers, TFileChain& chain, std::uint16_t first,
                 std::uint16_t& last, TFileInfo& info);
void DropRepeatedHeaders(const HeaderReader& headers, TFileChain& run);

}  // namespace veskar::fdiold::reference
