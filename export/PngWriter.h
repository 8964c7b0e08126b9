#pragma once
#include <QImage>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The bytes of a PNG file holding Bitmap's pixels exactly, no interlace, every row with the Up
// filter, compressed with libdeflate at its fastest level; the whole file is made in memory.
// Opaque 8-bit pictures (QImage::Format_RGB32 and the like) are 8-bit RGB (colour type 2);
// 8-bit pictures with an alpha channel (Format_ARGB32) are 8-bit RGBA (colour type 6,
// non-premultiplied); pictures of more than 8 bits a channel (Format_RGBA64, Format_RGBX64) are
// 16-bit RGB, or 16-bit RGBA when some pixel is not opaque. The colours are said as
// PutColourChunks says them. An empty bitmap gives no bytes.
// Returns false with the reason in Failure when the picture cannot be encoded.
bool EncodePng(const QImage& Bitmap, std::vector<uint8_t>& Png, std::string& Failure);

// The same file with one iTXt chunk (uncompressed UTF-8 text) for each key and value of Texts,
// in their order, between the header and the pixels. Keys are 1 to 79 Latin-1 letters.
bool EncodePng(const QImage& Bitmap, std::vector<uint8_t>& Png, std::string& Failure,
               const std::vector<std::pair<std::string, std::string>>& Texts);

// Appends to Png (a file up to its header) what Bitmap's colours are: a cICP chunk (primaries,
// transfer, matrix 0, full range) for a picture marked with colours that an sRGB screen does not
// show as they are (SetPictureColour: BT.2020, PQ, HLG, ...), an sRGB chunk for the others, and
// nothing for a picture of more than 8 bits a channel that carries no mark.
void PutColourChunks(std::vector<uint8_t>& Png, const QImage& Bitmap);
