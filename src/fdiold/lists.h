#pragma once

#include <cstdint>

#include "fdiold/image.h"
#include "fdiold/indexed_run.h"
#include "fdiold/log_sink.h"
#include "fdiold/table_entries.h"
#include "fdiold/units.h"

// The map and data lists: which maps a map table names, and which data blocks
// a map names, once the stale units the table marks are gone.
namespace veskar::fdiold {

// The rules a list build follows: those of a file's runs, or those of a SEEM
// record, which resolve every entry before anything is removed and remove a
// stale unit whatever its stamp.
enum class ListRules : std::uint8_t { File, Seem };

// The maps that a map table names, as copies in table order, after the stale
// maps it marks are deleted from the run and the rest numbered. Empty when the
// table names more maps than the run holds (and, under the SEEM rules, when an
// entry names no map).
TFileChain BuildMapList(const FdiImage& image, JobLog log, IndexedRun& run, const TFDIUnit& table,
                        ListRules rules);
// The data blocks of instance `instance` that a map names, the same way.
TFileChain BuildDataList(const FdiImage& image, JobLog log, IndexedRun& run, const TFDIUnit& map,
                         std::uint16_t instance, std::uint16_t instanceCount, ListRules rules);

// The same builds on a plain list, through an index made for one build.
TFileChain BuildMapList(const FdiImage& image, JobLog log, TFileChain& list, const TFDIUnit& table,
                        ListRules rules);
TFileChain BuildDataList(const FdiImage& image, JobLog log, TFileChain& list, const TFDIUnit& map,
                         std::uint16_t instance, std::uint16_t instanceCount, ListRules rules);

}  // namespace veskar::fdiold
