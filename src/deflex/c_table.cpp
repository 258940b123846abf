#include "deflex/c_table.h"

namespace veskar::deflex {

const TBuffer* TFileBlockList::Chunk(std::uint16_t chunkNo) const {
  const auto it = Chunks.find(chunkNo);
  return it == Chunks.end() ? nullptr : &it->second;
}

void CFileTable::Clear() {
  files_.clear();
  highest_ = 0;
}

void CFileTable::Store(std::uint16_t fileNo, std::uint16_t chunkNo,
                       std::span<const std::uint8_t> data) {
  if (fileNo > highest_) highest_ = fileNo;
  TFileBlockList& file = files_[fileNo];
  if (chunkNo > file.LastChunk) file.LastChunk = chunkNo;
  if (data.empty()) {
    file.Chunks.erase(chunkNo);
  } else {
    file.Chunks[chunkNo].assign(data.begin(), data.end());
  }
}

const TFileBlockList* CFileTable::File(std::uint16_t fileNo) const {
  const auto it = files_.find(fileNo);
  return it == files_.end() ? nullptr : &it->second;
}

}  // namespace veskar::deflex
