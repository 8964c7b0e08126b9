#pragma once
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "export/EncodeSettings.h"

// Quality of an AVIF file unless the user chooses another, chosen as kDefaultWebpQuality: files a
// third smaller than JPEG at quality 90 (44.1 dB against 43.9).
constexpr int kDefaultAvifQuality = 86;

// The bytes of an AVIF file of Bitmap, made by libavif with its AV1 encoder: 8-bit Y'CbCr 4:2:0
// (BT.601 matrix, full range) tagged as sRGB, Settings.Quality mapped onto AV1's quantiser as
// libavif's own scale maps it (100 is quantiser 0, 1 is 62), a picture's alpha channel kept and
// coded losslessly, Settings.Exif in an Exif item. Never lossless: Settings.Lossless is not read.
// An empty bitmap gives no bytes. False with the French reason in Failure when it cannot be
// encoded.
bool EncodeAvif(const QImage& Bitmap, std::vector<uint8_t>& Avif, std::string& Failure,
                const TEncodeSettings& Settings);
