/*
 * Converts 8-bit planar YUV pictures to 32-bit BGRA in 16.16 fixed-point arithmetic. MakeYuvMatrix
 * turns colour coefficients and range into integer factors; ConvertYuvToBgra then checks the
 * picture, picks a row loop by horizontal chroma shift and processor, and runs it on each row.
 * Nothing is written when a check fails.
 */
#include "platform/avifile/YuvToBgra.h"

#include <algorithm>
#include <bit>
#include <cmath>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// One half in 16.16, added to luma so that the shift in Pack rounds instead of cutting. Studio
// white, y 235, gives 219 * 76309 = 16711671, which alone shifts down to 254 and with the half to
// 255.
constexpr int32_t kHalf = 1 << 15;

struct Planes
{
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
};

// luma already includes kHalf. Strong colours give sums below 0 or above 255, so each channel is
// clamped before the bytes are joined; otherwise it would spill into its neighbours.
[[gnu::always_inline]] inline uint32_t Pack(int32_t luma, int32_t rv, int32_t guv, int32_t bu)
{
  const auto r = static_cast<uint32_t>(std::clamp((luma + rv) >> 16, 0, 255));
  const auto g = static_cast<uint32_t>(std::clamp((luma + guv) >> 16, 0, 255));
  const auto b = static_cast<uint32_t>(std::clamp((luma + bu) >> 16, 0, 255));
  const uint32_t pixel = b | (g << 8) | (r << 16) | 0xff000000u;
  // The bitmap's bytes are B, G, R, 255 in memory whatever the machine's byte order.
  if constexpr (std::endian::native == std::endian::big)
    return __builtin_bswap32(pixel);
  return pixel;
}

// One row into out (width pixels as 0xAARRGGBB). Chroma is shared by 2^ShiftX pixels.
template <int ShiftX>
[[gnu::always_inline]] inline void Row(Planes p, int width, const YuvMatrix& m, uint32_t* __restrict out)
{
  const uint8_t* __restrict y = p.y;
  const uint8_t* __restrict u = p.u;
  const uint8_t* __restrict v = p.v;
  const int32_t cy = m.cy, oy = m.oy, crv = m.crv, cbu = m.cbu, cgu = m.cgu, cgv = m.cgv;
  if constexpr (ShiftX == 1) {
    // Pixel pairs share one chroma sample: written this way the loop vectorises.
    const int pairs = width / 2;
    for (int j = 0; j < pairs; ++j) {
      const int32_t cu = u[j] - 128;
      const int32_t cv = v[j] - 128;
      const int32_t rv = crv * cv, guv = -cgu * cu - cgv * cv, bu = cbu * cu;
      out[2 * j] = Pack((y[2 * j] - oy) * cy + kHalf, rv, guv, bu);
      out[2 * j + 1] = Pack((y[2 * j + 1] - oy) * cy + kHalf, rv, guv, bu);
    }
    // The last pixel of an odd width has a chroma sample to itself: width 5 makes 2 pairs, and
    // pixel 4 reads u[2] and v[2].
    if (width & 1) {
      const int32_t cu = u[pairs] - 128;
      const int32_t cv = v[pairs] - 128;
      out[width - 1] = Pack((y[width - 1] - oy) * cy + kHalf, crv * cv, -cgu * cu - cgv * cv, cbu * cu);
    }
  } else {
    for (int x = 0; x < width; ++x) {
      const int32_t cu = u[x >> ShiftX] - 128;
      const int32_t cv = v[x >> ShiftX] - 128;
      out[x] = Pack((y[x] - oy) * cy + kHalf, crv * cv, -cgu * cu - cgv * cv, cbu * cu);
    }
  }
}

using RowFunction = void (*)(Planes, int, const YuvMatrix&, uint32_t*);

// Row is forced inline, so each wrapper gets its own copy of the loop, compiled for the wrapper's
// instruction set.
template <int ShiftX>
void RowPlain(Planes p, int width, const YuvMatrix& m, uint32_t* out)
{
  Row<ShiftX>(p, width, m, out);
}

