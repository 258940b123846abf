#pragma once

#include <cstdint>

#include "fdiold/context.h"

namespace veskar::fdiold {

void WriteAFile(FdiContext& ctx, TFileChain& run, TFileInfo info, std::uint16_t instanceCount);
void WriteEmptyFile(FdiContext& ctx, TFileInfo info);

}  // namespace veskar::fdiold
