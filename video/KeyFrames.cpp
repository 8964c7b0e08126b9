#include "video/KeyFrames.h"

#include <algorithm>

std::vector<int32_t> GetKeyFrames(TVideoStream Stream)
{
  std::vector<int32_t> keys;
  if (!Stream)
    return keys;
  for (LONG k = AVIStreamFindSample(Stream, 0, FIND_NEXT | FIND_KEY); k >= 0; k = AVIStreamNextKeyFrame(Stream, k))
    keys.push_back(k);
  return keys;
}

int32_t KeyFrameAtOrBefore(const std::vector<int32_t>& Keys, int32_t Row)
{
  if (Keys.empty())
    return -1;
  auto it = std::upper_bound(Keys.begin(), Keys.end(), Row);
  return it == Keys.begin() ? Keys.front() : *(it - 1);
}
