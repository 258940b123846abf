#pragma once

#include <cstdint>

#include "fdiold/file_info.h"
#include "fdiold/units.h"

// The preparation of a run before its file is assembled: repeated headers
// dropped, data units stamped with their version's stamp, the newest header
// chosen, maps and data blocks numbered.
namespace veskar::fdiold {

// A set of content states, one bit per state (1 << state).
using ContentStateSet = std::uint8_t;

// The content states of the run's headers.
ContentStateSet RunContentStates(const HeaderReader& headers, const TFileChain& run);
// Drops every header that is not complete, and of two adjacent complete
// headers in one block the earlier one.
void DropRepeatedHeaders(const HeaderReader& headers, TFileChain& run);
// Gives the data units of each version the stamp of the header after them.
void StampRuns(const HeaderReader& headers, TFileChain& run);
// The record of the newest header (by stamp, then stored size); false when
// the run holds none.
bool NewestHeader(const HeaderReader& headers, const TFileChain& run, TFileInfo& info);
void DropHeaders(TFileChain& run);
void NumberMapsIfAny(TFileChain& run);
// Numbers the data blocks per instance and counts the instances; false when
// the run holds no data unit or none of instance 0.
bool PrepareDataBlocks(TFileChain& run, std::uint16_t& instanceCount);

}  // namespace veskar::fdiold
