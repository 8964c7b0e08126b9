#pragma once
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

// The bytes of a baseline JFIF file holding Bitmap at quality 100 (every quantisation entry 1),
// YCbCr sampled 2x2/1x1/1x1, standard Huffman tables, accurate integer DCT, no marker but JFIF
// 1.01 (aspect ratio 1:1). The whole file is compressed in memory. An empty bitmap gives no bytes.
// Returns false with the encoder's reason in Failure when libjpeg stops on an error.
bool EncodeJpeg(const QImage& Bitmap, std::vector<uint8_t>& Jpeg, std::string& Failure);
