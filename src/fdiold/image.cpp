#include "fdiold/image.h"

#include <algorithm>
#include <utility>

#include "app/base/progress.h"
#include "bytes/big_endian.h"
#include "fdiold/context.h"

namespace veskar::fdiold {
namespace {

// Partition /a/ counts its blocks in 16 bits.
constexpr std::int64_t kMaxBlocks = 0xFFFF;

// Whether the first block of the partition is a small one: its last four
// bytes hold the signature. A file that ends before them holds none.
bool HasSmallBlockSignature(std::span<const std::uint8_t> file, std::int64_t base) {
  const auto at = static_cast<std::size_t>(base + layout::kSignatureOffset);
  const std::uint8_t first = bytes::ReadByteOrZero(file, at);
  return bytes::ReadByteOrZero(file, at + 3) == 0xFF &&
         bytes::ReadByteOrZero(file, at + 2) == 0x00 &&
         bytes::ReadByteOrZero(file, at + 1) == first &&
         (first == layout::kSignatureA5 || first == layout::kSignatureF0);
}

}  // namespace

FdiImage::FdiImage(platform::FileBytes file, std::vector<std::int64_t> blockOffsets,
                   std::int32_t blockSize, std::int32_t blockTailExtra)
    : file_(std::move(file)),
      offsets_(std::move(blockOffsets)),
      blockSize_(blockSize),
      blockTailExtra_(blockTailExtra) {
  if (offsets_.size() > static_cast<std::size_t>(kMaxBlocks)) offsets_.resize(kMaxBlocks);
}

void FdiImage::Read(std::int64_t position, std::span<std::uint8_t> out) const {
  std::fill(out.begin(), out.end(), std::uint8_t{0xFF});
  if (blockSize_ <= 0) return;
  const std::int64_t end = position + static_cast<std::int64_t>(out.size());
  std::int64_t at = std::max<std::int64_t>(position, 0);
  const std::int64_t stop = std::min(end, Size());
  const auto fileSize = static_cast<std::int64_t>(file_.size());
  while (at < stop) {
    const std::int64_t block = at / blockSize_;
    const std::int64_t inBlock = at % blockSize_;
    const std::int64_t piece = std::min<std::int64_t>(blockSize_ - inBlock, stop - at);
    const std::int64_t physical = offsets_[static_cast<std::size_t>(block)];
    if (physical >= 0) {
      // Blocks are whole inside the file when built from it; the bounds are
      // checked all the same so that no offset can lead outside it.
      const std::int64_t from = std::max<std::int64_t>(physical + inBlock, 0);
      const std::int64_t to = std::min(physical + inBlock + piece, fileSize);
      if (from < to) {
        const std::int64_t skip = from - (physical + inBlock);
        const auto bytes = file_.Bytes();
        std::copy(bytes.begin() + from, bytes.begin() + to, out.begin() + (at - position) + skip);
      }
    }
    at += piece;
  }
}

std::uint8_t FdiImage::ByteAt(std::int64_t position) const {
  std::uint8_t byte = 0xFF;
  Read(position, std::span(&byte, 1));
  return byte;
}

void FdiImage::Release() {
  file_ = platform::FileBytes();
  identity_ = std::make_shared<const int>(0);
  std::vector<std::int64_t>().swap(offsets_);
}

std::uint16_t BuildImage(FdiContext& ctx, const std::string& imagePath) {
  ctx.reporter.ShowStatus("Creating image");
  // The file is read once; the logical image maps its numbered blocks in
  // place instead of copying them.
  platform::FileBytes file = ctx.fs().ReadAll(imagePath);
  const auto fileSize = static_cast<std::int64_t>(file.size());
  const std::int64_t base = ctx.program.PartitionBase;

  const std::span<const std::uint8_t> bytes = file.Bytes();
  const std::int32_t blockSize =
      HasSmallBlockSignature(bytes, base) ? kSmallBlockSize : kLargeBlockSize;

  std::int64_t physicalCount = 0;
  if (base >= 0 && fileSize > base) {
    physicalCount = std::min((fileSize - base) / blockSize, kMaxBlocks);
  }
  const auto c = static_cast<std::uint32_t>(physicalCount);

  ctx.reporter.ShowProgress(0);

  std::int32_t tailExtra = 0;
  std::vector<std::int64_t> offsets;
  for (std::uint32_t p = 0; p < c; ++p) {
    const std::int64_t start = base + static_cast<std::int64_t>(p) * blockSize;
    const auto end = static_cast<std::size_t>(start + blockSize);
    const std::uint16_t logical = bytes::ReadBE16OrZero(bytes, end - layout::kLogicalNumberFromEnd);
    const std::uint16_t tailMark = bytes::ReadBE16OrZero(bytes, end - layout::kTailMarkFromEnd);
    if (tailMark == (layout::kTailMark << 8 | layout::kTailMark)) {
      tailExtra = layout::kTailMarkExtra;
    }
    if (logical != layout::kNoLogicalNumber) {
      if (logical >= offsets.size()) offsets.resize(static_cast<std::size_t>(logical) + 1, -1);
      // Of two blocks with one number the later one in the file holds it.
      offsets[logical] = start;
    }
    ctx.reporter.ShowProgress(app::ScaledStepPercent(p, c, 50.0, 0.0));
  }

  const auto count = static_cast<std::uint32_t>(offsets.size());
  const std::uint32_t divisor = std::max(c, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    ctx.reporter.ShowProgress(app::ScaledStepPercent(i, divisor, 50.0, 50.0));
  }

  ctx.Image = FdiImage(std::move(file), std::move(offsets), blockSize, tailExtra);
  return static_cast<std::uint16_t>(count);
}

}  // namespace veskar::fdiold
