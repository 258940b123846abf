#pragma once

#include <memory>
#include <ostream>

#include "cli/console_reporter.h"
#include "platform/file_system.h"

// cli: the command line `veskar`: its options (CLI11), the jobs they make,
// what is printed on a terminal, the trace, the listing and the report files.
namespace veskar::cli {

// The whole command line: parses the arguments, runs one job per FILE and
// returns the exit status (0 all jobs completed without warnings, 3 all
// completed but some gave warnings, 1 some job ended with an error, 2 usage
// error). `screen` tells whether `err` is a terminal, and how wide.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           const Screen& screen);
// The same, with the file layer every job reads and writes through (tests
// replace it to simulate disks that fail).
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           const Screen& screen, std::unique_ptr<platform::FileSystem> files);

}  // namespace veskar::cli
