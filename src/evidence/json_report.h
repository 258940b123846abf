#pragma once

#include <optional>
#include <string>

#include "evidence/job_record.h"

namespace veskar::evidence {

// The report of a whole command as one JSON document:
//   {"program": "veskar", "version": "...", "jobs": [JOB, ...]}
// JOB: input, size, sha256 (null when unknown), kind, output, status, error
// (null when the job completed), partitions ({"c": {"blocks", "a_start"},
// "a": {"block_size", "logical_blocks"}}, each only when found), warnings,
// files. FILE: path, size, sha256, source, object and stamp (/a/ files
// only), runs ([{"file_offset", "offset", "length"}, ...]).
// One line per job and per file, so that the document reads and diffs well.
std::string JsonReport(const RunRecord& run);

// The summary trace event of a job: {"summary": {"files": N, "bytes": N,
// "c": N, "a": N, "seem": N, "dumps": N, "versions": N, "warnings": N}},
// with "elapsed": the job's seconds to the millisecond last when given.
std::string JsonSummaryEvent(const JobSummary& summary,
                             std::optional<double> elapsedSeconds = std::nullopt);

}  // namespace veskar::evidence
