/*
 * Lays out partition /c/ images for tests: each block is kCBlock bytes of 0xFF with a big-endian
 * mark at byte 0, a table of 16-byte chunk records growing upwards from byte 16, and chunk data
 * packed downwards from the block's end. CBlock keeps two cursors, the record count and the lowest
 * data byte, and Room is the gap between them. CImage puts a file's entry in as chunk 0 and its
 * contents as later chunks, always into its last block or a fresh one, and Build joins the blocks
 * in order.
 */
#include "c_writer.h"

#include <algorithm>
#include <stdexcept>

#include "folders/folder_attribute.h"

namespace veskar::testing {
namespace {

constexpr std::size_t kRecordSize = 16;
constexpr std::size_t kFirstRecordAt = 16;

void PutBE16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes.at(at) = static_cast<std::uint8_t>(value >> 8);
  bytes.at(at + 1) = static_cast<std::uint8_t>(value);
}

void PutBE32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  PutBE16(bytes, at, static_cast<std::uint16_t>(value >> 16));
  PutBE16(bytes, at + 2, static_cast<std::uint16_t>(value));
}

}  // namespace

// 14 leading bytes, two per name unit and a two-byte 0x0000 end; e.g. "ab" gives 20 bytes with
// units at 14 and 16 and the end at 18.
Bytes CEntryBytes(std::uint16_t folder, std::u16string_view name, bool isFolder) {
  Bytes bytes(14 + 2 * name.size() + 2, 0);
  PutBE16(bytes, 10, folder);
  bytes[13] = isFolder ? folders::kFolderAttribute : 0x00;
  std::size_t at = 14;
  for (char16_t unit : name) {
    PutBE16(bytes, at, static_cast<std::uint16_t>(unit));
    at += 2;
  }
  return bytes;
}

// The 0xFF fill makes every unused record slot look like the end of the table.
CBlock::CBlock(std::uint16_t mark) : bytes_(kCBlock, 0xFF) {
  PutBE16(bytes_, 0, mark);
}

std::size_t CBlock::Room() const {
  // One record slot stays 0xFF so that the table ends there.
  const std::size_t tableEnd = kFirstRecordAt + (records_ + 1) * kRecordSize;
  // E.g. with 2 records the table reserves up to byte 16 + 3 * 16 = 64, so an empty data area
  // leaves 0x20000 - 64 bytes.
  return dataStart_ > tableEnd ? dataStart_ - tableEnd : 0;
}

CBlock& CBlock::AddChunk(std::uint16_t fileNo, std::uint16_t chunkNo, const Bytes& data) {
  // The chunk needs room for its data and its own record, since the record moves the table's end
  // up by 16.
  if (Room() < data.size() + kRecordSize) throw std::length_error("chunk does not fit the block");
  dataStart_ -= data.size();
  std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(dataStart_));
  // The stored offset counts from the start of the block.
  return AddRecord({static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(dataStart_),
                    fileNo, chunkNo});
}

CBlock& CBlock::AddRecord(const CRecord& record) {
  const std::size_t at = kFirstRecordAt + records_ * kRecordSize;
  // AddRecord checks only that the record fits the block, not where its data lies.
  if (at + kRecordSize > kCBlock) throw std::length_error("record table is full");
  PutBE32(bytes_, at, record.size);
  PutBE32(bytes_, at + 4, record.offset);
  PutBE16(bytes_, at + 8, record.fileNo);
  PutBE16(bytes_, at + 10, record.chunkNo);
  // The last four bytes of a record are always written as zero.
  PutBE32(bytes_, at + 12, 0);
  ++records_;
  return *this;
}

CBlock& CImage::AddBlock(std::uint16_t mark) {
  blocks_.emplace_back(mark);
  return blocks_.back();
}

CBlock& CImage::Block(std::size_t index) {
  while (blocks_.size() <= index) AddBlock();
  return blocks_[index];
}

CBlock& CImage::LastWithRoom(std::size_t bytes) {
  // Only the last block is tried, so space left in earlier blocks is never filled; a chunk too big
  // even for an empty block makes AddChunk throw std::length_error.
  if (blocks_.empty() || blocks_.back().Room() < bytes + kRecordSize) AddBlock();
  return blocks_.back();
}

CImage& CImage::AddFile(std::uint16_t fileNo, const Bytes& entry, const Bytes& contents,
                        std::size_t chunkSize) {
  if (chunkSize == 0) throw std::invalid_argument("chunk size 0");
  LastWithRoom(entry.size()).AddChunk(fileNo, 0, entry);
  std::uint16_t chunkNo = 1;
  // Empty contents give chunk 0 alone; e.g. 0x11000 bytes at 0x8000 per chunk give chunks 1, 2 and
  // 3 of 0x8000, 0x8000 and 0x1000 bytes.
  for (std::size_t at = 0; at < contents.size(); at += chunkSize, ++chunkNo) {
    const std::size_t size = std::min(chunkSize, contents.size() - at);
    const auto first = contents.begin() + static_cast<std::ptrdiff_t>(at);
    LastWithRoom(size).AddChunk(fileNo, chunkNo,
                                Bytes(first, first + static_cast<std::ptrdiff_t>(size)));
  }
  return *this;
}

Bytes CImage::Build(const Bytes& tail) const {
  Bytes out;
  out.reserve(blocks_.size() * kCBlock + tail.size());
  for (const CBlock& block : blocks_)
    out.insert(out.end(), block.bytes().begin(), block.bytes().end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

}  // namespace veskar::testing
