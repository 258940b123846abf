#include "fdiold/table_entries.h"

#include <algorithm>
#include <array>

#include "bytes/big_endian.h"
#include "fdiold/layout.h"

namespace veskar::fdiold {
namespace {

namespace table_entry = layout::table_entry;

// As EntryBlock it ends a table.
constexpr std::uint16_t kNoBlock = table_entry::kNoBlock;
constexpr std::size_t kEntrySize = table_entry::kSize;

using TableEntries = std::vector<TTableEntry>;

// Calls `take` for every entry of the table up to its end entry and returns
// how many there were. The data are read piece by piece as far as the entries
// go: a table unit may declare kBufferSize bytes while its end entry comes
// early, and the builders read the same maps over and over.
template <typename Take>
std::uint16_t ForEachTableEntry(const FdiImage& image, const TFDIUnit& table, Take take) {
  constexpr std::size_t kPiece = 256 * kEntrySize;
  std::array<std::uint8_t, kPiece> piece;
  const UnitData tableData(image, table);
  std::uint16_t count = 0;
  for (std::size_t from = 0; from < tableData.Length(); from += kPiece) {
    // Bytes past the data read as 0xFF, as in a read of the whole table.
    const std::size_t bytes = tableData.Read(from, piece);
    std::span<const std::uint8_t> data(piece.data(), bytes);
    std::size_t position = 0;
    TTableEntry entry;
    while (position < bytes) {
      if (!ReadTableEntry(data, position, entry)) return count;
      take(entry);
      ++count;
    }
  }
  return count;
}

}  // namespace

std::vector<std::uint8_t> ReadTableData(const FdiImage& image, const TFDIUnit& table) {
  // UnitDataLength stops at kBufferSize: of a larger table only its first
  // kBufferSize bytes are read.
  std::vector<std::uint8_t> data(UnitDataLength(table));
  data.resize(ReadUnitData(image, table, data));
  return data;
}

bool ReadTableEntry(std::span<const std::uint8_t> table, std::size_t& position,
                    TTableEntry& entry) {
  // A table ends where its unit's data end: every byte past them reads as
  // 0xFF, so an entry that the end cuts is completed with 0xFF bytes.
  const auto word = [&](std::size_t field) { return bytes::ReadBE16OrFF(table, position + field); };
  const std::uint16_t block = word(table_entry::kEntryBlock);
  if (block == kNoBlock) return false;
  entry.EntryBlock = block;
  entry.EntryOrdinal = word(table_entry::kEntryOrdinal);
  entry.StaleBlock = word(table_entry::kStaleBlock);
  entry.StaleSlot = word(table_entry::kStaleSlot);
  entry.Spare = word(table_entry::kSpare);
  position += kEntrySize;
  return true;
}

std::vector<TTableEntry> ReadTableEntries(const FdiImage& image, const TFDIUnit& table) {
  std::vector<TTableEntry> entries;
  ForEachTableEntry(image, table, [&](const TTableEntry& entry) { entries.push_back(entry); });
  return entries;
}

std::uint16_t CountTableEntries(const FdiImage& image, const TFDIUnit& table) {
  return ForEachTableEntry(image, table, [](const TTableEntry&) {});
}

}  // namespace veskar::fdiold
