/*
 * Holds one reporter per thread, so an open is heard only by the reporter its own thread
 * installed.
 */
#include "engine/OpenProgress.h"

#include <utility>

namespace {
thread_local OpenProgressFn tReporter;
}

OpenProgressFn SetOpenProgress(OpenProgressFn reporter)
{
  return std::exchange(tReporter, std::move(reporter));
}

bool ReportOpenProgress(int64_t done, int64_t total)
{
  return !tReporter || tReporter(done, total);
}
