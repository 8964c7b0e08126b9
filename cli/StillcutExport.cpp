// stillcut-export: writes frames of a video as pictures from the command line.
#include <unistd.h>

#include <csignal>

#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Interruption.h"
#include "engine/memory/FrameCache.h"

int main(int argc, char** argv)
{
  // A write over the file-size limit (ulimit -f) must fail with EFBIG and be reported, its
  // temporary file removed, rather than the signal ending the program half-way.
  std::signal(SIGXFSZ, SIG_IGN);
  // Nobody steps back through the frames of an export: what it walks through is not kept.
  FrameCache::SetDefaultKeepsWalks(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = RunStillcutExport(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
  // Stopped by SIGINT or SIGTERM, its files finished and its message said: the program now dies of
  // that signal, as command-line tools do, so that a script's loop stops too.
  if (status == 128 + SIGINT || status == 128 + SIGTERM) {
    std::cout.flush();
    std::cerr.flush();
    DieOfSignal(status - 128);
  }
  return status;
}
