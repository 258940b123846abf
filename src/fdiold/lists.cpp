#include "fdiold/lists.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace veskar::fdiold {
namespace {

// As EntryBlock it ends a table; as StaleBlock it marks no unit.
constexpr std::uint16_t kNoBlock = 0xFFFF;
constexpr std::size_t kEntrySize = 12;
constexpr std::int32_t kNoStamp = 0x7FFFFFFF;

using TableEntries = std::vector<TTableEntry>;

// A table word. A table ends where its unit's data end: every byte past them
// reads as 0xFF, so an entry that the end cuts is completed with 0xFF bytes.
std::uint16_t TableWord(std::span<const std::uint8_t> table, std::size_t position) {
  const auto byteAt = [&](std::size_t at) -> unsigned {
    return at < table.size() ? table[at] : 0xFFu;
  };
  return static_cast<std::uint16_t>((byteAt(position) << 8) | byteAt(position + 1));
}

TableEntries ReadTableEntries(std::span<const std::uint8_t> table) {
  TableEntries entries;
  std::size_t position = 0;
  TTableEntry entry;
  while (ReadTableEntry(table, position, entry)) entries.push_back(entry);
  return entries;
}

std::uint16_t EntriesInBlock(const TableEntries& entries, std::uint16_t block) {
  std::size_t count = 0;
  for (const TTableEntry& entry : entries) {
    if (entry.EntryBlock == block) ++count;
  }
  return static_cast<std::uint16_t>(count);
}

std::string Place(std::uint16_t block, std::uint16_t slot) {
  return std::to_string(block) + "_" + std::to_string(slot);
}

// ---- Steps that the four list builders share ----

// Opens a build: its section line in the log, the emptied target list, and the
// entries of the table or map. The entries are read once per build: a table's
// data cannot change while the build runs, so every count taken from them is
// the count a fresh read would give.
TableEntries StartBuild(FdiContext& ctx, std::string_view title, const TFDIUnit& table,
                        TFileChain& target) {
  ctx.LogLine(std::string(title) + Place(table.Block, table.Slot));
  target.clear();
  return ReadTableEntries(ReadTableData(ctx.Image, table));
}

// Two 16-bit fields of a unit or entry as one key: a place (block, slot) or
// a listed name (block, ordinal).
using Key = std::uint32_t;

Key KeyOf(std::uint16_t high, std::uint16_t low) {
  return static_cast<Key>(high) << 16 | low;
}

Key NameOf(const TTableEntry& entry) {
  return KeyOf(entry.EntryBlock, entry.EntryOrdinal);
}

// Up to this many keys, a walk over the list per look-up (which stops at the
// first match) costs less than gathering the units by key first. Most
// builds see one or two entries; a long table must not cost a walk per entry.
constexpr std::size_t kFewKeys = 8;

std::vector<Key> SortedUnique(std::vector<Key> keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// Position of `key` in sorted unique keys.
bool Position(const std::vector<Key>& keys, Key key, std::size_t& at) {
  const auto it = std::lower_bound(keys.begin(), keys.end(), key);
  if (it == keys.end() || *it != key) return false;
  at = static_cast<std::size_t>(it - keys.begin());
  return true;
}

// What a look-up reads of a unit: the place of any unit, or the listed name
// of a unit of one kind and instance.
struct Lookup {
  bool byName = false;
  std::uint8_t kind = 0;
  std::uint16_t instance = 0;

  static Lookup Place() { return {}; }
  static Lookup Name(std::uint8_t kind, std::uint16_t instance) { return {true, kind, instance}; }

  bool Selects(const TFDIUnit& unit) const {
    return !byName || (unit.Kind == kind && unit.Instance == instance);
  }
  Key KeyOfUnit(const TFDIUnit& unit) const {
    return KeyOf(unit.Block, byName ? unit.Ordinal : unit.Slot);
  }
};

// The first unit of a list with a key, as a walk from the list's start finds
// it, passing over the units a removal pass has removed. For many keys, the
// units that carry them are gathered in one walk, by key and in list order.
class UnitsByKey {
 public:
  UnitsByKey(const TFileChain& list, std::vector<Key> wanted, Lookup lookup)
      : list_(list), lookup_(lookup), indexed_(wanted.size() > kFewKeys) {
    if (!indexed_) return;
    keys_ = SortedUnique(std::move(wanted));
    starts_.assign(keys_.size() + 1, 0);
    std::vector<std::pair<std::size_t, std::uint16_t>> found;  // (key's position, unit)
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::size_t at = 0;
      if (!lookup.Selects(list[i]) || !Position(keys_, lookup.KeyOfUnit(list[i]), at)) continue;
      found.emplace_back(at, static_cast<std::uint16_t>(i));
      ++starts_[at + 1];
    }
    for (std::size_t k = 1; k < starts_.size(); ++k) starts_[k] += starts_[k - 1];
    next_.assign(starts_.begin(), starts_.end() - 1);
    std::vector<std::size_t> fill = next_;
    units_.resize(found.size());
    for (const auto& [at, unit] : found) units_[fill[at]++] = unit;
  }

  // `removed` marks the units removed so far (none when it is empty); a unit
  // passed over is passed over for good, as removals only ever add up.
  bool First(Key key, const std::vector<bool>& removed, std::uint16_t& index) {
    const auto gone = [&](std::size_t i) { return !removed.empty() && removed[i]; };
    if (!indexed_) return Walk(key, gone, index);
    std::size_t slot = 0;
    if (!Position(keys_, key, slot)) return false;
    std::size_t& at = next_[slot];
    while (at < starts_[slot + 1] && gone(units_[at])) ++at;
    if (at == starts_[slot + 1]) return false;
    index = units_[at];
    return true;
  }

 private:
  template <typename Gone>
  bool Walk(Key key, Gone gone, std::uint16_t& index) const {
    const auto block = static_cast<std::uint16_t>(key >> 16);
    const auto low = static_cast<std::uint16_t>(key);
    for (std::size_t i = 0; i < list_.size(); ++i) {
      const TFDIUnit& unit = list_[i];
      if (unit.Block != block || (lookup_.byName ? unit.Ordinal : unit.Slot) != low) continue;
      if (!lookup_.Selects(unit) || gone(i)) continue;
      index = static_cast<std::uint16_t>(i);
      return true;
    }
    return false;
  }

  const TFileChain& list_;
  Lookup lookup_;
  bool indexed_;
  std::vector<Key> keys_;            // sorted, unique
  std::vector<std::size_t> starts_;  // per key, where its units begin in units_
  std::vector<std::size_t> next_;    // per key, its first unit not known removed
  std::vector<std::uint16_t> units_;
};

// Whether CountUnits(list, kind, instance) >= count, without walking past
// the unit that makes it so.
bool HoldsAtLeast(const TFileChain& list, std::uint8_t kind, std::uint16_t instance,
                  std::size_t count) {
  std::size_t seen = 0;
  for (const TFDIUnit& unit : list) {
    if (seen >= count) return true;
    if (unit.Kind == kind && unit.Instance == instance) ++seen;
  }
  return seen >= count;
}

std::vector<Key> NamesOf(const TableEntries& entries) {
  std::vector<Key> names;
  names.reserve(entries.size());
  for (const TTableEntry& entry : entries) names.push_back(NameOf(entry));
  return names;
}

// The removal pass of one build. Every look-up and count sees the list as
// the removals before it left it; the removed units are taken out together
// at the end, since taking them out one at a time moves the rest of the list
// every time.
class RemovalPass {
 public:
  RemovalPass(TFileChain& list, const TableEntries& entries, std::uint8_t kind,
              std::uint16_t instance)
      : list_(list),
        counted_(Lookup::Name(kind, instance)),
        atPlace_(list, StalePlaces(entries), Lookup::Place()) {
    entryBlocks_.reserve(entries.size());
    for (const TTableEntry& entry : entries) entryBlocks_.push_back(entry.EntryBlock);
    std::sort(entryBlocks_.begin(), entryBlocks_.end());
    std::vector<Key> staleBlocks;
    for (const TTableEntry& entry : entries) {
      if (entry.StaleBlock != kNoBlock) staleBlocks.push_back(entry.StaleBlock);
    }
    if (staleBlocks.size() <= kFewKeys) return;
    staleBlocks_ = SortedUnique(std::move(staleBlocks));
    unitsInBlock_.assign(staleBlocks_.size(), 0);
    for (const TFDIUnit& unit : list) {
      std::size_t at = 0;
      if (counted_.Selects(unit) && Position(staleBlocks_, unit.Block, at)) ++unitsInBlock_[at];
    }
  }

