#pragma once

#include <string>

#include "app/base/program_state.h"
#include "app/base/run_reporter.h"
#include "evidence/job_record.h"

// The job: options and state that live as long as the program, the reporter
// seam of the front ends, and the entry that runs one FILE.
namespace veskar::app {

// One job: the Open command's work on one file. A ".hs" dump goes to the
// dump converter; anything else is an image, partition /c/ then /a/.
// Every byte the job writes is charged to its output limit. The job ends
// with its summing-up warnings: raw dumps held back at the limit, names
// read from the input that lost characters to the code page. An IoError
// that ends the job propagates to the caller after them. Returns the partitions found in an image
// (none for a ".hs" dump); an image that holds neither gives the warning "no phone partitions found
// in FILE".
evidence::Partitions ProcessFile(ProgramState& state, RunReporter& reporter,
                                 const std::string& path);

}  // namespace veskar::app
