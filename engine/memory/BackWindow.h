#pragma once
// How many pictures before its target a decode from a keyframe keeps (see PicturesKeptBehind): a
// few at first, and all that the cache holds once the user steps back past them (past what an
// earlier decode kept, or past the frames just walked through, which the cache holds), so that
// stepping on back costs no further decode; a request elsewhere starts small again. The first
// decode of a stream, before any picture tells its size, keeps the same few.

#include <climits>
#include <cstdint>

#include "engine/memory/FrameCache.h"
#include "engine/memory/MemoryPolicy.h"

class BackWindow
{
public:
  static constexpr int64_t kFirst = kBackWindowPictures;

  BackWindow() = default;
  // A window over the pictures cache keeps under their positions, which must outlive it.
  explicit BackWindow(const FrameCache& cache) : cache_(&cache) {}

  // The first position that a decode from a keyframe for position p keeps, for pictures of
  // pictureBytes each (0 while none has been decoded) in a cache of budget bytes.
  int32_t FirstKept(int32_t p, int64_t pictureBytes, int64_t budget)
  {
    // Right behind the last such decode's target, within what it kept or about as far again, or
    // right behind pictures kept: the user goes on stepping back.
    const bool back = (last_ >= 0 && p < last_ && p >= last_ - 2 * width_) ||
                      (cache_ && p < INT32_MAX && pictureBytes > 0 && cache_->Contains(p + 1));
    width_ = PicturesKeptBehind(pictureBytes, budget, back);
    last_ = p;
    return static_cast<int32_t>(int64_t{p} - width_ + 1 < INT32_MIN ? INT32_MIN : int64_t{p} - width_ + 1);
  }

private:
  const FrameCache* cache_ = nullptr;
  int64_t width_ = kFirst;
  int64_t last_ = -1;
};
