#include "video/DeviceBitmap.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

void CopyRow32(const uint8_t* line, QRgb* out, int width)
{
  if constexpr (std::endian::native == std::endian::little) {
    // B, G, R, x in memory is 0xxxRRGGBB read as a word: the screen format with the unused byte
    // made opaque. Written this way the loop vectorises; a 1080p picture is 8 MB.
    for (int x = 0; x < width; ++x) {
      uint32_t v;
      std::memcpy(&v, line + static_cast<size_t>(x) * 4, sizeof v);
      out[x] = v | 0xff000000u;
    }
  } else {
    for (int x = 0; x < width; ++x) {
      const uint8_t* px = line + static_cast<size_t>(x) * 4;
      out[x] = qRgb(px[2], px[1], px[0]);
    }
  }
}

void CopyRow24(const uint8_t* line, QRgb* out, int width)
{
  for (int x = 0; x < width; ++x) {
    const uint8_t* px = line + static_cast<size_t>(x) * 3;
    out[x] = qRgb(px[2], px[1], px[0]);
  }
}

} // namespace

QImage CreateDeviceBitmap(const BITMAPINFOHEADER& header, const void* bits)
{
  return CreateDeviceBitmap(header, bits, QImage());
}

QImage CreateDeviceBitmap(const BITMAPINFOHEADER& header, const void* bits, QImage&& reuse)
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
  // Rows of a device-independent bitmap are padded to whole 32-bit words.
  const size_t stride = ((static_cast<size_t>(width) * header.biBitCount + 31) / 32) * 4;

  QImage image;
  if (reuse.isDetached() && reuse.format() == QImage::Format_RGB32 && reuse.width() == width &&
      reuse.height() == rows)
    image = std::move(reuse);
  else
    image = QImage(width, rows, QImage::Format_RGB32);
  if (image.isNull())
    return {};
  uchar* base = image.bits();
  const qsizetype bytesPerLine = image.bytesPerLine();
  const auto* src = static_cast<const uint8_t*>(bits);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* line = src + stride * static_cast<size_t>(topDown ? y : rows - 1 - y);
    auto* out = reinterpret_cast<QRgb*>(base + static_cast<qsizetype>(y) * bytesPerLine);
    if (header.biBitCount == 32)
      CopyRow32(line, out, width);
    else
      CopyRow24(line, out, width);
  }
  return image;
}
