/*
 * Counts the cores in the scheduler's mask, else asks the standard library.
 */
#include "engine/memory/ProcessCores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

int ProcessCores()
{
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (::sched_getaffinity(0, sizeof mask, &mask) == 0) {
    const int cores = CPU_COUNT(&mask);
    if (cores > 0)
      return cores;
  }
  // hardware_concurrency may return 0 when unknown.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
