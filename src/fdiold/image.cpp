/*
 * FdiImage turns positions in the logical image into bytes of the image file, one block at a time,
 * through the table of physical offsets. ForEachFilePiece does the splitting for both readers.
 * Read fills the output with 0xFF and then copies in each piece. AppendRuns records the same
 * pieces as byte runs. Release empties the image and gives it a fresh identity.
 */
#include "fdiold/image.h"

#include <algorithm>
#include <utility>

namespace veskar::fdiold {
namespace {

// Partition /a/ counts its blocks in 16 bits.
constexpr std::int64_t kMaxBlocks = 0xFFFF;

}  // namespace

FdiImage::FdiImage(platform::FileBytes file, std::vector<std::int64_t> blockOffsets,
                   std::int32_t blockSize, std::int32_t blockTailExtra)
    : file_(std::move(file)),
      offsets_(std::move(blockOffsets)),
      blockSize_(blockSize),
      blockTailExtra_(blockTailExtra) {
  // Keeps BlockCount, which returns 16 bits, in step with Size.
  if (offsets_.size() > static_cast<std::size_t>(kMaxBlocks)) offsets_.resize(kMaxBlocks);
}

template <typename Piece>
void FdiImage::ForEachFilePiece(std::int64_t position, std::int64_t length, Piece piece) const {
  if (blockSize_ <= 0) return;
  std::int64_t at = std::max<std::int64_t>(position, 0);
  // Stops at the image's end. A negative position starts reading at 0, while skip is still counted
  // from the caller's position.
  const std::int64_t stop = std::min(position + length, Size());
  const auto fileSize = static_cast<std::int64_t>(file_.size());
  while (at < stop) {
    const std::int64_t block = at / blockSize_;
    const std::int64_t inBlock = at % blockSize_;
    // Example: with blockSize 0x20000 and at 0x20010, block is 1, inBlock is 0x10, and step is at
    // most 0x1FFF0.
    const std::int64_t step = std::min<std::int64_t>(blockSize_ - inBlock, stop - at);
    const std::int64_t physical = offsets_[static_cast<std::size_t>(block)];
    if (physical >= 0) {
      // Blocks are whole inside the file when built from it; the bounds are
      // checked all the same so that no offset can lead outside it.
      const std::int64_t from = std::max<std::int64_t>(physical + inBlock, 0);
      const std::int64_t to = std::min(physical + inBlock + step, fileSize);
      // If from was clipped up to 0, skip moves forward by the same amount.
      if (from < to) piece(at - position + (from - (physical + inBlock)), from, to);
    }
    at += step;
  }
}

void FdiImage::Read(std::int64_t position, std::span<std::uint8_t> out) const {
  // Pre-filling leaves 0xFF wherever no piece is copied.
  std::fill(out.begin(), out.end(), std::uint8_t{0xFF});
  const auto bytes = file_.Bytes();
  ForEachFilePiece(position, static_cast<std::int64_t>(out.size()),
                   [&](std::int64_t skip, std::int64_t from, std::int64_t to) {
                     std::copy(bytes.begin() + from, bytes.begin() + to, out.begin() + skip);
                   });
}

void FdiImage::AppendRuns(std::int64_t position, std::size_t length, std::uint64_t fileOffset,
                          std::vector<evidence::ByteRun>& runs) const {
  ForEachFilePiece(position, static_cast<std::int64_t>(length),
                   [&](std::int64_t skip, std::int64_t from, std::int64_t to) {
                     evidence::AppendRun(runs, {fileOffset + static_cast<std::uint64_t>(skip),
                                                static_cast<std::uint64_t>(from),
                                                static_cast<std::uint64_t>(to - from)});
                   });
}

std::uint8_t FdiImage::ByteAt(std::int64_t position) const {
  std::uint8_t byte = 0xFF;
  Read(position, std::span(&byte, 1));
  return byte;
}

void FdiImage::Release() {
  file_ = platform::FileBytes();
  // A new identity, so that what was decoded under the old one no longer matches this image.
  identity_ = std::make_shared<const int>(0);
  std::vector<std::int64_t>().swap(offsets_);
}

}  // namespace veskar::fdiold
