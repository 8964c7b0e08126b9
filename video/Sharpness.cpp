/*
 * Scores focus on a reduced brightness picture: SharpnessSize picks its dimensions, and
 * LaplacianVariance measures how unevenly pixels depart from their four neighbours.
 */
#include "video/Sharpness.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr int kLargestWidth = 480;

} // namespace

void SharpnessSize(int Width, int Height, int& SmallWidth, int& SmallHeight)
{
  Width = std::max(1, Width);
  Height = std::max(1, Height);
  SmallWidth = std::min(Width, kLargestWidth);
  // A 1920 x 1080 frame becomes 480 x 270; a very flat one still keeps one row.
  SmallHeight = std::max(1, static_cast<int>(std::lround(static_cast<double>(Height) * SmallWidth / Width)));
  SmallHeight = std::min(SmallHeight, Height);
}

double LaplacianVariance(const uint8_t* Luma, int Width, int Height)
{
  if (!Luma || Width < 3 || Height < 3 || Width > 2000)
    return 0;
  int64_t sum = 0;
  int64_t squares = 0;
  for (int y = 1; y < Height - 1; ++y) {
    const uint8_t* row = Luma + static_cast<ptrdiff_t>(y) * Width;
    const uint8_t* up = row - Width;
    const uint8_t* down = row + Width;
    // A row's sums stay within 32 bits (|l| <= 1020, and at most 2000 of them), which lets the
    // compiler make the loop wide.
    int32_t rowSum = 0;
    uint32_t rowSquares = 0;
    for (int x = 1; x < Width - 1; ++x) {
      const int32_t l = up[x] + down[x] + row[x - 1] + row[x + 1] - 4 * row[x];
      rowSum += l;
      // With 1998 inner pixels the total is at most 1998 * 1020 * 1020 = 2,078,719,200, which
      // fits.
      rowSquares += static_cast<uint32_t>(l * l);
    }
    sum += rowSum;
    squares += rowSquares;
  }
  const double n = static_cast<double>(Width - 2) * (Height - 2);
  const double mean = static_cast<double>(sum) / n;
  // Mean square less squared mean, which rounding could push just below zero. A flat picture or an
  // even ramp has l = 0 throughout and scores 0.
  return std::max(0.0, static_cast<double>(squares) / n - mean * mean);
}
