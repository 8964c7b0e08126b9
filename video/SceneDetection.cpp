#include "video/SceneDetection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kSceneWidth = kDetectionWidth / 2;
constexpr int kSceneHeight = kDetectionHeight / 2;
// How far the picture may move between two frames, in cells of the scene picture (30 pixels of
// a 1080p frame each): a pan compares with the picture where it moved to.
constexpr int kShift = 2;
// Frames after a candidate that must still differ from the shot before it.
constexpr size_t kLookAhead = 2;
// The least spread a picture's brightness is divided by: a nearly flat picture (black, a fade's
// last frames) stays nearly flat instead of having its noise blown up.
constexpr float kLeastSpread = 6.0f;

// The small picture halved, its mean taken out and divided by its spread.
std::vector<float> ScenePicture(const uint8_t* luma)
{
  std::vector<float> p(static_cast<size_t>(kSceneWidth * kSceneHeight));
  double sum = 0, squares = 0;
  for (int y = 0; y < kSceneHeight; ++y)
    for (int x = 0; x < kSceneWidth; ++x) {
      const uint8_t* cell = luma + (2 * y) * kDetectionWidth + 2 * x;
      const float v = (cell[0] + cell[1] + cell[kDetectionWidth] + cell[kDetectionWidth + 1]) / 4.0f;
      p[static_cast<size_t>(y * kSceneWidth + x)] = v;
      sum += v;
      squares += double {v} * v;
    }
  const double n = static_cast<double>(p.size());
  const double mean = sum / n;
  const double spread = std::sqrt(std::max(0.0, squares / n - mean * mean));
  const float scale = 1.0f / std::max(kLeastSpread, static_cast<float>(spread));
  for (float& v : p)
    v = (v - static_cast<float>(mean)) * scale;
  return p;
}

} // namespace

TSceneCuts::TSceneCuts(int Sensitivity) : FThreshold(Threshold(Sensitivity)) {}

double TSceneCuts::Threshold(int Sensitivity)
{
  const int s = std::clamp(Sensitivity, kMinSensitivity, kMaxSensitivity);
  return 0.05 + (kMaxSensitivity - s) * 0.015;
}

double TSceneCuts::Difference(const std::vector<float>& A, const std::vector<float>& B)
{
  double best = std::numeric_limits<double>::max();
  for (int dy = -kShift; dy <= kShift; ++dy)
    for (int dx = -kShift; dx <= kShift; ++dx) {
      double sum = 0;
      for (int y = kShift; y < kSceneHeight - kShift; ++y) {
        const float* a = A.data() + y * kSceneWidth;
        const float* b = B.data() + (y + dy) * kSceneWidth + dx;
        float row = 0;
        for (int x = kShift; x < kSceneWidth - kShift; ++x)
          row += std::fabs(a[x] - b[x]);
        sum += row;
      }
      best = std::min(best, sum);
    }
  return best / ((kSceneWidth - 2 * kShift) * (kSceneHeight - 2 * kShift));
}

void TSceneCuts::Add(int32_t Row, const uint8_t* Luma)
{
  FFrames.push_back(TFrame {Row, ScenePicture(Luma)});
  if (!FHaveBase) {
    // The first frame starts the first shot.
    FRows.push_back(Row);
    FBase = FFrames.front().Picture;
    FHaveBase = true;
    FFrames.pop_front();
    return;
  }
  if (FFrames.size() > kLookAhead)
    Decide();
}

void TSceneCuts::Finish()
{
  while (!FFrames.empty())
    Decide();
}

void TSceneCuts::Decide()
{
  const TFrame& candidate = FFrames.front();
  const bool changed = Difference(FBase, candidate.Picture) > FThreshold;
  bool stays = changed;
  for (size_t k = 1; stays && k < FFrames.size(); ++k)
    stays = Difference(FBase, FFrames[k].Picture) > FThreshold;
  if (!changed || stays) {
    if (changed)
      FRows.push_back(candidate.Row);
    FBase = candidate.Picture;
  }
  // A change the next frames undo (a flash) leaves the shot's picture as it was.
  FFrames.pop_front();
}

TDistinctPictures::TDistinctPictures(int Sensitivity) : FThreshold(Threshold(Sensitivity)) {}

int TDistinctPictures::Threshold(int Sensitivity)
{
  const int s = std::clamp(Sensitivity, kMinSensitivity, kMaxSensitivity);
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
  return (most + 4) / 9;
}

void TDistinctPictures::Add(int32_t Row, const uint8_t* Luma)
{
  std::vector<uint8_t> picture(Luma, Luma + kDetectionCells);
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
  if (FSettling && Difference(FReference, FLast) > FThreshold)
    FRows.push_back(FLastRow);
  FSettling = false;
}
