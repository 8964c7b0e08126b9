/*
 * Finds the rows where runs of alike frames begin. Add holds each frame against the run's
 * reference until one differs, then against its predecessor until two agree. Finish closes a
 * change still open after the last frame.
 */
#include "video/SceneDetection.h"

#include <algorithm>
#include <cmath>

TDistinctPictures::TDistinctPictures(int Sensitivity) : FThreshold(Threshold(Sensitivity)) {}

int TDistinctPictures::Threshold(int Sensitivity)
{
  const int s = std::clamp(Sensitivity, kMinSensitivity, kMaxSensitivity);
  // Sensitivity 40 gives 2 + 60 * 3 / 10 = 20, and 100 gives 2.
  return 2 + (kMaxSensitivity - s) * 3 / 10;
}

int TDistinctPictures::Difference(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B)
{
  std::vector<int> d(static_cast<size_t>(kDetectionCells));
  for (size_t i = 0; i < d.size(); ++i)
    d[i] = std::abs(int {A[i]} - int {B[i]});
  int most = 0;
  for (int y = 1; y < kDetectionHeight - 1; ++y)
    for (int x = 1; x < kDetectionWidth - 1; ++x) {
      int sum = 0;
      for (int v = -1; v <= 1; ++v)
        for (int u = -1; u <= 1; ++u)
          sum += d[static_cast<size_t>((y + v) * kDetectionWidth + x + u)];
      most = std::max(most, sum);
    }
  // A lone cell off by 90 yields (90 + 4) / 9 = 10.
  return (most + 4) / 9;
}

void TDistinctPictures::Add(int32_t Row, const uint8_t* Luma)
{
  std::vector<uint8_t> picture(Luma, Luma + kDetectionCells);
  // A negative FLastRow means no frame came yet, so rows must not be negative.
  if (FLastRow < 0) {
    FRows.push_back(Row);
    FReference = picture;
  } else if (FSettling) {
    // The run starts at the first frame that the next one repeats, unless the picture has come
    // back to the run's own (a blink).
    if (Difference(FLast, picture) <= FThreshold) {
      FSettling = false;
      if (Difference(FReference, FLast) > FThreshold) {
        FRows.push_back(FLastRow);
        FReference = FLast;
      }
    }
  } else if (Difference(FReference, picture) > FThreshold) {
    FSettling = true;
  }
  FLast = std::move(picture);
  FLastRow = Row;
}

void TDistinctPictures::Finish()
{
  // No later frame can confirm the last one, so it counts as settled.
  if (FSettling && Difference(FReference, FLast) > FThreshold)
    FRows.push_back(FLastRow);
  FSettling = false;
}
