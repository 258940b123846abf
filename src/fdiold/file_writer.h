#pragma once

#include <cstdint>

#include "fdiold/context.h"

namespace veskar::fdiold {

// `object` is the number of the object whose chain the file's run is part of.
void WriteAFile(FdiContext& ctx, TFileChain& run, TFileInfo info, std::uint16_t instanceCount,
                std::uint16_t object);
void WriteEmptyFile(FdiContext& ctx, TFileInfo info, std::uint16_t object);

}  // namespace veskar::fdiold
