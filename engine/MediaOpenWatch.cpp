/*
 * Interrupt answers 1 to abort a read and 0 to let it go on; SteadyOpenProgress wraps the thread's
 * reporter meanwhile.
 */
#include "engine/MediaOpenWatch.h"

#include <algorithm>
#include <utility>

int MediaOpenWatch::Interrupt(void* opaque)
{
  auto* watch = static_cast<MediaOpenWatch*>(opaque);
  if (!watch->armed_)
    return 0;
  if (watch->cancelled_)
    return 1;
  const AVIOContext* pb = watch->pb_ ? *watch->pb_ : nullptr;
  const int64_t at = pb ? pb->pos : 0; // where the read about to be made begins
  if (!ReportOpenProgress(std::clamp<int64_t>(at, 0, watch->size_), watch->size_)) {
    // Remembered, so later reads fail without asking the reporter again until Arm.
    watch->cancelled_ = true;
    return 1;
  }
  for (const auto& [from, to] : watch->stops_)
    if (at >= from && at < to)
      return 1;
  return 0;
}

SteadyOpenProgress::SteadyOpenProgress()
{
  outer_ = SetOpenProgress(nullptr);
  if (outer_)
    SetOpenProgress([this](int64_t done, int64_t total) {
      // After 500, a second pass reporting 20 still shows 500.
      high_ = std::max(high_, done);
      return outer_(std::min(high_, total), total);
    });
}

SteadyOpenProgress::~SteadyOpenProgress()
{
  SetOpenProgress(std::move(outer_));
}