  // The unit that an entry marks as stale, when it marks one of the pass's kind.
  bool FindStale(const TTableEntry& entry, std::uint16_t& index) {
    if (entry.StaleBlock == kNoBlock) return false;
    if (!atPlace_.First(KeyOf(entry.StaleBlock, entry.StaleSlot), removed_, index)) return false;
    return list_[index].Kind == counted_.kind;
  }

  // Units of the pass's kind and instance left in a block that an entry
  // marks as stale.
  std::uint16_t UnitsInBlock(std::uint16_t staleBlock) const {
    std::size_t at = 0;
    if (Position(staleBlocks_, staleBlock, at)) {
      return static_cast<std::uint16_t>(unitsInBlock_[at]);
    }
    std::size_t count = 0;
    for (const TFDIUnit& unit : list_) {
      if (unit.Block == staleBlock && counted_.Selects(unit)) ++count;
    }
    for (const std::uint16_t i : removedAt_) {
      if (list_[i].Block == staleBlock && counted_.Selects(list_[i])) --count;
    }
    return static_cast<std::uint16_t>(count);
  }

  // Entries that name a unit in `block`.
  std::uint16_t EntriesInBlock(std::uint16_t block) const {
    const auto [from, to] = std::equal_range(entryBlocks_.begin(), entryBlocks_.end(), block);
    return static_cast<std::uint16_t>(to - from);
  }

