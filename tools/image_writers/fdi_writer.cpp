/*
 * Encodes partition /a/ structures as big-endian bytes: file header records, map and map-table
 * entry lists, and erase blocks whose 12-byte header slots grow from the start while unit data are
 * packed downwards from the end of the data area. FdiBlock keeps a slot count and the 128-byte
 * units used so far, so units must be added in the order their slots should appear. The trailer
 * setters write fixed offsets near the block's end and can be called at any time. Concat and
 * LogicalImage join finished blocks for a file or a reader-side image.
 */
#include "fdi_writer.h"

#include "fdiold/units.h"

#include <algorithm>
#include <stdexcept>

namespace veskar::testing {
namespace {

// Writes through at(), so an offset past the buffer throws std::out_of_range instead of writing
// beyond it.
void PutBE16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes.at(at) = static_cast<std::uint8_t>(value >> 8);
  bytes.at(at + 1) = static_cast<std::uint8_t>(value);
}

void PutBE32(Bytes& bytes, std::size_t at, std::int32_t value) {
  // The unsigned cast writes negative values as two's complement, e.g. -1 becomes FF FF FF FF.
  const auto v = static_cast<std::uint32_t>(value);
  PutBE16(bytes, at, static_cast<std::uint16_t>(v >> 16));
  PutBE16(bytes, at + 2, static_cast<std::uint16_t>(v));
}

}  // namespace

// Codes outside the five file-view types, including every SEEM type code, fall to Other.
fdiold::UnitKind FileKindOf(std::uint8_t type) {
  switch (type) {
    case kTypeHeader:
      return fdiold::UnitKind::Header;
    case kTypeDataBlock:
      return fdiold::UnitKind::DataBlock;
    case kTypeSingleData:
      return fdiold::UnitKind::SingleData;
    case kTypeMap:
      return fdiold::UnitKind::Map;
    case kTypeMapTable:
      return fdiold::UnitKind::MapTable;
    default:
      return fdiold::UnitKind::Other;
  }
}

Bytes FileHeaderRecord(const FileHeaderFields& fields) {
  // UTF-16 code units at 2 bytes each plus a 2-byte terminator, rounded up to a multiple of 128
  // with 128 as the minimum: 10 characters take 22 bytes and give 128, 70 characters take 142 and
  // give 256.
  const std::size_t nameBytes = fields.name.size() * 2 + 2;
  Bytes record(std::max<std::size_t>(128, (nameBytes + 127) / 128 * 128), 0);
  std::size_t at = 0;
  for (char16_t unit : fields.name) {
    PutBE16(record, at, static_cast<std::uint16_t>(unit));
    at += 2;
  }
  PutBE16(record, at, 0);
  // Long names run into the fixed fields, which are written over them.
  PutBE32(record, 76, fields.stamp);
  PutBE32(record, 84, fields.fileSize);
  record[95] = fields.attr;
  PutBE16(record, 96, fields.folder);
  PutBE16(record, 98, fields.dataId);
  PutBE32(record, 112, fields.storedSize);
  return record;
}

// Each entry is 12 bytes: block, ordinal, stale block and stale slot, then 4 zero bytes. The end
// entry is all 0xFF, so its block field reads 0xFFFF; three entries with `terminate` give 48
// bytes.
Bytes TableData(const std::vector<EntryFields>& entries, bool terminate) {
  Bytes data;
  for (const EntryFields& e : entries) {
    const std::size_t at = data.size();
    data.resize(at + 12, 0);
    PutBE16(data, at, e.block);
    PutBE16(data, at + 2, e.ordinal);
    PutBE16(data, at + 4, e.staleBlock);
    PutBE16(data, at + 6, e.staleSlot);
  }
  if (terminate) data.resize(data.size() + 12, 0xFF);
  return data;
}

// Starting all 0xFF makes unused slots, unused data space and the trailer read as erased.
FdiBlock::FdiBlock(std::int32_t blockSize, std::int32_t tailExtra)
    : blockSize_(blockSize),
      tailExtra_(tailExtra),
      bytes_(static_cast<std::size_t>(blockSize), 0xFF) {}