#if defined(__x86_64__) || defined(__i386__)
// The same loop compiled for AVX2, which has the 32-bit multiplies and clamps the loop needs; the
// plain build must run on any x86-64, so the choice is made when the program runs.
template <int ShiftX>
[[gnu::target("avx2")]] void RowAvx2(Planes p, int width, const YuvMatrix& m, uint32_t* out)
{
  Row<ShiftX>(p, width, m, out);
}

bool HasAvx2()
{
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

template <int ShiftX>
RowFunction PickRow()
{
#if defined(__x86_64__) || defined(__i386__)
  if (HasAvx2())
    return &RowAvx2<ShiftX>;
#endif
  return &RowPlain<ShiftX>;
}

int32_t Fixed(double v)
{
  return static_cast<int32_t>(std::lround(v * 65536.0));
}

} // namespace

// c holds 16.16 factors for red from V, blue from U, green from U and green from V, in that order;
// Row subtracts the green ones. A factor of 65536 stays as it is in studio range and becomes 57569
// in full range.
YuvMatrix MakeYuvMatrix(const int* c, bool fullRange)
{
  // swscale's coefficients are for chroma of studio range (16..240); full-range chroma spans
  // 0..255 and takes 224/255 of them, full-range luma needs no stretching.
  const double chroma = fullRange ? 224.0 / 255.0 : 1.0;
  YuvMatrix m;
  m.cy = fullRange ? 65536 : Fixed(255.0 / 219.0);
  m.oy = fullRange ? 0 : 16;
  m.crv = Fixed(c[0] / 65536.0 * chroma);
  m.cbu = Fixed(c[1] / 65536.0 * chroma);
  m.cgu = Fixed(c[2] / 65536.0 * chroma);
  m.cgv = Fixed(c[3] / 65536.0 * chroma);
  return m;
}

// Row reads one byte per sample from a separate plane for each component, which turns away
// interleaved chroma such as NV12, deeper samples and alpha. Chroma shifts stop at 2 because
// ConvertYuvToBgra has row loops for 0, 1 and 2.
bool IsPlainYuv8(AVPixelFormat format)
{
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  if (!d || d->nb_components != 3 || !(d->flags & AV_PIX_FMT_FLAG_PLANAR) ||
      (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_HWACCEL |
                   AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_FLOAT)) ||
      d->log2_chroma_w > 2 || d->log2_chroma_h > 2)
    return false;
  for (int i = 0; i < 3; ++i) {
    const AVComponentDescriptor& c = d->comp[i];
    if (c.plane != i || c.step != 1 || c.offset != 0 || c.shift != 0 || c.depth != 8)
      return false;
  }
  return true;
}

// dstStride counts 32-bit pixels, not bytes, and may be negative: for a bottom-up bitmap dst is
// the last row in memory and dstStride is -width.
bool ConvertYuvToBgra(const AVFrame* picture, AVPixelFormat format, const YuvMatrix& matrix, uint32_t* dst,
                      ptrdiff_t dstStride)
{
  if (!picture || !dst || !IsPlainYuv8(format) || picture->width <= 0 || picture->height <= 0)
    return false;
  for (int i = 0; i < 3; ++i)
    if (!picture->data[i])
      return false;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  RowFunction row = nullptr;
  switch (d->log2_chroma_w) {
  case 0: row = PickRow<0>(); break;
  case 1: row = PickRow<1>(); break;
  default: row = PickRow<2>(); break;
  }
  const int shiftY = d->log2_chroma_h;
  const int width = picture->width;
  for (int y = 0; y < picture->height; ++y) {
    // With shiftY 1, rows 0 and 1 both read chroma row 0, and rows 2 and 3 read row 1.
    const int cy = y >> shiftY;
    const Planes p{picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0],
                   picture->data[1] + static_cast<ptrdiff_t>(cy) * picture->linesize[1],
                   picture->data[2] + static_cast<ptrdiff_t>(cy) * picture->linesize[2]};
    row(p, width, matrix, dst + static_cast<ptrdiff_t>(y) * dstStride);
  }
  return true;
}
