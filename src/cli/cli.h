#pragma once

#include <ostream>

namespace veskar::cli {

// The whole command line: parses the arguments, runs one job per FILE and
// returns the exit status (0 all jobs completed without warnings, 3 all
// completed but some gave warnings, 1 some job ended with an error, 2 usage
// error). `terminal` tells whether `err` is a terminal.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool terminal);

}  // namespace veskar::cli