  void Remove(FdiContext& ctx, std::uint16_t index, std::string_view text,
              const TTableEntry& entry) {
    ctx.LogLine(std::string(text) + Place(entry.StaleBlock, entry.StaleSlot));
    if (removed_.empty()) removed_.resize(list_.size());
    removed_[index] = true;
    removedAt_.push_back(index);
    std::size_t at = 0;
    const TFDIUnit& unit = list_[index];
    if (counted_.Selects(unit) && Position(staleBlocks_, unit.Block, at)) --unitsInBlock_[at];
  }

  // The units removed so far; empty while there are none.
  const std::vector<bool>& Removed() const { return removed_; }

  // Takes the removed units out of the list; the others keep their order,
  // each stretch between two removed units moved once.
  void Finish() {
    if (removedAt_.empty()) return;
    std::sort(removedAt_.begin(), removedAt_.end());
    auto out = list_.begin() + removedAt_.front();
    for (std::size_t k = 0; k < removedAt_.size(); ++k) {
      const std::size_t from = removedAt_[k] + 1u;
      const std::size_t to = k + 1 < removedAt_.size() ? removedAt_[k + 1] : list_.size();
      out = std::copy(list_.begin() + static_cast<std::ptrdiff_t>(from),
                      list_.begin() + static_cast<std::ptrdiff_t>(to), out);
    }
    list_.erase(out, list_.end());
    removed_.clear();
    removedAt_.clear();
  }

 private:
  static std::vector<Key> StalePlaces(const TableEntries& entries) {
    std::vector<Key> places;
    for (const TTableEntry& entry : entries) {
      if (entry.StaleBlock != kNoBlock) places.push_back(KeyOf(entry.StaleBlock, entry.StaleSlot));
    }
    return places;
  }

