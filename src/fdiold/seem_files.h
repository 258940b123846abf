/*
 * Declares the writer of one SEEM record's units into the SEEMFILES output folder.
 */
#pragma once

#include <cstdint>

#include "fdiold/context.h"

namespace veskar::fdiold {

void WriteSeemFile(FdiContext& ctx, TFileChain& list, std::uint16_t record,
                   std::uint16_t instanceCount);

}  // namespace veskar::fdiold
