#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "deflex/c_layout.h"

namespace veskar::deflex {

constexpr std::uint32_t kCBlockSize = layout::kBlockSize;
// File and chunk numbers that the table can hold: 0 to kCTableSize - 1.
constexpr std::uint32_t kCTableSize = 9182;

using TBuffer = std::vector<std::uint8_t>;

// Where the bytes of one filled slot lie: in the table's pages, or (Page ==
// kLentPage) at offset At of the bytes lent to the table. Twelve bytes: a
// partition may hold millions of one-byte chunks.
struct TChunk {
  std::uint32_t Page = 0;
  std::uint32_t At = 0;
  std::uint32_t Size : 18 = 0;  // 0 only while the slot waits to be emptied
  std::uint32_t No : 14 = 0;
};
static_assert(kCBlockSize < (1u << 18) && kCTableSize <= (1u << 14));

// Every chunk seen of one file. Only filled slots take memory: an absent
// slot is an empty one.
struct TFileBlockList {
  // Highest chunk number seen, filled or not; the file was seen when >= 0.
  std::int32_t LastChunk = -1;
  // The filled slots by ascending chunk number, as the table hands them out.
  // While records arrive, only the first Ordered ones are in order; those
  // after them wait, in the order they came, until the table sorts them in.
  std::vector<TChunk> Chunks;
  std::uint32_t Ordered = 0;
  bool Settled = true;

  // Slot `chunkNo`, or nullptr when it is empty.
  const TChunk* Chunk(std::uint16_t chunkNo) const;
};

// The chunks of one image, by file number and chunk number. The table's
// nominal 9182 x 9182 slots are almost all empty, so it holds only the files
// and chunks that records filled. A partition can hold millions of tiny
// chunks: their bytes are packed into large pages and each slot costs a few
// words, where a node and a buffer of their own per chunk cost many times
// the bytes they hold.
class CFileTable {
 public:
  // Page of a chunk whose bytes are in the lent bytes.
  static constexpr std::uint32_t kLentPage = 0xFFFFFFFF;

  // Bytes that stay valid and unchanged as long as the table is used (the
  // image read into memory): chunks inside them are kept as places, not copied.
  void Lend(std::span<const std::uint8_t> bytes) { lent_ = bytes; }

  // Forgets everything, as before the first record of a run.
  void Clear();

  // A record's chunk: replaces whatever slot (fileNo, chunkNo) held; no bytes
  // empty the slot. The caller keeps both numbers below kCTableSize and the
  // data inside one block (at most kCBlockSize bytes).
  void Store(std::uint16_t fileNo, std::uint16_t chunkNo, std::span<const std::uint8_t> data);

  // The file's chunks, or nullptr when no record named it.
  const TFileBlockList* File(std::uint16_t fileNo) const;
  // Every file seen, by ascending file number.
  const std::map<std::uint16_t, TFileBlockList>& Files() const;
  // Highest file number stored; 0 when nothing was.
  std::uint16_t HighestFileNo() const { return highest_; }

  // The bytes of a slot of one of the files above.
  std::span<const std::uint8_t> Bytes(const TChunk& chunk) const;
  // The bytes of slot (fileNo, chunkNo); empty when the slot is.
  std::span<const std::uint8_t> Bytes(std::uint16_t fileNo, std::uint16_t chunkNo) const;

  // Bytes held in pages, including those of replaced chunks not yet dropped.
  std::size_t PageBytes() const { return stored_; }

 private:
  // A slot for `data`: its place in the lent bytes, or a copy in the pages.
  TChunk Place(std::uint16_t chunkNo, std::span<const std::uint8_t> data);
  TChunk Put(std::uint16_t chunkNo, std::span<const std::uint8_t> data);
  // Bytes of pages that a replaced or emptied slot no longer refers to.
  static std::size_t PagedSize(const TChunk& chunk) {
    return chunk.Page == kLentPage ? 0 : chunk.Size;
  }
  void MarkUnsettled(std::uint16_t fileNo, TFileBlockList& file) const;
  // Sorts the waiting slots of a file in: the last record of a number wins,
  // emptied slots go.
  void Settle(TFileBlockList& file) const;
  void SettleAll() const;
  // Copies the bytes still in use into fresh pages once replaced chunks hold
  // more than the rest; memory stays in proportion to what the table holds.
  void CompactWhenWasteful();

  mutable std::map<std::uint16_t, TFileBlockList> files_;
  mutable std::vector<std::uint16_t> unsettled_;
  std::span<const std::uint8_t> lent_;
  std::vector<TBuffer> pages_;
  std::size_t stored_ = 0;           // bytes in pages_
  mutable std::size_t dropped_ = 0;  // of those, bytes no slot refers to
  mutable std::size_t slots_ = 0;    // TChunk entries of all files
  std::uint16_t highest_ = 0;
};

}  // namespace veskar::deflex
