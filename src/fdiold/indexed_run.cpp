#include "fdiold/indexed_run.h"

#include <algorithm>

#include "fdiold/table_entries.h"

namespace veskar::fdiold {
namespace {

constexpr std::int32_t kNoStamp = 0x7FFFFFFF;

// Two 16-bit fields of a unit as one key: a place (block, slot).
using Key = std::uint32_t;

Key KeyOf(std::uint16_t high, std::uint16_t low) {
  return static_cast<Key>(high) << 16 | low;
}

std::uint32_t KindKey(UnitKind kind, std::uint16_t instance) {
  return static_cast<std::uint32_t>(kind) << 16 | instance;
}

std::uint64_t BlockKey(UnitKind kind, std::uint16_t instance, std::uint16_t block) {
  return static_cast<std::uint64_t>(KindKey(kind, instance)) << 16 | block;
}

std::uint64_t NameKey(UnitKind kind, std::uint16_t instance, std::uint16_t block,
                      std::uint16_t ordinal) {
  return BlockKey(kind, instance, block) << 16 | ordinal;
}

std::uint64_t NameKey(const TFDIUnit& unit) {
  return NameKey(unit.Kind, unit.Instance, unit.Block, unit.Ordinal);
}

// Only maps and data blocks are ever looked up by name.
bool Named(UnitKind kind) {
  return kind == UnitKind::Map || kind == UnitKind::DataBlock;
}

constexpr std::int32_t kNoUnit = -1;
constexpr std::size_t kKinds = 256;

std::size_t KindIndex(UnitKind kind) {
  return static_cast<std::size_t>(kind);
}

}  // namespace

std::uint16_t CountUnits(const TFileChain& list, UnitKind kind, std::uint16_t instance) {
  std::size_t count = 0;
  for (const TFDIUnit& unit : list) {
    if (unit.Kind == kind && unit.Instance == instance) ++count;
  }
  return static_cast<std::uint16_t>(count);
}

ListedUnits::ListedUnits(const TFileChain& list, UnitKind kind, std::uint16_t instance) {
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
    if (unit.Kind != UnitKind::Map) continue;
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
    if (unit.Kind != UnitKind::DataBlock) continue;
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

IndexedRun::IndexedRun(TFileChain& list)
    : list_(list),
      gone_(list.size(), 0),
      previous_(list.size(), kNoUnit),
      next_(list.size(), kNoUnit),
      first_(kKinds, kNoUnit) {
  std::vector<std::int32_t> last(kKinds, kNoUnit);
  places_.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TFDIUnit& unit = list[i];
    const auto at = static_cast<std::int32_t>(i);
    if (last[KindIndex(unit.Kind)] == kNoUnit) {
      first_[KindIndex(unit.Kind)] = at;
    } else {
      next_[static_cast<std::size_t>(last[KindIndex(unit.Kind)])] = at;
      previous_[i] = last[KindIndex(unit.Kind)];
    }
    last[KindIndex(unit.Kind)] = at;
    ++counts_[KindKey(unit.Kind, unit.Instance)];
    ++blockCounts_[BlockKey(unit.Kind, unit.Instance, unit.Block)];
    places_.emplace_back(KeyOf(unit.Block, unit.Slot), static_cast<std::uint32_t>(i));
    if (Named(unit.Kind)) names_.emplace(NameKey(unit), static_cast<std::uint32_t>(i));
    // A table stamped kNoStamp is never the oldest: nothing is older than the
    // stamp the search starts from.
    if (unit.Kind == UnitKind::MapTable && unit.Stamp < kNoStamp) {
      tables_.emplace_back(unit.Stamp, static_cast<std::uint32_t>(i));
    }
  }
  std::sort(places_.begin(), places_.end());
  placeFrom_.resize(places_.size());
  for (std::size_t k = 0; k < placeFrom_.size(); ++k) placeFrom_[k] = static_cast<std::uint32_t>(k);
  std::sort(tables_.begin(), tables_.end());
}

std::size_t IndexedRun::EntryCount(const FdiImage& image, const TFDIUnit& table) {
  const auto [it, added] = entryCounts_.try_emplace(KeyOf(table.Block, table.Slot), 0);
  if (added) it->second = CountTableEntries(image, table);
  return it->second;
}

std::size_t IndexedRun::Count(UnitKind kind, std::uint16_t instance) const {
  const auto it = counts_.find(KindKey(kind, instance));
  return it == counts_.end() ? 0 : it->second;
}

std::size_t IndexedRun::CountInBlock(UnitKind kind, std::uint16_t block,
                                     std::uint16_t instance) const {
  const auto it = blockCounts_.find(BlockKey(kind, instance, block));
  return it == blockCounts_.end() ? 0 : it->second;
}

bool IndexedRun::FindAt(std::uint16_t block, std::uint16_t slot, std::size_t& index) {
  const Key key = KeyOf(block, slot);
  const auto it = std::lower_bound(places_.begin(), places_.end(), std::make_pair(key, 0u));
  if (it == places_.end() || it->first != key) return false;
  // Deletions only add up: a unit passed over once is passed over for good.
  std::uint32_t& at = placeFrom_[static_cast<std::size_t>(it - places_.begin())];
  while (at < places_.size() && places_[at].first == key && gone_[places_[at].second]) ++at;
  if (at == places_.size() || places_[at].first != key) return false;
  index = places_[at].second;
  return true;
}

bool IndexedRun::FindListed(UnitKind kind, std::uint16_t instance, std::uint16_t block,
                            std::uint16_t ordinal, std::size_t& index) const {
  if (!Named(kind)) return false;
  const std::uint64_t key = NameKey(kind, instance, block, ordinal);
  const auto it = names_.lower_bound(std::make_pair(key, 0u));
  if (it == names_.end() || it->first != key) return false;
  index = it->second;
  return true;
}

void IndexedRun::Delete(std::size_t index) {
  if (index >= list_.size() || gone_[index]) return;
  const TFDIUnit& unit = list_[index];
  gone_[index] = 1;
  const std::int32_t before = previous_[index];
  const std::int32_t after = next_[index];
  if (before == kNoUnit) {
    first_[KindIndex(unit.Kind)] = after;
  } else {
    next_[static_cast<std::size_t>(before)] = after;
  }
  if (after != kNoUnit) previous_[static_cast<std::size_t>(after)] = before;
  --counts_[KindKey(unit.Kind, unit.Instance)];
  --blockCounts_[BlockKey(unit.Kind, unit.Instance, unit.Block)];
  if (Named(unit.Kind)) names_.erase({NameKey(unit), static_cast<std::uint32_t>(index)});
  Numbering& numbering = unit.Kind == UnitKind::Map ? maps_ : blocks_;
  if (Named(unit.Kind) && numbering.done) {
    numbering.deleted.push_back(static_cast<std::uint32_t>(index));
  }
}

bool IndexedRun::TakeOldestMapTable(TFDIUnit& table) {
  while (nextTable_ < tables_.size() && gone_[tables_[nextTable_].second]) ++nextTable_;
  if (nextTable_ == tables_.size()) return false;
  const std::uint32_t index = tables_[nextTable_++].second;
  table = list_[index];
  Delete(index);
  return true;
}

void IndexedRun::NumberMaps() {
  Renumber(UnitKind::Map, maps_, 0);
}

void IndexedRun::NumberDataBlocks(std::uint16_t instanceCount) {
  Renumber(UnitKind::DataBlock, blocks_, instanceCount);
}

// The first numbering walks every unit of the kind. Afterwards a deletion
// changes the ordinals only from the start of the stretch of its live
// predecessor's block on, up to the first change of block that no deletion
// brought about: from there on the count restarts where it restarted before.
void IndexedRun::Renumber(UnitKind kind, Numbering& numbering, std::uint16_t instanceCount) {
  if (!numbering.done || numbering.instanceCount != instanceCount) {
    NumberStretch(kind, first_[KindIndex(kind)], static_cast<std::uint32_t>(list_.size()), {},
                  instanceCount);
    numbering = {true, instanceCount, {}};
    return;
  }
  std::vector<std::uint32_t>& deleted = numbering.deleted;
  std::sort(deleted.begin(), deleted.end());
  std::uint32_t numberedTo = 0;
  for (const std::uint32_t index : deleted) {
    if (index < numberedTo) continue;
    std::int32_t from = LivePrevious(index);
    if (from == kNoUnit) {
      from = first_[KindIndex(kind)];
    } else {
      const std::uint16_t block = list_[static_cast<std::size_t>(from)].Block;
      while (previous_[static_cast<std::size_t>(from)] != kNoUnit &&
             list_[static_cast<std::size_t>(previous_[static_cast<std::size_t>(from)])].Block ==
                 block) {
        from = previous_[static_cast<std::size_t>(from)];
      }
    }
    numberedTo = NumberStretch(kind, from, index, deleted, instanceCount);
  }
  deleted.clear();
}

// Numbers the live units of a kind from `from` on, the counts fresh; stops at
// a change of block past index `past` where no unit in `deleted` lay between
// the two live neighbours. Returns where it stopped.
std::uint32_t IndexedRun::NumberStretch(UnitKind kind, std::int32_t from, std::uint32_t past,
                                        const std::vector<std::uint32_t>& deleted,
                                        std::uint16_t instanceCount) {
  const bool perInstance = kind == UnitKind::DataBlock;
  if (perInstance && counters_.size() < instanceCount) counters_.resize(instanceCount, 1);
  std::uint16_t mapCounter = 1;
  const auto restart = [&] {
    for (const std::uint16_t instance : touched_) counters_[instance] = 1;
    touched_.clear();
    mapCounter = 1;
  };
  restart();
  std::int32_t before = kNoUnit;
  for (std::int32_t at = from; at != kNoUnit; at = next_[static_cast<std::size_t>(at)]) {
    const auto i = static_cast<std::size_t>(at);
    TFDIUnit& unit = list_[i];
    if (before != kNoUnit && unit.Block != list_[static_cast<std::size_t>(before)].Block) {
      if (i > past) {
        const auto gap =
            std::upper_bound(deleted.begin(), deleted.end(), static_cast<std::uint32_t>(before));
        if (gap == deleted.end() || *gap > i) {
          restart();
          return static_cast<std::uint32_t>(i);
        }
      }
      restart();
    }
    before = at;
    if (!perInstance) {
      SetOrdinal(static_cast<std::uint32_t>(i), mapCounter++);
      continue;
    }
    if (unit.Instance >= instanceCount) continue;
    std::uint16_t& counter = counters_[unit.Instance];
    if (counter == 1) touched_.push_back(unit.Instance);
    SetOrdinal(static_cast<std::uint32_t>(i), counter++);
  }
  restart();
  return static_cast<std::uint32_t>(list_.size());
}

// The live unit of the same kind before a deleted one. The links that lead
// there are shortened on the way, so that a long row of deleted units is
// passed over once.
std::int32_t IndexedRun::LivePrevious(std::uint32_t index) {
  std::int32_t live = previous_[index];
  while (live != kNoUnit && gone_[static_cast<std::size_t>(live)]) {
    live = previous_[static_cast<std::size_t>(live)];
  }
  std::int32_t at = previous_[index];
  while (at != kNoUnit && gone_[static_cast<std::size_t>(at)]) {
    const std::int32_t further = previous_[static_cast<std::size_t>(at)];
    previous_[static_cast<std::size_t>(at)] = live;
    at = further;
  }
  previous_[index] = live;
  return live;
}

void IndexedRun::SetOrdinal(std::uint32_t index, std::uint16_t ordinal) {
  TFDIUnit& unit = list_[index];
  if (unit.Ordinal == ordinal) return;
  // The entry is moved to its new name, not made afresh: a stretch of
  // thousands of units may be renumbered after every deletion.
  auto entry = names_.extract({NameKey(unit), index});
  unit.Ordinal = ordinal;
  entry.value().first = NameKey(unit);
  names_.insert(std::move(entry));
}

void IndexedRun::WriteBack() {
  if (written_) return;
  written_ = true;
  std::size_t out = 0;
  for (std::size_t i = 0; i < list_.size(); ++i) {
    if (!gone_[i]) list_[out++] = list_[i];
  }
  list_.resize(out);
}

}  // namespace veskar::fdiold
