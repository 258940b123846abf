#include "fdiold/image_builder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/base/progress.h"
#include "bytes/big_endian.h"
#include "fdiold/layout.h"

namespace veskar::fdiold {
namespace {

// Partition /a/ counts its blocks in 16 bits.
constexpr std::int64_t kMaxBlocks = 0xFFFF;

// Whether the first block of the partition is a small one: its last four
// bytes hold the signature. A file that ends before them holds none.
bool HasSmallBlockSignature(std::span<const std::uint8_t> file, std::int64_t base) {
  const std::uint32_t signature =
      bytes::ReadBE32OrZero(file, static_cast<std::size_t>(base + layout::kSignatureOffset));
  const std::uint32_t first = signature >> 24;
  return (first == layout::kSignatureA5 || first == layout::kSignatureF0) &&
         signature == (first << 24 | first << 16 | 0x00FF);
}

}  // namespace

FdiImage BuildImage(app::RunReporter& reporter, platform::FileBytes file, std::int64_t base) {
  reporter.ShowStatus("Creating image");
  const auto fileSize = static_cast<std::int64_t>(file.size());

  const std::span<const std::uint8_t> bytes = file.Bytes();
  const std::int32_t blockSize =
      HasSmallBlockSignature(bytes, base) ? kSmallBlockSize : kLargeBlockSize;

  std::int64_t physicalCount = 0;
  if (base >= 0 && fileSize > base) {
    physicalCount = std::min((fileSize - base) / blockSize, kMaxBlocks);
  }
  const auto c = static_cast<std::uint32_t>(physicalCount);

  reporter.ShowProgress(0);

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
    reporter.ShowProgress(app::ScaledStepPercent(p, c, 50.0, 0.0));
  }

  const auto count = static_cast<std::uint32_t>(offsets.size());
  const std::uint32_t divisor = std::max(c, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    reporter.ShowProgress(app::ScaledStepPercent(i, divisor, 50.0, 50.0));
  }

  return FdiImage(std::move(file), std::move(offsets), blockSize, tailExtra);
}

}  // namespace veskar::fdiold
