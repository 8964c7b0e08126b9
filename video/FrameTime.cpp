#include "video/FrameTime.h"

#include <algorithm>
#include <limits>

int64_t FrameStartMicroseconds(uint32_t Rate, uint32_t Scale, int64_t Index)
{
  if (Rate == 0 || Scale == 0 || Index < 0 || Index > std::numeric_limits<uint32_t>::max())
    return -1;
  // Index * Scale stays below 2^64; whole seconds and the remainder are then taken apart so that
  // no product leaves 64 bits and no rounding happens before the last step.
  const uint64_t ticks = static_cast<uint64_t>(Index) * Scale;
  const uint64_t seconds = ticks / Rate;
  const uint64_t rest = ticks % Rate; // below 2^32, so rest * 10^6 fits
  constexpr uint64_t kMicro = 1000000;
  if (seconds > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / kMicro - 1)
    return -1;
  const uint64_t fraction = (rest * kMicro + Rate - 1) / Rate;
  return static_cast<int64_t>(seconds * kMicro + fraction);
}

int64_t GetVideoFrameTime(TVideoStream Stream, int32_t Index)
{
  if (!Stream || Index < 0)
    return -1;
  AVISTREAMINFOA info {};
  if (AVIStreamInfoA(Stream, &info, sizeof info) != AVIERR_OK || info.fccType != streamtypeVIDEO)
    return -1;
  if (static_cast<uint32_t>(Index) >= info.dwLength)
    return -1;
  // A variable rate: the frame's own time stamp.
  const int64_t own = AVIStreamFrameStart(Stream, Index);
  if (own >= 0)
    return own;
  return FrameStartMicroseconds(info.dwRate, info.dwScale, Index);
}

int64_t GetVideoDuration(TVideoStream Stream)
{
  if (!Stream)
    return -1;
  AVISTREAMINFOA info {};
  if (AVIStreamInfoA(Stream, &info, sizeof info) != AVIERR_OK || info.fccType != streamtypeVIDEO || info.dwLength == 0)
    return -1;
  // A variable rate: the last frame lasts as long as the one before it.
  const int32_t last = static_cast<int32_t>(std::min<uint32_t>(info.dwLength, INT32_MAX) - 1);
  const int64_t lastStart = AVIStreamFrameStart(Stream, last);
  if (lastStart >= 0) {
    const int64_t before = last > 0 ? AVIStreamFrameStart(Stream, last - 1) : -1;
    return before >= 0 ? lastStart + (lastStart - before) : lastStart;
  }
  // The last frame ends where a frame after it would start.
  return FrameStartMicroseconds(info.dwRate, info.dwScale, info.dwLength);
}

int32_t FindFrameAt(int32_t Count, int64_t Time, const std::function<int64_t(int32_t)>& StartOf)
{
  if (Count <= 0)
    return -1;
  const int64_t first = StartOf(0);
  if (first < 0)
    return -1;
  if (Time < first)
    return 0;
  // The answer lies in [low, high): frame low starts not after Time, frame high after it.
  int32_t low = 0, high = Count;
  while (high - low > 1) {
    const int32_t middle = low + (high - low) / 2;
    const int64_t start = StartOf(middle);
    if (start < 0)
      return -1;
    if (start <= Time)
      low = middle;
    else
      high = middle;
  }
  return low;
}
