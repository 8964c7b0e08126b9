#pragma once
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "export/EncodeSettings.h"

// Quality of a lossy WebP file unless the user chooses another: the least whose PSNR, over the
// 1080p frames bench_formats measures, is at least that of our JPEG at quality 90, with files a
// fifth smaller (44.5 dB against 43.9).
constexpr int kDefaultWebpQuality = 92;

// The largest side WebP holds.
constexpr int kWebpLargestSide = 16383;

// The bytes of a WebP file of Bitmap, made by libwebp: lossy (VP8, Settings.Quality on libwebp's
// scale, its alpha coded losslessly) or, with Settings.Lossless, lossless (VP8L, every pixel
// exactly, the colour under transparent pixels too), with Settings.Exif in an EXIF chunk
// (libwebpmux). A picture with an alpha channel keeps it. An empty bitmap gives no bytes. False
// with the French reason in Failure when it cannot be encoded: a side longer than 16383 pixels,
// memory, the encoder's error.
bool EncodeWebp(const QImage& Bitmap, std::vector<uint8_t>& Webp, std::string& Failure,
                const TEncodeSettings& Settings);
