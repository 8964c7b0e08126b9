#pragma once
// How many pictures before its target a decode from a keyframe keeps. Copying a picture into the
// cache costs more than decoding it on machines where the first touch of new memory is dear, so
// a decode keeps a few pictures behind its target at first, and more each time the user steps
// back past them, up to what the cache holds; a request elsewhere starts small again. The first
// decode of a stream, before any picture tells its size, keeps the same few: a far first request
// (an export of one late frame, a jump to the end) would otherwise copy every picture it passes.

#include <algorithm>
#include <climits>
#include <cstdint>

class BackWindow
{
public:
  static constexpr int64_t kFirst = 8;

  // The first position that a decode from a keyframe for position p keeps, for pictures of
  // pictureBytes each (0 while none has been decoded) in a cache of budget bytes.
  int32_t FirstKept(int32_t p, int64_t pictureBytes, int64_t budget)
  {
    const int64_t fit = std::max<int64_t>(1, pictureBytes > 0 ? budget / pictureBytes : kFirst);
    // Right behind the last such decode's target: the user goes on stepping back.
    const bool back = last_ >= 0 && p < last_ && p >= last_ - 2 * width_;
    width_ = back ? std::min(fit, width_ * 2) : std::min(fit, kFirst);
    last_ = p;
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, int64_t{p} - width_ + 1));
  }

private:
  int64_t width_ = kFirst;
  int64_t last_ = -1;
};
