#pragma once
#include <QImage>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The bytes of a PNG file holding Bitmap's pixels exactly: 8-bit RGB (colour type 2, no alpha,
// no interlace), every row with the Up filter, compressed with libdeflate at its fastest level.
// The whole file is made in memory. An empty bitmap gives no bytes.
// Returns false with the reason in Failure when the picture cannot be encoded.
bool EncodePng(const QImage& Bitmap, std::vector<uint8_t>& Png, std::string& Failure);

// The same file with one iTXt chunk (uncompressed UTF-8 text) for each key and value of Texts,
// in their order, between the header and the pixels. Keys are 1 to 79 Latin-1 letters.
bool EncodePng(const QImage& Bitmap, std::vector<uint8_t>& Png, std::string& Failure,
               const std::vector<std::pair<std::string, std::string>>& Texts);
