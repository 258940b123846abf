#pragma once

#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fdiold/image.h"
#include "fdiold/units.h"

namespace veskar::fdiold {

std::uint16_t CountUnits(const TFileChain& list, UnitKind kind, std::uint16_t instance);

// FindListedUnit for every entry of a long table: the units of one kind and
// instance sorted once by (block, ordinal), so that each look-up takes a
// binary search instead of a walk. Valid while the list is unchanged.
class ListedUnits {
 public:
  ListedUnits(const TFileChain& list, UnitKind kind, std::uint16_t instance);
  // The same answer as FindListedUnit: the first such unit in list order.
  bool Find(std::uint16_t block, std::uint16_t ordinal, std::uint16_t& index) const;

 private:
  std::vector<std::pair<std::uint32_t, std::uint16_t>> units_;  // (block << 16 | ordinal, index)
};

// A run while its file is assembled. The builders delete stale units from the
// run and look units up by place and by name after every deletion, once per
// map of every map table: with a walk or a move of the whole list each time,
// a file of thousands of maps costs the square of its length. Here a deleted
// unit is only marked, the look-ups go through indexes kept in step with the
// deletions, and a renumbering redoes only the stretches that a deletion
// since the last one touched. WriteBack (or the destructor) leaves the list
// as the same operations on the list itself would have left it.
class IndexedRun {
 public:
  explicit IndexedRun(TFileChain& list);
  ~IndexedRun() { WriteBack(); }
  IndexedRun(const IndexedRun&) = delete;
  IndexedRun& operator=(const IndexedRun&) = delete;

  const TFDIUnit& operator[](std::size_t index) const { return list_[index]; }

  // CountTableEntries, once per table or map of the run: the data of a unit
  // at a place stay the same while the run is assembled.
  std::size_t EntryCount(const FdiImage& image, const TFDIUnit& table);
  // CountUnits and CountUnitsInBlock over the units not deleted.
  std::size_t Count(UnitKind kind, std::uint16_t instance) const;
  std::size_t CountInBlock(UnitKind kind, std::uint16_t block, std::uint16_t instance) const;
  // FindUnitAt and FindListedUnit: the first such unit in list order.
  bool FindAt(std::uint16_t block, std::uint16_t slot, std::size_t& index);
  bool FindListed(UnitKind kind, std::uint16_t instance, std::uint16_t block, std::uint16_t ordinal,
                  std::size_t& index) const;

  void Delete(std::size_t index);
  bool TakeOldestMapTable(TFDIUnit& table);
  void NumberMaps();
  void NumberDataBlocks(std::uint16_t instanceCount);

  // Takes the deleted units out of the list; the run is not to be used after.
  void WriteBack();

 private:
  // How far the ordinals of one kind follow the numbering rule: not at all
  // before the first numbering, and afterwards but for the deletions since.
  struct Numbering {
    bool done = false;
    std::uint16_t instanceCount = 0;
    std::vector<std::uint32_t> deleted;
  };

  void Renumber(UnitKind kind, Numbering& numbering, std::uint16_t instanceCount);
  std::uint32_t NumberStretch(UnitKind kind, std::int32_t from, std::uint32_t past,
                              const std::vector<std::uint32_t>& deleted,
                              std::uint16_t instanceCount);
  std::int32_t LivePrevious(std::uint32_t index);
  void SetOrdinal(std::uint32_t index, std::uint16_t ordinal);

  TFileChain& list_;
  bool written_ = false;
  std::vector<std::uint8_t> gone_;
  // Neighbours of the same kind in list order; a deleted unit keeps the ones it
  // last had, which lead back to a live one.
  std::vector<std::int32_t> previous_, next_;
  std::vector<std::int32_t> first_;                               // per kind
  std::unordered_map<std::uint32_t, std::uint32_t> counts_;       // (kind, instance)
  std::unordered_map<std::uint64_t, std::uint32_t> blockCounts_;  // (kind, instance, block)
  // Every unit by place, sorted; per first index of a place, where its live
  // units may start.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> places_;
  std::vector<std::uint32_t> placeFrom_;
  // The live maps and data blocks by (kind, instance, block, ordinal), then
  // by index.
  std::set<std::pair<std::uint64_t, std::uint32_t>> names_;
  std::vector<std::pair<std::int32_t, std::uint32_t>> tables_;  // (stamp, index), sorted
  std::size_t nextTable_ = 0;
  std::unordered_map<std::uint32_t, std::size_t> entryCounts_;  // by place
  Numbering maps_, blocks_;
  std::vector<std::uint16_t> counters_;  // per instance, while a stretch is numbered
  std::vector<std::uint16_t> touched_;
};

void NumberMaps(TFileChain& list);
void NumberDataBlocks(TFileChain& list, std::uint16_t instanceCount);

}  // namespace veskar::fdiold
