// stillcut-export: writes frames of a video as pictures from the command line.
#include <unistd.h>

#include <csignal>

#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

int main(int argc, char** argv)
{
  // A write over the file-size limit (ulimit -f) must fail with EFBIG and be reported, its
  // temporary file removed, rather than the signal ending the program half-way.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunStillcutExport(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