  TFileChain& list_;
  Lookup counted_;  // the units UnitsInBlock counts
  UnitsByKey atPlace_;
  std::vector<bool> removed_;
  std::vector<std::uint16_t> removedAt_;
  std::vector<std::uint16_t> entryBlocks_;  // sorted
  // For many stale blocks, their counts kept in step with the removals.
  std::vector<Key> staleBlocks_;
  std::vector<std::size_t> unitsInBlock_;
};

// The adding pass: a copy of every unit that an entry names, in table order;
// an entry that names no unit is skipped.
std::uint16_t AddNamedUnits(FdiContext& ctx, const TFileChain& list, const TableEntries& entries,
                            std::uint8_t kind, std::uint16_t instance, std::string_view text,
                            TFileChain& target) {
  UnitsByKey named(list, NamesOf(entries), Lookup::Name(kind, instance));
  const std::vector<bool> noneRemoved;
  std::uint16_t added = 0;
  for (const TTableEntry& entry : entries) {
    std::uint16_t k = 0;
    if (!named.First(NameOf(entry), noneRemoved, k)) continue;
    ctx.LogLine(std::string(text) + Place(list[k].Block, list[k].Slot));
    AppendUnit(target, list[k]);
    ++added;
  }
  return added;
}

constexpr std::string_view kCreatingMapList = "\r\nCreating map list for ";
constexpr std::string_view kRemovingMap = "Removing map ";
constexpr std::string_view kAddingMap = "Adding map ";
constexpr std::string_view kCreatingDataList = "\r\nCreating data list for ";
constexpr std::string_view kRemovingBlock = "Removing block ";
constexpr std::string_view kAddingBlock = "Adding block ";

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
  const std::uint16_t block = TableWord(table, position);
  if (block == kNoBlock) return false;
  entry.EntryBlock = block;
  entry.EntryOrdinal = TableWord(table, position + 2);
  entry.StaleBlock = TableWord(table, position + 4);
  entry.StaleSlot = TableWord(table, position + 6);
  entry.Spare = TableWord(table, position + 8);
  position += kEntrySize;
  return true;
}

std::uint16_t CountTableEntries(const FdiImage& image, const TFDIUnit& table) {
  return static_cast<std::uint16_t>(ReadTableEntries(ReadTableData(image, table)).size());
}

std::uint16_t CountEntriesInBlock(const FdiImage& image, const TFDIUnit& table,
                                  std::uint16_t block) {
  return EntriesInBlock(ReadTableEntries(ReadTableData(image, table)), block);
}

std::uint16_t CountUnits(const TFileChain& list, std::uint8_t kind, std::uint16_t instance) {
  std::size_t count = 0;
  for (const TFDIUnit& unit : list) {
    if (unit.Kind == kind && unit.Instance == instance) ++count;
  }
  return static_cast<std::uint16_t>(count);
}

std::uint16_t CountUnitsInBlock(const TFileChain& list, std::uint8_t kind, std::uint16_t block,
                                std::uint16_t instance) {
  std::size_t count = 0;
  for (const TFDIUnit& unit : list) {
    if (unit.Kind == kind && unit.Block == block && unit.Instance == instance) ++count;
  }
  return static_cast<std::uint16_t>(count);
}

bool FindUnitAt(const TFileChain& list, std::uint16_t block, std::uint16_t slot,
                std::uint16_t& index) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].Block == block && list[i].Slot == slot) {
      index = static_cast<std::uint16_t>(i);
      return true;
    }
  }
  return false;
}

bool FindListedUnit(const TFileChain& list, std::uint16_t block, std::uint16_t ordinal,
                    std::uint16_t instance, std::uint8_t kind, std::uint16_t& index) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TFDIUnit& unit = list[i];
    if (unit.Block == block && unit.Ordinal == ordinal && unit.Instance == instance &&
        unit.Kind == kind) {
      index = static_cast<std::uint16_t>(i);
      return true;
    }
  }
  return false;
}

ListedUnits::ListedUnits(const TFileChain& list, std::uint8_t kind, std::uint16_t instance) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TFDIUnit& unit = list[i];
    if (unit.Kind != kind || unit.Instance != instance) continue;
    units_.emplace_back(KeyOf(unit.Block, unit.Ordinal), static_cast<std::uint16_t>(i));
  }
  // Sorted by key and then by position, so that the first of a key comes first.
  std::sort(units_.begin(), units_.end());
}

bool ListedUnits::Find(std::uint16_t block, std::uint16_t ordinal, std::uint16_t& index) const {
  const std::uint32_t key = KeyOf(block, ordinal);
  const auto it =
      std::lower_bound(units_.begin(), units_.end(), std::make_pair(key, std::uint16_t{0}));
  if (it == units_.end() || it->first != key) return false;
  index = it->second;
  return true;
}

void NumberMaps(TFileChain& list) {
  std::uint16_t next = 1;
  std::uint16_t previousBlock = 0;
  for (TFDIUnit& unit : list) {
    if (unit.Kind != ukMap) continue;
    if (unit.Block != previousBlock) {
      previousBlock = unit.Block;
      next = 1;
    }
    unit.Ordinal = next++;
  }
}

