#pragma once
// Exact conversion of 8-bit planar YUV pictures into rows of B, G, R, 255. swscale's exact path
// for these (full chroma interpolation with accurate rounding) runs in plain C at about 13 ms per
// 1080p picture, and its fast path is up to 3 levels off; this one keeps the exact result (each
// channel the rounded value of the matrix applied to the samples, chroma taken from the sample
// that covers the pixel) at the cost of a plain vectorised loop.

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

// The coefficients of one conversion in 16-bit fixed point: R = cy (Y - oy) + crv V',
// G = cy (Y - oy) - cgu U' - cgv V', B = cy (Y - oy) + cbu U', with U' = U - 128, V' = V - 128.
struct YuvMatrix
{
  int32_t cy = 0;
  int32_t oy = 0;
  int32_t crv = 0;
  int32_t cbu = 0;
  int32_t cgu = 0;
  int32_t cgv = 0;
};

// The matrix for swscale's table of coefficients (crv, cbu, cgu, cgv as sws_getCoefficients gives
// them, for studio-range chroma) and the picture's range.
YuvMatrix MakeYuvMatrix(const int* coefficients, bool fullRange);

// True when pictures of format (the plain, not JPEG-named, format) are ones ConvertYuvToBgra takes:
// three 8-bit planes, chroma subsampled by at most 4 either way.
bool IsPlainYuv8(AVPixelFormat format);

// Writes the picture's rows into dst, pixels as bytes B, G, R, 255 in memory, row y at
// dst + y * dstStride pixels (a negative stride writes bottom-up). False, writing nothing, when
// the picture is not of a format IsPlainYuv8 takes.
bool ConvertYuvToBgra(const AVFrame* picture, AVPixelFormat format, const YuvMatrix& matrix, uint32_t* dst,
                      ptrdiff_t dstStride);
