#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fdi_writer.h"
#include "fdiold/image.h"
#include "fdiold/units.h"

namespace veskar::testing {

// Places the units of one object (or SEEM record) into the logical blocks of a
// small image and hands back the descriptor of every unit as the collection
// pass would file it (Ordinal 0, Stamp 0), so that a test can line them up
// into a chain in any order.
class ChainBuilder {
 public:
  explicit ChainBuilder(std::uint16_t blockCount = 4,
                        std::int32_t blockSize = fdiold::kSmallBlockSize);

  // A unit of any type code in logical block `block`.
  fdiold::TFDIUnit Add(std::uint16_t block, std::uint8_t type, const Bytes& data,
                       std::uint16_t instance = 0, std::uint16_t id = 1);

  fdiold::TFDIUnit Header(std::uint16_t block, const FileHeaderFields& fields);
  fdiold::TFDIUnit Data(std::uint16_t block, std::uint16_t instance = 0);
  fdiold::TFDIUnit Single(std::uint16_t block);
  fdiold::TFDIUnit Map(std::uint16_t block, const std::vector<EntryFields>& entries,
                       std::uint16_t instance = 0);
  fdiold::TFDIUnit MapTable(std::uint16_t block, const std::vector<EntryFields>& entries,
                            std::uint16_t instance = 0);

  // The logical image that holds every unit added so far.
  fdiold::FdiImage Image() const { return LogicalImage(blocks_); }

 private:
  std::vector<FdiBlock> blocks_;
};

// File header fields by content state, named `name` in `folder`.
FileHeaderFields CompleteHeader(const std::u16string& name, std::int32_t size,
                                std::int32_t stamp = 0, std::uint16_t folder = 0);
FileHeaderFields PartialHeader(const std::u16string& name, std::int32_t fileSize,
                               std::int32_t storedSize, std::int32_t stamp = 0,
                               std::uint16_t folder = 0);
FileHeaderFields EmptyHeader(const std::u16string& name, std::int32_t stamp = 0,
                             std::uint16_t folder = 0);

}  // namespace veskar::testing
