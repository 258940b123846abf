#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fdiold/image.h"
#include "fdiold/units.h"
#include "image_files.h"

namespace veskar::testing {

// Type codes of unit headers.
constexpr std::uint8_t kTypeHeader = 0xCE;
constexpr std::uint8_t kTypeDataBlock = 0xD2;
constexpr std::uint8_t kTypeSingleData = 0xDE;
constexpr std::uint8_t kTypeMap = 0xD0;
constexpr std::uint8_t kTypeMapTable = 0xDD;
constexpr std::uint8_t kSeemSingleData = 0x0E;
constexpr std::uint8_t kSeemDataBlock = 0x02;
constexpr std::uint8_t kSeemMap = 0x00;
constexpr std::uint8_t kSeemMapTable = 0x0D;

// The file-view kind that a unit header's type code gives.
fdiold::UnitKind FileKindOf(std::uint8_t type);

// A file header record as a header unit's data.
struct FileHeaderFields {
  std::u16string name;
  std::int32_t stamp = 0;
  std::int32_t fileSize = 0;
  std::int32_t storedSize = 0;
  std::uint8_t attr = 0;
  std::uint16_t folder = 0;
  std::uint16_t dataId = 0;
};
Bytes FileHeaderRecord(const FileHeaderFields& fields);

// One entry of a map table or map.
struct EntryFields {
  std::uint16_t block = 0;
  std::uint16_t ordinal = 0;
  std::uint16_t staleBlock = 0xFFFF;
  std::uint16_t staleSlot = 0xFFFF;
};
// The entries, followed by an end entry (EntryBlock 0xFFFF) when `terminate`.
Bytes TableData(const std::vector<EntryFields>& entries, bool terminate = true);

// One erase block of partition /a/: header slots from its start, unit data
// packed downwards from the end of its data area, the trailer at its end.
// A new block is all 0xFF (no units, logical number 0xFFFF).
class FdiBlock {
 public:
  explicit FdiBlock(std::int32_t blockSize = fdiold::kLargeBlockSize, std::int32_t tailExtra = 0);

  // Adds a unit whose data are `data` padded with 0xFF to a multiple of 128
  // bytes; returns its slot.
  std::uint16_t AddUnit(std::uint16_t id, std::uint16_t instance, std::uint8_t type,
                        const Bytes& data, std::uint8_t state = 0);
  // Adds a header with arbitrary size and position fields (in 128-byte units).
  std::uint16_t AddRawHeader(std::uint16_t id, std::uint16_t instance, std::uint16_t size128,
                             std::uint16_t position128, std::uint8_t type, std::uint8_t state = 0);
  FdiBlock& SetLogical(std::uint16_t number);
  // The bytes A5 A5 at BlockSize - 4 (the tail marker).
  FdiBlock& SetTailMarker();
  // The block-size signature in the last 4 bytes of a 0x20000-byte block:
  // A5 A5 00 FF, or F0 F0 00 FF when `a5` is false.
  FdiBlock& SetSignature(bool a5 = true);
  // Writes `data` at `offset` of the block, for contents the other setters
  // cannot make (hostile headers, signatures inside a large block).
  FdiBlock& Put(std::size_t offset, const Bytes& data);

  Bytes& bytes() { return bytes_; }
  const Bytes& bytes() const { return bytes_; }
  std::int32_t blockSize() const { return blockSize_; }
  std::uint16_t slotCount() const { return slots_; }

 private:
  std::int32_t blockSize_;
  std::int32_t tailExtra_;
  std::uint16_t slots_ = 0;
  std::uint32_t used128_ = 0;
  Bytes bytes_;
};

// The blocks one after another, in physical order.
Bytes Concat(const std::vector<FdiBlock>& blocks);
// A logical image whose logical block n is blocks[n] (for unit tests that do
// not go through the image file).
fdiold::FdiImage LogicalImage(const std::vector<FdiBlock>& blocks, std::int32_t tailExtra = 0);

}  // namespace veskar::testing
