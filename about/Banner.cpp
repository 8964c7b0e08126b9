#include "about/Banner.h"

#include <QColor>
#include <cmath>

QImage MakeAboutBanner()
{
  constexpr int Width = 411, Height = 77, BandTop = 72;
  // A few shades between the two ends, mixed by an ordered dither, give the band its grain.
  constexpr int Shades = 6;
  static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const QColor dark(1, 55, 85), light(158, 192, 218);
  auto shade = [&](int s) {
    auto mix = [&](int a, int b) { return a + (b - a) * s / (Shades - 1); };
    return qRgb(mix(dark.red(), light.red()), mix(dark.green(), light.green()), mix(dark.blue(), light.blue()));
  };

  QImage banner(Width, Height, QImage::Format_RGB32);
  banner.fill(Qt::white);
  const double middle = (Width - 1) / 2.0;
  for (int y = BandTop; y < Height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(banner.scanLine(y));
    for (int x = 0; x < Width; ++x) {
      // 0 at both ends, 1 in the middle.
      const double t = 1.0 - std::fabs(x - middle) / middle;
      const double position = t * (Shades - 1);
      int s = static_cast<int>(std::floor(position));
      const double fraction = position - s;
      if (s < Shades - 1 && fraction > (bayer[y % 4][x % 4] + 0.5) / 16.0)
        ++s;
      line[x] = shade(s);
    }
  }
  return banner;
}
