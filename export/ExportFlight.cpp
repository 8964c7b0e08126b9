#include "export/ExportFlight.h"

#include <algorithm>

TExportFlight ExportFlightFor(int Cores, int64_t FrameWeight, int64_t Room)
{
  const int encoders = std::max(1, Cores);
  const int64_t fit = Room / std::max<int64_t>(1, FrameWeight);
  TExportFlight flight;
  flight.Frames = static_cast<int>(std::clamp<int64_t>(fit, 1, encoders + 1));
  flight.Encoders = std::min(encoders, flight.Frames);
  return flight;
}

int64_t ExportFrameWeight(const TFrameShape& Frame, TPictureKind Kind, const TMaxSize& MaxSize)
{
  if (Frame.Width <= 0 || Frame.Height <= 0)
    return 1;
  const QSize size(Frame.Width, Frame.Height);
  const QSize file = MaxSize.Limits() ? FitInside(size, MaxSize) : size;
  const int64_t pixelBytes = Frame.Deep ? 8 : 4;
  const int64_t pixels = int64_t {file.width()} * file.height();
  const int64_t picture = int64_t {Frame.Width} * Frame.Height * pixelBytes;
  const int64_t scaled = file == size ? 0 : pixels * pixelBytes;
  int64_t encoder = 0;
  switch (Kind) {
  case TPictureKind::Png:
  case TPictureKind::Png16: {
    // Each row: its filter's byte, then red, green, blue (and alpha), of 2 bytes each when deep.
    const int64_t samples = (Frame.Alpha ? 4 : 3) * (Frame.Deep ? 2 : 1);
    encoder = 2 * (file.width() * samples + 1) * file.height();
    break;
  }
  case TPictureKind::Bmp:
    // The header and 32-bit rows; an opaque 32-bit copy first where the picture is not one.
    encoder = 54 + pixels * 4 + (Frame.Deep || Frame.Alpha ? pixels * 4 : 0);
    break;
  case TPictureKind::Jpeg:
    // Quality 100 of a busy picture takes up to about a byte a pixel, in a buffer that doubles as
    // it grows.
    encoder = pixels * 2;
    break;
  case TPictureKind::None:
    break;
  }
  return picture + scaled + encoder;
}
