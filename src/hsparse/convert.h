#pragma once

#include <string>

#include "app/base/program_state.h"
#include "app/base/run_reporter.h"

namespace veskar::hsparse {

// Converts a ".hs" dump into the files and SEEM pieces it carries, below the
// dump's folder (or below the -o folder).
void ConvertHsDump(app::ProgramState& program, app::RunReporter& reporter,
                   const std::string& dumpPath);

}  // namespace veskar::hsparse
