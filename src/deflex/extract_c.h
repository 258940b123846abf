#pragma once

#include <string>

#include "app/base/program_state.h"
#include "app/base/run_reporter.h"

namespace veskar::deflex {

// Extracts partition /c/ beside the image (or below the -o folder) and sets
// program.PartitionBase to where partition /a/ begins.
void ExtractPartitionC(app::ProgramState& program, app::RunReporter& reporter,
                       const std::string& imagePath);

}  // namespace veskar::deflex
