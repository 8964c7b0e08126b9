#pragma once
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "export/EncodeSettings.h"

// Quality of a lossy JPEG XL file unless the user chooses another, chosen as kDefaultWebpQuality:
// files a quarter smaller than JPEG at quality 90 (44.2 dB against 43.9).
constexpr int kDefaultJxlQuality = 92;

// The bytes of a JPEG XL file of Bitmap, made by libjxl: lossy (VarDCT, Settings.Quality turned
// into a Butteraugli distance as libjxl's cjxl turns its -q) or, with Settings.Lossless, lossless
// (every pixel exactly), 8 bits a channel in sRGB, a picture's alpha channel kept, Settings.Exif in
// an Exif box. An empty bitmap gives no bytes. False with the French reason in Failure when it
// cannot be encoded.
bool EncodeJxl(const QImage& Bitmap, std::vector<uint8_t>& Jxl, std::string& Failure, const TEncodeSettings& Settings);

// The distance cjxl gives a quality from 1 to 100: 0.1 at 100, 1.0 at 90, 6.4 at 30, growing
// faster below, up to libjxl's largest, 25.
float JxlDistance(int Quality);
