#pragma once
// How a long open (an index built from a chunk walk or a packet scan) tells the window how far it
// has come, and how the window asks it to stop. The service calls ReportOpenProgress from the
// thread that runs the open; the window installs the reporter around its open.

#include <cstdint>
#include <functional>

// done of total bytes read so far; returns false to ask the open to stop (it then fails).
using OpenProgressFn = std::function<bool(int64_t done, int64_t total)>;

// Puts a reporter in force for the calling thread (an empty function: none); returns the one it replaces.
OpenProgressFn SetOpenProgress(OpenProgressFn reporter);

// Tells the reporter in force, if any, how far the open has come. False when the open should stop.
bool ReportOpenProgress(int64_t done, int64_t total);

// Installs a reporter for the life of the object and puts the previous one back after it.
class OpenProgressScope
{
public:
  explicit OpenProgressScope(OpenProgressFn reporter) : previous_(SetOpenProgress(std::move(reporter))) {}
  ~OpenProgressScope() { SetOpenProgress(std::move(previous_)); }
  OpenProgressScope(const OpenProgressScope&) = delete;
  OpenProgressScope& operator=(const OpenProgressScope&) = delete;

private:
  OpenProgressFn previous_;
};
