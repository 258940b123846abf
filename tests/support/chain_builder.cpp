/*
 * Writes the units of one object into a fixed set of logical blocks and gives back, for each unit,
 * a descriptor decoded from the unit header that its block just wrote, so tests can line units up
 * into chains in any order. The constructor makes every block up front, each numbered by its
 * index; Add is the single path into a block, and Header, Data, Single, Map and MapTable only
 * choose its type code and payload. The header helpers at the end fill file header fields for
 * complete, partial and empty content.
 */
#include "chain_builder.h"

#include <stdexcept>

namespace veskar::testing {
namespace {

// Big-endian read; at() throws std::out_of_range when the two bytes run past the end.
std::uint16_t BE16At(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes.at(at) << 8) | bytes.at(at + 1));
}

}  // namespace

// Logical block numbers equal indices, so block 2 is blocks_[2]; no block is added later.
ChainBuilder::ChainBuilder(std::uint16_t blockCount, std::int32_t blockSize) {
  for (std::uint16_t b = 0; b < blockCount; ++b) {
    blocks_.emplace_back(blockSize);
    blocks_.back().SetLogical(b);
  }
}

fdiold::TFDIUnit ChainBuilder::Add(std::uint16_t block, std::uint8_t type, const Bytes& data,
                                   std::uint16_t instance, std::uint16_t id) {
  // A block beyond the count given to the constructor is an error; the builder never grows.
  if (block >= blocks_.size()) throw std::out_of_range("no such block in the chain builder");
  FdiBlock& target = blocks_[block];
  const std::uint16_t slot = target.AddUnit(id, instance, type, data);
  // Read the place back from the header just written, as the image will.
  const std::size_t at = static_cast<std::size_t>(slot) * fdiold::kHeaderSlotSize;
  fdiold::TFDIUnit unit;
  unit.Id = id;
  unit.Instance = instance;
  unit.Block = block;
  unit.Slot = slot;
  // Both header fields count 128-byte units: the one at +4 is the size, the one at +6 places the
  // data downwards from the block's end, 16 bytes further in; e.g. a value of 2 at +6 gives an
  // offset of blockSize - 272.
  unit.Size = BE16At(target.bytes(), at + 4) * 128;
  unit.Offset = target.blockSize() - BE16At(target.bytes(), at + 6) * 128 - 16;
  unit.Kind = FileKindOf(type);
  return unit;
}

fdiold::TFDIUnit ChainBuilder::Header(std::uint16_t block, const FileHeaderFields& fields) {
  return Add(block, kTypeHeader, FileHeaderRecord(fields));
}

fdiold::TFDIUnit ChainBuilder::Data(std::uint16_t block, std::uint16_t instance) {
  // Data and single units carry 128 bytes of two distinct fill bytes, so their contents can be
  // told apart.
  return Add(block, kTypeDataBlock, Bytes(128, 0x5A), instance);
}

fdiold::TFDIUnit ChainBuilder::Single(std::uint16_t block) {
  return Add(block, kTypeSingleData, Bytes(128, 0x5B));
}

fdiold::TFDIUnit ChainBuilder::Map(std::uint16_t block, const std::vector<EntryFields>& entries,
                                   std::uint16_t instance) {
  return Add(block, kTypeMap, TableData(entries), instance);
}

fdiold::TFDIUnit ChainBuilder::MapTable(std::uint16_t block,
                                        const std::vector<EntryFields>& entries,
                                        std::uint16_t instance) {
  return Add(block, kTypeMapTable, TableData(entries), instance);
}

// The three helpers differ only in sizes: CompleteHeader gives equal file and stored sizes,
// PartialHeader lets them differ, EmptyHeader sets both to 0.
FileHeaderFields CompleteHeader(const std::u16string& name, std::int32_t size, std::int32_t stamp,
                                std::uint16_t folder) {
  return FileHeaderFields{name, stamp, size, size, 0, folder, 1};
}

FileHeaderFields PartialHeader(const std::u16string& name, std::int32_t fileSize,
                               std::int32_t storedSize, std::int32_t stamp, std::uint16_t folder) {
  return FileHeaderFields{name, stamp, fileSize, storedSize, 0, folder, 1};
}

FileHeaderFields EmptyHeader(const std::u16string& name, std::int32_t stamp, std::uint16_t folder) {
  return FileHeaderFields{name, stamp, 0, 0, 0, folder, 1};
}

}  // namespace veskar::testing
