#include "fdiold/lists.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fdiold/layout.h"

namespace veskar::fdiold {
namespace {

// As StaleBlock it marks no unit.
constexpr std::uint16_t kNoBlock = layout::table_entry::kNoBlock;

using TableEntries = std::vector<TTableEntry>;

std::string Place(std::uint16_t block, std::uint16_t slot) {
  return std::to_string(block) + "_" + std::to_string(slot);
}

// The entries of a build that name a unit in a block, by block.
class EntryBlocks {
 public:
  explicit EntryBlocks(const TableEntries& entries) {
    blocks_.reserve(entries.size());
    for (const TTableEntry& entry : entries) blocks_.push_back(entry.EntryBlock);
    std::sort(blocks_.begin(), blocks_.end());
  }
  std::uint16_t In(std::uint16_t block) const {
    const auto [from, to] = std::equal_range(blocks_.begin(), blocks_.end(), block);
    return static_cast<std::uint16_t>(to - from);
  }

 private:
  std::vector<std::uint16_t> blocks_;
};

// The unit that an entry marks as stale, when it marks one of `kind`.
bool FindStale(IndexedRun& run, const TTableEntry& entry, UnitKind kind, std::size_t& index) {
  if (entry.StaleBlock == kNoBlock) return false;
  if (!run.FindAt(entry.StaleBlock, entry.StaleSlot, index)) return false;
  return run[index].Kind == kind;
}

// How one kind of list is built: what it lists, what its log lines say, and
// where the rules of a file's runs and of a SEEM record part.
struct ListPolicy {
  UnitKind kind;
  std::string_view creating, removing, adding;
  ListRules rules;
};

constexpr ListPolicy kMapPolicy{UnitKind::Map, "\r\nCreating map list for ", "Removing map ",
                                "Adding map ", ListRules::File};
constexpr ListPolicy kDataPolicy{UnitKind::DataBlock, "\r\nCreating data list for ",
                                 "Removing block ", "Adding block ", ListRules::File};

// The table (map table or map) that a build reads, and what it reads it for.
struct BuildInput {
  const FdiImage& image;
  JobLog log;
  const TFDIUnit& owner;
  std::uint16_t instance;
  std::uint16_t instanceCount;
};

void NumberListed(IndexedRun& run, const ListPolicy& policy, std::uint16_t instanceCount) {
  if (policy.kind == UnitKind::Map) {
    run.NumberMaps();
  } else {
    run.NumberDataBlocks(instanceCount);
  }
}

// Whether a stale unit goes. Under the rules of a file's runs: when it is
// older than the table, or as old as the table (and, in a data list, of the
// table's instance) while its block holds more such units than the table
// lists there. Under the SEEM rules: while its block holds more units than the
// table lists there, whatever its stamp and instance.
bool StaleGoes(const ListPolicy& policy, const BuildInput& in, const TFDIUnit& stale,
               std::size_t inBlock, std::size_t listedInBlock) {
  const bool crowded = inBlock > listedInBlock;
  if (policy.rules == ListRules::Seem) return crowded;
  const bool ofInstance = policy.kind == UnitKind::Map || stale.Instance == in.instance;
  return (crowded && stale.Stamp == in.owner.Stamp && ofInstance) || stale.Stamp < in.owner.Stamp;
}

// One list build:
// 1. A table that names more units than the run holds of the kind (and, for
//    data blocks, of the instance) lists nothing.
// 2. Under the SEEM rules the maps are numbered first, so that every entry can
//    be resolved; data blocks keep the ordinals they carry (from the record's
//    preparation or the previous build). Under the rules of a file's runs the
//    removal reads no ordinal, and the numbering after it is the one the list
//    ends up with anyway.
// 3. The removal pass deletes the stale units the entries mark (StaleGoes).
//    Under the SEEM rules every entry must name a unit, by the ordinals of
//    step 2, or the build lists nothing.
// 4. The units that remain are numbered.
// 5. The adding pass copies every unit an entry names, in table order; an
//    entry that names none is passed over.
TFileChain BuildList(const ListPolicy& policy, const BuildInput& in, IndexedRun& run) {
  in.log.Line(std::string(policy.creating) + Place(in.owner.Block, in.owner.Slot));
  // A hostile table can name one large map thousands of times, and each of
  // those builds ends here: its entries are counted, not read. A build that
  // goes on reads them once; the data cannot change while it runs.
  if (run.EntryCount(in.image, in.owner) > run.Count(policy.kind, in.instance)) return {};
  const TableEntries entries = ReadTableEntries(in.image, in.owner);
  const bool seem = policy.rules == ListRules::Seem;
  if (seem && policy.kind == UnitKind::Map) NumberListed(run, policy, in.instanceCount);

  const EntryBlocks listed(entries);
  for (const TTableEntry& entry : entries) {
    std::size_t k = 0;
    if (seem &&
        !run.FindListed(policy.kind, in.instance, entry.EntryBlock, entry.EntryOrdinal, k)) {
      return {};
    }
    if (!FindStale(run, entry, policy.kind, k)) continue;
    const std::size_t inBlock = run.CountInBlock(policy.kind, entry.StaleBlock, in.instance);
    if (!StaleGoes(policy, in, run[k], inBlock, listed.In(entry.StaleBlock))) continue;
    in.log.Line(std::string(policy.removing) + Place(entry.StaleBlock, entry.StaleSlot));
    run.Delete(k);
  }

  NumberListed(run, policy, in.instanceCount);

  TFileChain found;
  for (const TTableEntry& entry : entries) {
    std::size_t k = 0;
    if (!run.FindListed(policy.kind, in.instance, entry.EntryBlock, entry.EntryOrdinal, k))
      continue;
    in.log.Line(std::string(policy.adding) + Place(run[k].Block, run[k].Slot));
    AppendUnit(found, run[k]);
  }
  return found;
}

// Runs a build on a plain list, through an index made for this one build.
template <typename Build>
TFileChain OnList(TFileChain& list, Build build) {
  IndexedRun run(list);
  TFileChain found = build(run);
  run.WriteBack();
  return found;
}

}  // namespace

TFileChain BuildMapList(const FdiImage& image, JobLog log, IndexedRun& run, const TFDIUnit& table,
                        ListRules rules) {
  ListPolicy policy = kMapPolicy;
  policy.rules = rules;
  return BuildList(policy, {image, log, table, 0, 0}, run);
}

TFileChain BuildDataList(const FdiImage& image, JobLog log, IndexedRun& run, const TFDIUnit& map,
                         std::uint16_t instance, std::uint16_t instanceCount, ListRules rules) {
  ListPolicy policy = kDataPolicy;
  policy.rules = rules;
  return BuildList(policy, {image, log, map, instance, instanceCount}, run);
}

TFileChain BuildMapList(const FdiImage& image, JobLog log, TFileChain& list, const TFDIUnit& table,
                        ListRules rules) {
  return OnList(list, [&](IndexedRun& run) { return BuildMapList(image, log, run, table, rules); });
}

TFileChain BuildDataList(const FdiImage& image, JobLog log, TFileChain& list, const TFDIUnit& map,
                         std::uint16_t instance, std::uint16_t instanceCount, ListRules rules) {
  return OnList(list, [&](IndexedRun& run) {
    return BuildDataList(image, log, run, map, instance, instanceCount, rules);
  });
}

}  // namespace veskar::fdiold