std::uint16_t FdiBlock::AddUnit(std::uint16_t id, std::uint16_t instance, std::uint8_t type,
                                const Bytes& data, std::uint8_t state) {
  // Positions count downward from the top of the data area, which ends 16 + tailExtra bytes before
  // the block's end. For a 0x20000-byte block with tailExtra 0, a first unit of 200 bytes takes 2
  // units and lands at 131072 - 256 - 16 = 130800.
  const std::uint32_t size128 = static_cast<std::uint32_t>((data.size() + 127) / 128);
  const std::uint32_t position128 = used128_ + size128;
  const std::int64_t offset =
      static_cast<std::int64_t>(blockSize_) - position128 * 128 - 16 - tailExtra_;
  // Leaves room for the headers so far, the new one and one further 12-byte slot; the check comes
  // before any write, so a throw leaves the block unchanged.
  if (offset < static_cast<std::int64_t>((slots_ + 2) * 12)) {
    throw std::length_error("unit does not fit into the block");
  }
  // Only `data` is copied; the padding up to the 128-byte boundary keeps the block's 0xFF.
  std::copy(data.begin(), data.end(), bytes_.begin() + offset);
  used128_ = position128;
  return AddRawHeader(id, instance, static_cast<std::uint16_t>(size128),
                      static_cast<std::uint16_t>(position128), type, state);
}

// Raw headers do not advance used128_, so a later AddUnit ignores their size and position fields.
std::uint16_t FdiBlock::AddRawHeader(std::uint16_t id, std::uint16_t instance,
                                     std::uint16_t size128, std::uint16_t position128,
                                     std::uint8_t type, std::uint8_t state) {
  const std::size_t at = static_cast<std::size_t>(slots_) * 12;
  PutBE16(bytes_, at, id);
  PutBE16(bytes_, at + 2, instance);
  PutBE16(bytes_, at + 4, size128);
  PutBE16(bytes_, at + 6, position128);
  bytes_.at(at + 8) = type;
  bytes_.at(at + 9) = 0;
  bytes_.at(at + 10) = state;
  bytes_.at(at + 11) = 0;
  return slots_++;
}

FdiBlock& FdiBlock::SetLogical(std::uint16_t number) {
  PutBE16(bytes_, static_cast<std::size_t>(blockSize_) - 8, number);
  return *this;
}

FdiBlock& FdiBlock::SetTailMarker() {
  // SetSignature writes these same two bytes, so whichever is called last wins.
  bytes_.at(static_cast<std::size_t>(blockSize_) - 4) = 0xA5;
  bytes_.at(static_cast<std::size_t>(blockSize_) - 3) = 0xA5;
  return *this;
}

FdiBlock& FdiBlock::SetSignature(bool a5) {
  const std::size_t at = static_cast<std::size_t>(blockSize_) - 4;
  bytes_.at(at) = bytes_.at(at + 1) = a5 ? 0xA5 : 0xF0;
  bytes_.at(at + 2) = 0x00;
  bytes_.at(at + 3) = 0xFF;
  return *this;
}

FdiBlock& FdiBlock::Put(std::size_t offset, const Bytes& data) {
  // Comparing against the remaining space avoids computing offset + size, which could overflow.
  if (offset > bytes_.size() || data.size() > bytes_.size() - offset) {
    throw std::out_of_range("bytes do not fit into the block");
  }
  std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  return *this;
}

Bytes Concat(const std::vector<FdiBlock>& blocks) {
  Bytes out;
  for (const FdiBlock& block : blocks)
    out.insert(out.end(), block.bytes().begin(), block.bytes().end());
  return out;
}

fdiold::FdiImage LogicalImage(const std::vector<FdiBlock>& blocks, std::int32_t tailExtra) {
  // Logical block n is the nth block here, at n * blockSize in the joined bytes; an empty list
  // uses the large block size.
  const std::int32_t blockSize = blocks.empty() ? fdiold::kLargeBlockSize : blocks[0].blockSize();
  std::vector<std::int64_t> offsets;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    offsets.push_back(static_cast<std::int64_t>(i) * blockSize);
  }
  return fdiold::FdiImage(Concat(blocks), std::move(offsets), blockSize, tailExtra);
}

}  // namespace veskar::testing
