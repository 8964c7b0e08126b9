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

#include "engine/FfmpegPtr.h"
#include "engine/picture/BandedScale.h"

class QImage;

// Whether a picture is of a size the conversions take (neither empty nor beyond the engine's
// largest picture).
bool ConvertiblePicture(const AVFrame* picture);

// A new w x h picture of the given format in memory of our own: when the machine has none left,
// std::bad_alloc reaches the frame call, which reports a frame not delivered and leaves the
// caller's picture as it was, where a toolkit image would only come out null.
QImage NewPicture(int w, int h, int format);

// The format a picture is converted from (the JPEG-named formats as their plain twins), with
// whether its samples are full range (said so, or a JPEG picture that does not say otherwise)
// and whether it is YUV.
AVPixelFormat ConversionInput(const AVFrame* picture, AVCodecID codec, bool& fullRange, bool& yuv);
// swscale's number for the coefficients of a matrix (BT.601 for any it has none of).
int SwsColorspace(AVColorSpace matrix);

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
  // untagged: the matrix of a picture that names none (BT.601 unless given).
  bool Convert(const AVFrame* picture, AVCodecID codec, QImage& image, AVColorSpace untagged = AVCOL_SPC_UNSPECIFIED);

private:
  // Writes the picture's rows at row (rowStep words from one row to the next); false when the
  // picture cannot be converted. opaque: the fourth byte of each pixel is forced to 255.
  bool ConvertRows(const AVFrame* picture, AVCodecID codec, uint32_t* row, ptrdiff_t rowStep, bool opaque,
                   AVColorSpace untagged);

  BandedScale scale_;
};
