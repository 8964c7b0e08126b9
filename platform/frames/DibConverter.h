#pragma once
// Turns a decoded picture into the service's default decoded format: a packed device-independent
// bitmap, 40-byte BITMAPINFOHEADER then pixels, 32 bits per pixel (B, G, R, 255), BI_RGB,
// bottom-up rows. YUV pictures are converted with the matrix the stream names (BT.601 when it
// names none, or one unknown here) and their range (full range for JPEG-style pictures). The
// bitmap is held in 32-bit words, so that its pixel rows (at word 10, right behind the header)
// are whole pixels.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/frames/FfmpegPtr.h"

class QImage;

class DibConverter
{
public:
  // Fills dib with the picture, reusing its memory when it is large enough; false when the
  // picture cannot be converted (what dib holds is then of no use). codec is the stream's codec,
  // whose pictures may be full range without saying so.
  bool Convert(const AVFrame* picture, AVCodecID codec, std::vector<uint32_t>& dib);
  // The same pixels written once, straight into image as QImage::Format_RGB32 rows, top row
  // first, in image's own memory when it is of that size and format and shares it with no other
  // image; false, image then empty, when the picture cannot be converted.
  bool Convert(const AVFrame* picture, AVCodecID codec, QImage& image);

private:
  // Writes the picture's rows at row (rowStep words from one row to the next); false when the
  // picture cannot be converted. opaque: the fourth byte of each pixel is forced to 255.
  bool ConvertRows(const AVFrame* picture, AVCodecID codec, uint32_t* row, ptrdiff_t rowStep, bool opaque);

  SwsPtr sws_;
};
