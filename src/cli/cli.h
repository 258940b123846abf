#pragma once

#include <ostream>

#include "cli/console_reporter.h"

namespace veskar::cli {

// The whole command line: parses the arguments, runs one job per FILE and
// returns the exit status (0 all jobs completed, 1 some job ended with an
// error, 2 usage error). `screen` tells whether `err` is a terminal, and how
// wide.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           const Screen& screen);

}  // namespace veskar::cli
