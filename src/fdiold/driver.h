#pragma once

#include <string>

#include "app/base/program_state.h"
#include "app/base/run_reporter.h"
#include "evidence/job_record.h"
#include "fdiold/context.h"
#include "platform/file_bytes.h"

// Partition /a/: the erase-block file system after partition /c/ (units,
// map tables, maps, data blocks and the old copies of all of them).
namespace veskar::fdiold {

// Extracts partition /a/ of the image at `imagePath`, whose bytes are
// `image`; the partition begins `partitionBegins` bytes into them. Returns
// the partition's block size and the logical blocks found.
evidence::PartitionA ExtractPartitionA(app::ProgramState& program, app::RunReporter& reporter,
                                       const std::string& imagePath, platform::FileBytes image,
                                       std::int64_t partitionBegins);
// Writes every file and registers every folder of the units of object
// number `object`.
void ExtractObject(FdiContext& ctx, std::uint16_t object, TFileChain& chain);

}  // namespace veskar::fdiold