void NumberDataBlocks(TFileChain& list, std::uint16_t instanceCount) {
  // Every instance restarts its count at the same places, the changes of Block
  // between consecutive data blocks of any instance. One walk with a counter
  // per instance therefore gives each block the ordinal that a walk per
  // instance would, without walking the list once for every instance.
  std::vector<std::uint16_t> next(instanceCount, 1);
  std::vector<std::uint16_t> touched;  // counters to restart at the next change
  std::uint16_t previousBlock = 0;
  for (TFDIUnit& unit : list) {
    if (unit.Kind != ukDataBlock) continue;
    if (unit.Block != previousBlock) {
      previousBlock = unit.Block;
      for (std::uint16_t instance : touched) next[instance] = 1;
      touched.clear();
    }
    if (unit.Instance >= instanceCount) continue;
    if (next[unit.Instance] == 1) touched.push_back(unit.Instance);
    unit.Ordinal = next[unit.Instance]++;
  }
}

bool TakeOldestMapTable(TFileChain& list, TFDIUnit& table) {
  std::int32_t best = kNoStamp;
  bool chosen = false;
  std::size_t chosenIndex = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].Kind == ukMapTable && list[i].Stamp < best) {
      best = list[i].Stamp;
      chosen = true;
      chosenIndex = i;
    }
  }
  if (!chosen) return false;
  table = list[chosenIndex];
  DeleteUnit(list, static_cast<std::uint16_t>(chosenIndex));
  return true;
}

std::uint16_t BuildMapList(FdiContext& ctx, TFileChain& list, const TFDIUnit& table) {
  // 1-2. Log the start, empty MapList.
  const TableEntries entries = StartBuild(ctx, kCreatingMapList, table, ctx.MapList);

  // 3. A table that names more maps than the list holds is not used.
  if (!HoldsAtLeast(list, ukMap, 0, entries.size())) return 0;

  // 4. Removal pass. An entry that names no map is not looked at here. A stale
  //    map goes when it is older than the table, or, as old as the table,
  //    while its block holds more maps than the table lists there.
  RemovalPass pass(list, entries, ukMap, 0);
  for (const TTableEntry& entry : entries) {
    std::uint16_t k = 0;
    if (!pass.FindStale(entry, k)) continue;
    const std::uint16_t c = pass.UnitsInBlock(entry.StaleBlock);
    const std::uint16_t r = pass.EntriesInBlock(entry.StaleBlock);
    const std::int32_t stamp = list[k].Stamp;
    if (!((c > r && stamp == table.Stamp) || stamp < table.Stamp)) continue;
    pass.Remove(ctx, k, kRemovingMap, entry);
  }
  pass.Finish();

  // 5. Number the maps that remain.
  NumberMaps(list);

  // 6-7. Adding pass.
  return AddNamedUnits(ctx, list, entries, ukMap, 0, kAddingMap, ctx.MapList);
}

std::uint16_t BuildSeemMapList(FdiContext& ctx, TFileChain& list, const TFDIUnit& table) {
  // 1-2. Log the start, empty MapList.
  const TableEntries entries = StartBuild(ctx, kCreatingMapList, table, ctx.MapList);

  // 3. A table that names more maps than the list holds is not used.
  if (!HoldsAtLeast(list, ukMap, 0, entries.size())) return 0;

  // Numbered before the removal pass, so that every entry can be resolved.
  NumberMaps(list);

  // 4. Removal pass. Every entry must name a map (by the ordinals given above,
  //    not renewed after a deletion), or the build ends with nothing listed; a
  //    stale map goes while its block holds more maps than the table lists
  //    there, whatever its stamp.
  RemovalPass pass(list, entries, ukMap, 0);
  UnitsByKey named(list, NamesOf(entries), Lookup::Name(ukMap, 0));
  for (const TTableEntry& entry : entries) {
    std::uint16_t k = 0;
    if (!named.First(NameOf(entry), pass.Removed(), k)) {
      pass.Finish();
      return 0;
    }
    if (!pass.FindStale(entry, k)) continue;
    const std::uint16_t c = pass.UnitsInBlock(entry.StaleBlock);
    const std::uint16_t r = pass.EntriesInBlock(entry.StaleBlock);
    if (!(c > r)) continue;
    pass.Remove(ctx, k, kRemovingMap, entry);
  }
  pass.Finish();

  // 5. Number the maps that remain.
  NumberMaps(list);

  // 6-7. Adding pass.
  return AddNamedUnits(ctx, list, entries, ukMap, 0, kAddingMap, ctx.MapList);
}

