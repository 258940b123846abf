#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>

#include "cli/cli.h"

namespace {

// The width of the terminal on stderr now (it may be resized during a job);
// 0 when it cannot be told.
int StderrColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace

int main(int argc, char** argv) {
  veskar::cli::Screen screen(::isatty(STDERR_FILENO) != 0);
  screen.columns = StderrColumns;
  return veskar::cli::RunCli(argc, argv, std::cout, std::cerr, screen);
}
