#pragma once
// What may differ between two WebP, AVIF or JPEG XL files of one picture, and the pixels their
// encoders are handed.

#include <QImage>
#include <cstdint>
#include <vector>

struct TEncodeSettings
{
  int Quality = 75;          // 1..100, the format's own scale (see each writer); clamped
  bool Lossless = false;     // WebP and JPEG XL: the pixels exactly, Quality unused
  std::vector<uint8_t> Exif; // an EXIF TIFF structure (ExifBlock.h) to carry; empty for none
  int Threads = 1;           // threads the encoder may use for this one picture
};

// Bitmap at 8 bits a channel with its alpha, as QImage::Format_ARGB32 (not premultiplied), or
// without, as QImage::Format_RGB32: a picture with an alpha channel keeps it, a deeper one is
// brought to 8 bits. A null picture when memory runs out for a conversion.
QImage EightBitPixels(const QImage& Bitmap);
