#pragma once

#include <cstdint>
#include <string>

#include "app/base/program_state.h"
#include "app/base/run_reporter.h"

namespace veskar::deflex {

// Extracts partition /c/ beside the image (or below the -o folder) and sets
// program.PartitionBase to where partition /a/ begins; returns the length of
// the image as it was read.
std::int64_t ExtractPartitionC(app::ProgramState& program, app::RunReporter& reporter,
                               const std::string& imagePath);

}  // namespace veskar::deflex
