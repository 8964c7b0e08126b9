#include "video/DeviceBitmap.h"

#include <cstdint>

QImage CreateDeviceBitmap(const BITMAPINFOHEADER& header, const void* bits)
{
  if (!bits || header.biSize < sizeof(BITMAPINFOHEADER) || header.biCompression != BI_RGB ||
      (header.biBitCount != 24 && header.biBitCount != 32))
    return {};
  const int32_t width = header.biWidth;
  const int32_t height = header.biHeight;
  if (width <= 0 || height == 0 || height == INT32_MIN)
    return {};
  const bool topDown = height < 0;
  const int rows = topDown ? -height : height;
  const int bytesPerPixel = header.biBitCount / 8;
  // Rows of a device-independent bitmap are padded to whole 32-bit words.
  const size_t stride = ((static_cast<size_t>(width) * header.biBitCount + 31) / 32) * 4;

  QImage image(width, rows, QImage::Format_RGB32);
  if (image.isNull())
    return {};
  const auto* src = static_cast<const uint8_t*>(bits);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* line = src + stride * static_cast<size_t>(topDown ? y : rows - 1 - y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const uint8_t* px = line + static_cast<size_t>(x) * bytesPerPixel;
      out[x] = qRgb(px[2], px[1], px[0]);
    }
  }
  return image;
}
