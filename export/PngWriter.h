#pragma once
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

// The bytes of a PNG file holding Bitmap's pixels exactly: 8-bit RGB (colour type 2, no alpha,
// no interlace), every row with the Up filter, compressed with libdeflate at its fastest level.
// The whole file is made in memory. An empty bitmap gives no bytes.
// Returns false with the reason in Failure when the picture cannot be encoded.
bool EncodePng(const QImage& Bitmap, std::vector<uint8_t>& Png, std::string& Failure);
