#pragma once

#include <cstdint>
#include <string>

#include "fdi_objects.h"

namespace veskar::testing {

// A unit's place as the assembly logs write it: "block_slot".
inline std::string Place(std::uint16_t block, std::uint16_t slot) {
  return std::to_string(block) + "_" + std::to_string(slot);
}

inline std::string Place(UnitRef ref) {
  return Place(ref.block, ref.slot);
}

}  // namespace veskar::testing