std::uint16_t BuildDataList(FdiContext& ctx, TFileChain& list, const TFDIUnit& map,
                            std::uint16_t instance, std::uint16_t instanceCount) {
  // 1-2. Log the start, empty DataList.
  const TableEntries entries = StartBuild(ctx, kCreatingDataList, map, ctx.DataList);

  // 3. A map that names more blocks than the list holds of its instance is
  //    not used.
  if (!HoldsAtLeast(list, ukDataBlock, instance, entries.size())) return 0;

  // 4. No numbering before the removal pass: the pass reads no ordinal, and
  //    step 6 numbers the same blocks by the same rule before anything reads
  //    them, so a numbering here would leave the list as it ends up anyway.
  //    A file with thousands of maps runs this build once per map.

  // 5. Removal pass. An entry that names no block is not looked at here. A
  //    stale block goes when it is older than the map, or, as old as the map
  //    and of the map's instance, while its block holds more blocks of that
  //    instance than the map lists there.
  RemovalPass pass(list, entries, ukDataBlock, instance);
  for (const TTableEntry& entry : entries) {
    std::uint16_t k = 0;
    if (!pass.FindStale(entry, k)) continue;
    const std::uint16_t c = pass.UnitsInBlock(entry.StaleBlock);
    const std::uint16_t r = pass.EntriesInBlock(entry.StaleBlock);
    const TFDIUnit& stale = list[k];
    if (!((c > r && stale.Stamp == map.Stamp && stale.Instance == instance) ||
          stale.Stamp < map.Stamp)) {
      continue;
    }
    pass.Remove(ctx, k, kRemovingBlock, entry);
  }
  pass.Finish();

  // 6. Number the data blocks that remain.
  NumberDataBlocks(list, instanceCount);

  // 7-8. Adding pass.
  return AddNamedUnits(ctx, list, entries, ukDataBlock, instance, kAddingBlock, ctx.DataList);
}

std::uint16_t BuildSeemDataList(FdiContext& ctx, TFileChain& list, const TFDIUnit& map,
                                std::uint16_t instance, std::uint16_t instanceCount) {
  // 1-2. Log the start, empty DataList.
  const TableEntries entries = StartBuild(ctx, kCreatingDataList, map, ctx.DataList);

  // 3. A map that names more blocks than the list holds of its instance is
  //    not used.
  if (!HoldsAtLeast(list, ukDataBlock, instance, entries.size())) return 0;

  // (No numbering here: entries are resolved with the ordinals the blocks
  // already carry, from the record's preparation or the previous build.)

  // 5. Removal pass. Every entry must name a block, or the build ends with
  //    nothing listed; a stale block goes while its block holds more blocks of
  //    the map's instance than the map lists there, whatever its stamp and its
  //    own instance.
  RemovalPass pass(list, entries, ukDataBlock, instance);
  UnitsByKey named(list, NamesOf(entries), Lookup::Name(ukDataBlock, instance));
  for (const TTableEntry& entry : entries) {
    std::uint16_t k = 0;
    if (!named.First(NameOf(entry), pass.Removed(), k)) {
      pass.Finish();
      return 0;
    }
    if (!pass.FindStale(entry, k)) continue;
    const std::uint16_t c = pass.UnitsInBlock(entry.StaleBlock);
    const std::uint16_t r = pass.EntriesInBlock(entry.StaleBlock);
    if (!(c > r)) continue;
    pass.Remove(ctx, k, kRemovingBlock, entry);
  }
  pass.Finish();

  // 6. Number the data blocks that remain.
  NumberDataBlocks(list, instanceCount);

  // 7-8. Adding pass.
  return AddNamedUnits(ctx, list, entries, ukDataBlock, instance, kAddingBlock, ctx.DataList);
}

}  // namespace veskar::fdiold
