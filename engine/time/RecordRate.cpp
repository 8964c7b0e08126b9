/*
 * Turns two 64-bit terms into a rate whose terms both fit a signed 32-bit number; the computed
 * form reduces first, then takes the stated path.
 */
#include "engine/time/RecordRate.h"

#include <cstdint>
#include <numeric>

extern "C" {
#include <libavutil/rational.h>
}

RecordRate StatedRecordRate(int64_t num, int64_t den, RecordRate fallback)
{
  if (num <= 0 || den <= 0)
    return fallback;
  if (num <= INT32_MAX && den <= INT32_MAX)
    return RecordRate {static_cast<uint32_t>(num), static_cast<uint32_t>(den)};
  int rate = 0, scale = 0;
  av_reduce(&rate, &scale, num, den, INT32_MAX);
  // A rate below 1 / (2^31-1) comes out as 0, which would divide by zero: the least there is.
  if (rate <= 0 || scale <= 0)
    return RecordRate {1, INT32_MAX};
  return RecordRate {static_cast<uint32_t>(rate), static_cast<uint32_t>(scale)};
}

RecordRate ComputedRecordRate(int64_t num, int64_t den, RecordRate fallback)
{
  if (num <= 0 || den <= 0)
    return fallback;
  // Needed because terms already in range come back unreduced: 50/2 stays 50/2 when stated, 25/1
  // when computed.
  const int64_t common = std::gcd(num, den);
  return StatedRecordRate(num / common, den / common, fallback);
}
