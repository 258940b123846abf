#include "fdiold/run_preparation.h"

#include <algorithm>
#include <optional>

#include "fdiold/indexed_run.h"

namespace veskar::fdiold {
namespace {

bool IsDataUnit(const TFDIUnit& unit) {
  return unit.Kind == UnitKind::DataBlock || unit.Kind == UnitKind::SingleData;
}

// The first header at or after `from`.
std::optional<std::size_t> FindHeaderFrom(const TFileChain& chain, std::size_t from) {
  for (std::size_t i = from; i < chain.size(); ++i) {
    if (IsHeader(chain[i])) return i;
  }
  return std::nullopt;
}

}  // namespace

ContentStateSet RunContentStates(const HeaderReader& headers, const TFileChain& run) {
  ContentStateSet states = 0;
  for (const TFDIUnit& unit : run) {
    if (!IsHeader(unit)) continue;
    states |= static_cast<ContentStateSet>(1u << ContentState(DecodeHeader(headers, unit)->Info));
  }
  return states;
}

void DropRepeatedHeaders(const HeaderReader& headers, TFileChain& run) {
  // Compacted in one pass: deleting one by one moved the rest of the run each
  // time.
  bool afterKeptHeader = false;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const TFDIUnit unit = run[i];
    if (!IsHeader(unit)) {
      afterKeptHeader = false;
      run[kept++] = unit;
      continue;
    }
    // Only complete headers count.
    if (ContentState(DecodeHeader(headers, unit)->Info) != csComplete) {
      afterKeptHeader = false;
      continue;
    }
    // Of two adjacent complete headers in one block the later one survives,
    // in the earlier one's place.
    if (afterKeptHeader && run[kept - 1].Block == unit.Block) {
      run[kept - 1] = unit;
      continue;
    }
    afterKeptHeader = true;
    run[kept++] = unit;
  }
  run.erase(run.begin() + static_cast<std::ptrdiff_t>(kept), run.end());
}

void StampRuns(const HeaderReader& headers, TFileChain& run) {
  // The data units of a version stand before its header.
  std::size_t start = 0;
  while (start < run.size()) {
    const std::optional<std::size_t> header = FindHeaderFrom(run, start);
    if (!header) return;
    const std::int32_t stamp = DecodeHeader(headers, run[*header])->Info.Stamp;
    for (std::size_t i = start; i <= *header; ++i) run[i].Stamp = stamp;
    start = *header + 1;
  }
}

bool NewestHeader(const HeaderReader& headers, const TFileChain& run, TFileInfo& info) {
  const TFDIUnit* newest = nullptr;
  DecodedHeaderPtr newestRecord;
  for (const TFDIUnit& unit : run) {
    if (!IsHeader(unit)) continue;
    DecodedHeaderPtr record = DecodeHeader(headers, unit);
    if (!newestRecord || record->Info.Stamp > newestRecord->Info.Stamp ||
        (record->Info.Stamp == newestRecord->Info.Stamp &&
         record->Info.StoredSize > newestRecord->Info.StoredSize)) {
      newest = &unit;
      newestRecord = std::move(record);
    }
  }
  if (!newestRecord) return false;
  info = HeaderInfo(headers, *newest);
  return true;
}

void DropHeaders(TFileChain& run) {
  std::erase_if(run, IsHeader);
}

void NumberMapsIfAny(TFileChain& run) {
  if (std::any_of(run.begin(), run.end(),
                  [](const TFDIUnit& u) { return u.Kind == UnitKind::Map; })) {
    NumberMaps(run);
  }
}

bool PrepareDataBlocks(TFileChain& run, std::uint16_t& instanceCount) {
  bool any = false;
  std::uint16_t highest = 0;
  std::uint16_t lowest = 0;
  for (const TFDIUnit& unit : run) {
    if (!IsDataUnit(unit)) continue;
    highest = any ? std::max(highest, unit.Instance) : unit.Instance;
    lowest = any ? std::min(lowest, unit.Instance) : unit.Instance;
    any = true;
  }
  // A 16-bit count: a data unit of instance 0xFFFF makes it 0.
  instanceCount = static_cast<std::uint16_t>(highest + 1);
  if (any) NumberDataBlocks(run, instanceCount);
  return any && lowest == 0;
}

}  // namespace veskar::fdiold
