#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "evidence/job_record.h"
#include "fdiold/layout.h"
#include "platform/file_bytes.h"

namespace veskar::fdiold {

using layout::kLargeBlockSize;
using layout::kSmallBlockSize;
// Unit data and tables are read through buffers of the larger block size.
constexpr std::size_t kBufferSize = 0x40000;

// The logical image of partition /a/: logical blocks 0..BlockCount()-1 back to
// back, each BlockSize bytes. It keeps the image file's bytes once and maps
// every logical number to the physical block that carries it; a number that
// no block carries reads as a block of 0xFF bytes. Every read names its
// absolute position; bytes outside the image read as 0xFF.
class FdiImage {
 public:
  FdiImage() = default;
  // `blockOffsets[n]` is the offset in `file` of logical block n, or -1.
  FdiImage(platform::FileBytes file, std::vector<std::int64_t> blockOffsets, std::int32_t blockSize,
           std::int32_t blockTailExtra);

  std::int32_t BlockSize() const { return blockSize_; }
  std::int32_t BlockTailExtra() const { return blockTailExtra_; }
  std::uint16_t BlockCount() const { return static_cast<std::uint16_t>(offsets_.size()); }
  std::int64_t Size() const { return static_cast<std::int64_t>(offsets_.size()) * blockSize_; }
  // The bytes of the image file. Every byte a file or record holds comes from
  // them, so none of them is longer; the logical image can be far larger, as
  // numbers that no block carries read as blocks of 0xFF.
  std::int64_t FileSize() const { return static_cast<std::int64_t>(file_.size()); }

  // Copies out.size() bytes from absolute position `position`.
  void Read(std::int64_t position, std::span<std::uint8_t> out) const;
  std::uint8_t ByteAt(std::int64_t position) const;
  // Appends to `runs` where in the image file the `length` bytes from
  // absolute position `position` lie, the first of them being byte
  // `fileOffset` of a file: one run per stretch of a logical block the file
  // holds. Bytes of a number no block carries, or outside the file, have none.
  void AppendRuns(std::int64_t position, std::size_t length, std::uint64_t fileOffset,
                  std::vector<evidence::ByteRun>& runs) const;

  // Drops everything (the end of a job).
  void Release();

  // The same for an image and its copies, and for no other image, as long as
  // the pointer is held: what is decoded from an image is kept under it.
  const std::shared_ptr<const int>& Identity() const { return identity_; }

 private:
  // Calls `piece(skip, from, to)` for every stretch of the `length` bytes
  // from `position` that lies in the image file: bytes [from, to) of the
  // file are those `skip` bytes after `position`.
  template <typename Piece>
  void ForEachFilePiece(std::int64_t position, std::int64_t length, Piece piece) const;

  platform::FileBytes file_;
  std::shared_ptr<const int> identity_ = std::make_shared<const int>(0);
  std::vector<std::int64_t> offsets_;
  std::int32_t blockSize_ = kLargeBlockSize;
  std::int32_t blockTailExtra_ = 0;
};

}  // namespace veskar::fdiold
