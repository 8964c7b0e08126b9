#include "engine/memory/MemoryPolicy.h"

#include <algorithm>

int64_t CacheBudgetFor(int64_t memoryBytes)
{
  return memoryBytes <= 0 ? kMaxCacheBudget : std::min(kMaxCacheBudget, memoryBytes / kCacheFractionOfMemory);
}

int64_t StreamBudgetFor(int64_t memoryBytes)
{
  return memoryBytes <= 0 ? kMaxStreamBudget : std::min(kMaxStreamBudget, memoryBytes / kStreamFractionOfMemory);
}

int64_t PicturesKeptBehind(int64_t pictureBytes, int64_t budget, bool steppingBack)
{
  if (pictureBytes <= 0)
    return kBackWindowPictures;
  const int64_t fit = std::max<int64_t>(1, std::max<int64_t>(0, budget) / pictureBytes);
  return steppingBack ? fit : std::min(fit, kBackWindowPictures);
}

int64_t PassingShareFor(int64_t pictureBytes, int64_t budget, bool keepsWalks)
{
  budget = std::max<int64_t>(0, budget);
  pictureBytes = std::max<int64_t>(0, pictureBytes);
  if (keepsWalks)
    return std::max(pictureBytes, budget);
  // pictureBytes * kPassingPictures cannot overflow for any picture a decoder makes, but the rule
  // is a pure function of its arguments: it keeps its result in range for any of them.
  const int64_t pictures = pictureBytes > INT64_MAX / kPassingPictures ? INT64_MAX : pictureBytes * kPassingPictures;
  return std::max(pictureBytes, std::min(budget / kPassingFractionOfBudget, pictures));
}
