/*
 * Sets a process-wide signal disposition, which main does before creating the application.
 */
#include "app/ProcessSetup.h"

#include <csignal>

void PrepareProcess()
{
  std::signal(SIGXFSZ, SIG_IGN);
}
