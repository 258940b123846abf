#include "deflex/c_table.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace veskar::deflex {
namespace {

// Larger than any chunk (a chunk lies inside one block).
constexpr std::size_t kPageSize = std::size_t{1} << 20;
static_assert(kPageSize >= kCBlockSize);
static_assert(sizeof(TChunk) == 12);
// Waiting slots of a file that are sorted in even when its ordered ones are fewer.
constexpr std::size_t kFewWaiting = 64;
// Replaced bytes that are never worth a compaction.
constexpr std::size_t kTolerableWaste = std::size_t{4} << 20;

bool ByNumber(const TChunk& a, const TChunk& b) {
  return a.No < b.No;
}

}  // namespace

const TChunk* TFileBlockList::Chunk(std::uint16_t chunkNo) const {
  const auto it = std::lower_bound(Chunks.begin(), Chunks.end(), TChunk{.No = chunkNo}, ByNumber);
  return it == Chunks.end() || it->No != chunkNo ? nullptr : &*it;
}

void CFileTable::Clear() {
  files_.clear();
  unsettled_.clear();
  pages_.clear();
  pages_.shrink_to_fit();
  stored_ = dropped_ = slots_ = 0;
  highest_ = 0;
  lent_ = {};
}

TChunk CFileTable::Place(std::uint16_t chunkNo, std::span<const std::uint8_t> data) {
  const auto start = reinterpret_cast<std::uintptr_t>(lent_.data());
  const auto at = reinterpret_cast<std::uintptr_t>(data.data());
  const bool inside = !lent_.empty() && at >= start && at - start <= lent_.size() &&
                      data.size() <= lent_.size() - (at - start);
  if (!inside || at - start > std::numeric_limits<std::uint32_t>::max()) return Put(chunkNo, data);
  return TChunk{.Page = kLentPage,
                .At = static_cast<std::uint32_t>(at - start),
                .Size = static_cast<std::uint32_t>(data.size()),
                .No = chunkNo};
}

TChunk CFileTable::Put(std::uint16_t chunkNo, std::span<const std::uint8_t> data) {
  if (pages_.empty() || kPageSize - pages_.back().size() < data.size()) {
    pages_.emplace_back().reserve(kPageSize);
  }
  TBuffer& page = pages_.back();
  const TChunk chunk{.Page = static_cast<std::uint32_t>(pages_.size() - 1),
                     .At = static_cast<std::uint32_t>(page.size()),
                     .Size = static_cast<std::uint32_t>(data.size()),
                     .No = chunkNo};
  page.insert(page.end(), data.begin(), data.end());
  stored_ += data.size();
  return chunk;
}

void CFileTable::MarkUnsettled(std::uint16_t fileNo, TFileBlockList& file) const {
  if (!file.Settled) return;
  file.Settled = false;
  unsettled_.push_back(fileNo);
}

void CFileTable::Store(std::uint16_t fileNo, std::uint16_t chunkNo,
                       std::span<const std::uint8_t> data) {
  if (fileNo > highest_) highest_ = fileNo;
  TFileBlockList& file = files_[fileNo];
  if (chunkNo > file.LastChunk) file.LastChunk = chunkNo;

  std::vector<TChunk>& chunks = file.Chunks;
  const auto ordered = chunks.begin() + file.Ordered;
  const auto it = std::lower_bound(chunks.begin(), ordered, TChunk{.No = chunkNo}, ByNumber);
  if (it != ordered && it->No == chunkNo) {
    // A slot in order is replaced where it is; an emptied one stays as a
    // mark until the file is settled.
    dropped_ += PagedSize(*it);
    *it = data.empty() ? TChunk{.No = chunkNo} : Place(chunkNo, data);
    if (data.empty()) MarkUnsettled(fileNo, file);
  } else if (it == chunks.end()) {
    // After every slot, none waiting: the usual order of records.
    if (!data.empty()) {
      chunks.push_back(Place(chunkNo, data));
      ++file.Ordered;
      ++slots_;
    }
  } else {
    // A number between or before the ordered ones, or while others wait: it
    // waits too, and the waiting ones are sorted in once they are as many as
    // the ordered ones, which keeps every record's share of sorting small.
    chunks.push_back(data.empty() ? TChunk{.No = chunkNo} : Place(chunkNo, data));
    ++slots_;
    MarkUnsettled(fileNo, file);
    if (chunks.size() - file.Ordered > std::max<std::size_t>(kFewWaiting, file.Ordered)) {
      Settle(file);
    }
  }
  CompactWhenWasteful();
}

void CFileTable::Settle(TFileBlockList& file) const {
  std::vector<TChunk>& chunks = file.Chunks;
  // Stable: of equal numbers, the later record stays later.
  std::stable_sort(chunks.begin(), chunks.end(), ByNumber);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const bool replaced = i + 1 < chunks.size() && chunks[i + 1].No == chunks[i].No;
    if (replaced) dropped_ += PagedSize(chunks[i]);
    if (replaced || chunks[i].Size == 0) continue;
    chunks[kept++] = chunks[i];
  }
  slots_ -= chunks.size() - kept;
  chunks.resize(kept);
  file.Ordered = static_cast<std::uint32_t>(kept);
  file.Settled = true;
}

void CFileTable::SettleAll() const {
  for (const std::uint16_t fileNo : unsettled_) {
    TFileBlockList& file = files_.at(fileNo);
    if (!file.Settled) Settle(file);
  }
  unsettled_.clear();
}

void CFileTable::CompactWhenWasteful() {
  const std::size_t inUse = stored_ - dropped_;
  if (dropped_ <= inUse + slots_ * sizeof(TChunk) + kTolerableWaste) return;
  SettleAll();
  std::vector<TBuffer> old;
  old.swap(pages_);
  stored_ = dropped_ = 0;
  for (auto& [fileNo, file] : files_) {
    for (TChunk& chunk : file.Chunks) {
      if (chunk.Page == kLentPage) continue;
      const TBuffer& page = old[chunk.Page];
      chunk = Put(chunk.No, std::span(page).subspan(chunk.At, chunk.Size));
    }
  }
}

const TFileBlockList* CFileTable::File(std::uint16_t fileNo) const {
  const auto it = files_.find(fileNo);
  if (it == files_.end()) return nullptr;
  if (!it->second.Settled) SettleAll();
  return &it->second;
}

const std::map<std::uint16_t, TFileBlockList>& CFileTable::Files() const {
  SettleAll();
  return files_;
}

std::span<const std::uint8_t> CFileTable::Bytes(const TChunk& chunk) const {
  if (chunk.Page == kLentPage) return lent_.subspan(chunk.At, chunk.Size);
  return std::span(pages_[chunk.Page]).subspan(chunk.At, chunk.Size);
}

std::span<const std::uint8_t> CFileTable::Bytes(std::uint16_t fileNo, std::uint16_t chunkNo) const {
  const TFileBlockList* file = File(fileNo);
  const TChunk* chunk = file == nullptr ? nullptr : file->Chunk(chunkNo);
  return chunk == nullptr ? std::span<const std::uint8_t>() : Bytes(*chunk);
}

}  // namespace veskar::deflex
