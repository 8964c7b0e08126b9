#pragma once
#include <QImage>
#include <cstdint>
#include <vector>

// The bytes of a Windows BMP file holding Bitmap at its own depth: 1 and 8 bits with a colour
// table, 16 bits (5-6-5 with colour masks, 5-5-5 without), 24 and 32 bits; formats without a BMP
// counterpart are written at 32 bits, 8 a channel, and those with alpha over black. Rows
// bottom-up, padded to 4 bytes, all numbers little-endian. An empty bitmap gives no bytes at
// all. Throws std::length_error when the picture is too large for the format's 32-bit sizes,
// std::bad_alloc when memory runs out.
std::vector<uint8_t> EncodeBmp(const QImage& Bitmap);
