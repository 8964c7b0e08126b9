// stillcut-export: writes frames of a video as pictures from the command line.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

int main(int argc, char** argv)
{
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunStillcutExport(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
