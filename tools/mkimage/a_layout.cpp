#include "a_layout.h"

#include <algorithm>
#include <cstring>

namespace veskar::mkimage {
namespace {

std::uint16_t BE16(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// The 128-byte units that the block's data take so far: the position field
// of its last header, since data are packed downwards slot after slot.
std::uint32_t Used128(const FdiBlock& block) {
  if (block.slotCount() == 0) return 0;
  return BE16(block.bytes(), static_cast<std::size_t>(block.slotCount() - 1) * 12 + 6);
}

bool IsSignature(const Bytes& block, std::size_t at) {
  return block[at + 2] == 0x00 && block[at + 3] == 0xFF &&
         ((block[at] == 0xA5 && block[at + 1] == 0xA5) ||
          (block[at] == 0xF0 && block[at + 1] == 0xF0));
}

// Moves every unit's data 48 bytes lower, where a reader that knows about
// the tail bytes looks for it.
void MoveBelowTail(FdiBlock& block, std::int32_t tailExtra) {
  const std::uint32_t used = Used128(block);
  if (used == 0) return;
  Bytes& bytes = block.bytes();
  const std::size_t end = static_cast<std::size_t>(block.blockSize()) - 16;
  const std::size_t start = end - used * 128;
  std::memmove(bytes.data() + start - tailExtra, bytes.data() + start, used * 128);
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(end - tailExtra),
            bytes.begin() + static_cast<std::ptrdiff_t>(end), 0xFF);
}

}  // namespace

std::size_t MaxUnitBytes(std::int32_t blockSize, std::int32_t tailExtra) {
  return static_cast<std::size_t>(blockSize - 16 - tailExtra - 24) / 128 * 128;
}

void UnitPlacer::Ensure(std::size_t dataBytes) {
  if (tailExtra_ == 0) return;  // the builder's own test is the right one then
  const FdiBlock& block = b_.blocks().back();
  const std::int64_t size128 = static_cast<std::int64_t>((dataBytes + 127) / 128);
  const std::int64_t offset =
      blockSize_ - (Used128(block) + size128) * 128 - 16 - static_cast<std::int64_t>(tailExtra_);
  if (offset < (static_cast<std::int64_t>(block.slotCount()) + 2) * 12) b_.NextBlock();
}

UnitRef UnitPlacer::Add(View view, std::uint16_t id, std::uint16_t instance, std::uint8_t type,
                        const Bytes& data) {
  Ensure(data.size());
  return b_.Add(view, id, instance, type, data);
}

UnitRef UnitPlacer::DataBlock(View view, std::uint16_t id, std::uint16_t instance,
                              const Bytes& data) {
  Ensure(data.size());
  return b_.DataBlock(view, id, instance, data);
}

UnitRef UnitPlacer::SingleData(View view, std::uint16_t id, const Bytes& data) {
  Ensure(data.size());
  return b_.SingleData(view, id, data);
}

UnitRef UnitPlacer::Map(View view, std::uint16_t id, const std::vector<UnitRef>& blocks,
                        const std::vector<UnitRef>& stale) {
  Ensure((blocks.size() + 1) * 12);
  return b_.Map(view, id, blocks, stale);
}

UnitRef UnitPlacer::MapTable(View view, std::uint16_t id, const std::vector<UnitRef>& maps,
                             const std::vector<UnitRef>& stale) {
  Ensure((maps.size() + 1) * 12);
  return b_.MapTable(view, id, maps, stale);
}

UnitRef UnitPlacer::Header(std::uint16_t unitId, const testing::FileHeaderFields& fields) {
  Ensure(testing::FileHeaderRecord(fields).size());
  return b_.Header(unitId, fields);
}

UnitRef UnitPlacer::Other(std::uint16_t id, const Bytes& data) {
  Ensure(data.size());
  return b_.Other(id, data);
}

Bytes LayOutA(std::vector<FdiBlock>& logical, const ImageOptions& options,
              const ALayoutNoise& noise, Rng& rng, ImageStats* stats) {
  const std::int32_t blockSize = options.blockSize;
  const std::int32_t tailExtra = TailExtraOf(options);
  const bool small = blockSize == 0x20000;
  if (tailExtra != 0) {
    for (FdiBlock& block : logical) MoveBelowTail(block, tailExtra);
  }

  // The first physical block: its first header must not read as the mark of
  // a partition /c/ block (B4 B4, or FF FF of an erased one), and in a large
  // partition the bytes where a small one keeps its signature must be none.
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < logical.size(); ++i) {
    const Bytes& bytes = logical[i].bytes();
    const std::uint16_t first = BE16(bytes, 0);
    if (first == 0xFFFF || first == 0xB4B4) continue;
    if (!small && IsSignature(bytes, 0x1FFFC)) continue;
    candidates.push_back(i);
  }
  if (candidates.empty()) throw MkimageError("no block of partition /a/ can come first");
  const std::size_t firstBlock = noise.shuffle ? rng.Pick(candidates) : candidates.front();

