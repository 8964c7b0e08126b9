#include "engine/picture/YuvToBgra.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

constexpr int32_t kHalf = 1 << 15;

struct Planes
{
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
};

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

// Pixel pairs sharing one chroma sample, by hand: about twice as fast as the compiler's
// version of the loop above, which spends its time spreading each chroma sample to two pixels and
// clamping. The chroma terms of a chroma row are worked out once (for 4:2:0, once for two rows of
// pixels); then each channel of a pixel is still (Y cy + (2^15 - oy cy) + chroma term) >> 16 in
// 32 bits, the very sum of the loop above. The two pixels of a pair are added to the same chroma
// term, and the high halves of their sums, taken together, are the channel of sixteen pixels in
// order. Saturating packs do the clamping to 0..255.

// The three chroma terms of samples [0, n), as the loop above works them out.
[[gnu::target("avx2")]] void ChromaTermsAvx2(const uint8_t* u, const uint8_t* v, int n, const YuvMatrix& m,
                                             int32_t* rv, int32_t* guv, int32_t* bu)
{
  const __m256i crv = _mm256_set1_epi32(m.crv);
  const __m256i cbu = _mm256_set1_epi32(m.cbu);
  const __m256i cgu = _mm256_set1_epi32(m.cgu);
  const __m256i cgv = _mm256_set1_epi32(m.cgv);
  const __m256i center = _mm256_set1_epi32(128);
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256i cu =
        _mm256_sub_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + j))), center);
    const __m256i cv =
        _mm256_sub_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + j))), center);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rv + j), _mm256_mullo_epi32(crv, cv));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bu + j), _mm256_mullo_epi32(cbu, cu));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(guv + j),
                        _mm256_sub_epi32(_mm256_setzero_si256(), _mm256_add_epi32(_mm256_mullo_epi32(cgu, cu),
                                                                                  _mm256_mullo_epi32(cgv, cv))));
  }
  for (; j < n; ++j) {
    const int32_t cu = u[j] - 128;
    const int32_t cv = v[j] - 128;
    rv[j] = m.crv * cv;
    guv[j] = -m.cgu * cu - m.cgv * cv;
    bu[j] = m.cbu * cu;
  }
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i PairChannel(__m256i even, __m256i odd, __m256i term)
{
  return _mm256_blend_epi16(_mm256_srli_epi32(_mm256_add_epi32(even, term), 16), _mm256_add_epi32(odd, term), 0xaa);
}

// Whether the luma factor is 2^16 plus a part that a signed 16-bit multiply takes, as it is for
// both ranges (65536 and 255/219 of it).
bool LumaFitsPairs(const YuvMatrix& m)
{
  return m.cy >= 65536 && m.cy - 65536 <= 32767;
}

// One row of width pixels from its luma and its chroma row's terms.
[[gnu::target("avx2")]] void PairRowAvx2(const uint8_t* y, int width, const int32_t* rv, const int32_t* guv,
                                         const int32_t* bu, const YuvMatrix& m, uint32_t* out)
{
  const int pairs = width / 2;
  const int fast = pairs & ~7;
  // Y cy = (Y << 16) + Y (cy - 2^16): the second product of each pixel of a pair in one multiply-add.
  const int32_t rest = m.cy - 65536;
  const __m256i evenFactor = _mm256_set1_epi32(rest);
  const __m256i oddFactor = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(rest) << 16));
  const __m256i offset = _mm256_set1_epi32(kHalf - m.oy * m.cy);
  const __m256i highHalves = _mm256_set1_epi32(static_cast<int32_t>(0xffff0000u));
  const __m256i opaque = _mm256_set1_epi16(255);
  for (int j = 0; j < fast; j += 8) {
    // Lane k holds pixels 2k and 2k + 1 as 16-bit halves, and chroma sample k.
    const __m256i luma = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 2 * j)));
    const __m256i even = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(luma, evenFactor), _mm256_slli_epi32(luma, 16)), offset);
    const __m256i odd = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(luma, oddFactor), _mm256_and_si256(luma, highHalves)), offset);
    const __m256i b = PairChannel(even, odd, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bu + j)));
    const __m256i g = PairChannel(even, odd, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(guv + j)));
    const __m256i r = PairChannel(even, odd, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rv + j)));
    // Per 128-bit half: bytes B0..B7 R0..R7 and G0..G7 255 x 8, then B G R 255 per pixel.
    const __m256i br = _mm256_packus_epi16(b, r);
    const __m256i ga = _mm256_packus_epi16(g, opaque);
    const __m256i bg = _mm256_unpacklo_epi8(br, ga);
    const __m256i ra = _mm256_unpackhi_epi8(br, ga);
    const __m256i first = _mm256_unpacklo_epi16(bg, ra);  // pixels 0-3 | 8-11
    const __m256i second = _mm256_unpackhi_epi16(bg, ra); // pixels 4-7 | 12-15
    auto* to = reinterpret_cast<__m256i*>(out + 2 * j);
    _mm256_storeu_si256(to, _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(first, second, 0x31));
  }
  // The rest of the row, an odd last pixel included, with the same terms.
  for (int x = 2 * fast; x < width; ++x) {
    const int c = x / 2;
    out[x] = Pack((y[x] - m.oy) * m.cy + kHalf, rv[c], guv[c], bu[c]);
  }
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
#if defined(__x86_64__) || defined(__i386__)
  if (d->log2_chroma_w == 1 && HasAvx2() && LumaFitsPairs(matrix)) {
    const int chromaWidth = (width + 1) / 2;
    thread_local std::vector<int32_t> terms;
    terms.resize(static_cast<size_t>(chromaWidth) * 3);
    int32_t* rv = terms.data();
    int32_t* guv = rv + chromaWidth;
    int32_t* bu = guv + chromaWidth;
    int termsRow = -1;
    for (int y = 0; y < picture->height; ++y) {
      const int cy = y >> shiftY;
      if (cy != termsRow) {
        ChromaTermsAvx2(picture->data[1] + static_cast<ptrdiff_t>(cy) * picture->linesize[1],
                        picture->data[2] + static_cast<ptrdiff_t>(cy) * picture->linesize[2], chromaWidth, matrix,
                        rv, guv, bu);
        termsRow = cy;
      }
      PairRowAvx2(picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0], width, rv, guv, bu, matrix,
                  dst + static_cast<ptrdiff_t>(y) * dstStride);
    }
    return true;
  }
#endif
  for (int y = 0; y < picture->height; ++y) {
    const int cy = y >> shiftY;
    const Planes p{picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0],
                   picture->data[1] + static_cast<ptrdiff_t>(cy) * picture->linesize[1],
                   picture->data[2] + static_cast<ptrdiff_t>(cy) * picture->linesize[2]};
    row(p, width, matrix, dst + static_cast<ptrdiff_t>(y) * dstStride);
  }
  return true;
}