  for (std::size_t i = 0; i < logical.size(); ++i) {
    FdiBlock& block = logical[i];
    if (small) block.SetSignature(options.signature == Signature::A5);
    // With the F0 F0 signature the tail marker must stay off the first block.
    const bool marker = options.tailMarker && !(small && options.signature == Signature::F0 &&
                                                i == firstBlock && logical.size() > 1);
    if (marker) block.SetTailMarker();
  }
  if (small && options.signature == Signature::F0 && options.tailMarker && logical.size() == 1) {
    // A single block cannot carry both; a dirty spare carries the marker.
    FdiBlock spare(blockSize);
    spare.SetTailMarker();
    logical.push_back(spare);  // logical number stays 0xFFFF
  }

  struct Physical {
    const Bytes* bytes;
    Bytes own;
    std::size_t original = SIZE_MAX;  // for a duplicate: the logical block it copies
    std::size_t logical = SIZE_MAX;
  };
  std::vector<Physical> rest;
  for (std::size_t i = 0; i < logical.size(); ++i) {
    if (i != firstBlock) rest.push_back({&logical[i].bytes(), {}, SIZE_MAX, i});
  }
  const auto count = static_cast<double>(logical.size());
  const auto spares =
      static_cast<std::size_t>(count * noise.spares + rng.Unit() * (noise.spares > 0));
  for (std::size_t k = 0; k < spares; ++k) {
    FdiBlock spare(blockSize);
    if (rng.Chance(0.5)) {
      // A block that was in use once: units and all, but no logical number.
      spare = logical[rng.Below(logical.size())];
      spare.SetLogical(0xFFFF);
    }
    if (options.tailMarker && !(small && options.signature == Signature::F0)) spare.SetTailMarker();
    rest.push_back({nullptr, std::move(spare.bytes())});
  }
  const auto duplicates =
      static_cast<std::size_t>(count * noise.duplicates + rng.Unit() * (noise.duplicates > 0));
  for (std::size_t k = 0; k < duplicates && logical.size() > 1; ++k) {
    std::size_t original = rng.Below(logical.size());
    if (original == firstBlock) continue;
    // An older state of the block: the same trailer, other unit data.
    Bytes copy = logical[original].bytes();
    const std::size_t dataEnd = static_cast<std::size_t>(blockSize) - 16 - tailExtra;
    for (int n = 0; n < 64; ++n) copy[dataEnd / 2 + rng.Below(dataEnd / 2)] ^= 0x5A;
    rest.push_back({nullptr, std::move(copy), original});
  }
  if (noise.shuffle) {
    rng.Shuffle(rest);
    // A duplicate must lie before the block that replaces it.
    std::vector<std::size_t> where(logical.size(), SIZE_MAX);
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i].logical != SIZE_MAX) where[rest[i].logical] = i;
    }
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i].original == SIZE_MAX) continue;
      const std::size_t at = where[rest[i].original];
      if (at < i) {
        std::swap(rest[i], rest[at]);
        where[rest[i].logical] = i;
      }
    }
  } else {
    // Duplicates first, then the blocks in logical order.
    std::stable_partition(rest.begin(), rest.end(),
                          [](const Physical& p) { return p.original != SIZE_MAX; });
  }

  if (stats != nullptr) {
    stats->aBlocks = logical.size();
    for (const Physical& p : rest) {
      if (p.original != SIZE_MAX) {
        ++stats->duplicateBlocks;
      } else if (p.logical == SIZE_MAX) {
        ++stats->spareBlocks;
      }
    }
  }
  Bytes out;
  out.reserve((rest.size() + 1) * static_cast<std::size_t>(blockSize));
  const Bytes& first = logical[firstBlock].bytes();
  out.insert(out.end(), first.begin(), first.end());
  for (const Physical& p : rest) {
    const Bytes& bytes = p.bytes != nullptr ? *p.bytes : p.own;
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

Bytes Concat(const std::vector<const Bytes*>& blocks) {
  Bytes out;
  std::size_t total = 0;
  for (const Bytes* b : blocks) total += b->size();
  out.reserve(total);
  for (const Bytes* b : blocks) out.insert(out.end(), b->begin(), b->end());
  return out;
}

}  // namespace veskar::mkimage
