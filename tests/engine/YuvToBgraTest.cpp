// The conversion of planar YUV is exact: every channel is the fixed-point sum the matrix's
// coefficients give, rounded and clamped, bit for bit, whatever code path the machine takes (the
// vector paths work sixteen pixels at a time and finish a row in plain code). Every chroma pair
// meets extreme and ordinary luma, in each layout and matrix, at widths that leave every kind of
// row end.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/FfmpegPtr.h"
#include "engine/picture/YuvToBgra.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// The sum the header promises, in plain integers.
uint32_t Wanted(const YuvMatrix& m, int y, int u, int v)
{
  const int64_t luma = int64_t{y - m.oy} * m.cy + (1 << 15);
  const int64_t cu = u - 128, cv = v - 128;
  const auto channel = [&](int64_t term) {
    return static_cast<uint32_t>(std::clamp<int64_t>((luma + term) >> 16, 0, 255));
  };
  return channel(int64_t{m.cbu} * cu) | channel(-int64_t{m.cgu} * cu - int64_t{m.cgv} * cv) << 8 |
         channel(int64_t{m.crv} * cv) << 16 | 0xff000000u;
}

struct Layout
{
  AVPixelFormat format;
  const char* name;
};

TEST(YuvToBgraTest, EveryPixelIsTheMatrixSumBitForBit)
{
  const Layout layouts[] = {{AV_PIX_FMT_YUV420P, "420"}, {AV_PIX_FMT_YUV422P, "422"},
                            {AV_PIX_FMT_YUV444P, "444"}, {AV_PIX_FMT_YUV411P, "411"}};
  const int spaces[] = {SWS_CS_ITU601, SWS_CS_ITU709, SWS_CS_BT2020};
  // Luma that meets every chroma pair: the ends of both ranges and their neighbours.
  const int extremes[] = {0, 1, 15, 16, 17, 128, 234, 235, 236, 254, 255};
  for (const Layout& layout : layouts)
    for (const int width : {1, 2, 15, 16, 17, 31, 33, 514, 515})
      for (const int space : spaces)
        for (const bool full : {false, true}) {
          const std::string where = std::string(layout.name) + " width " + std::to_string(width) + " space " +
                                    std::to_string(space) + (full ? " full" : " studio");
          SCOPED_TRACE(where);
          const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(layout.format);
          const int chromaWidth = AV_CEIL_RSHIFT(width, d->log2_chroma_w);
          // Enough rows for every (U, V) pair to appear at the widest width, and a few at others.
          const int height = width >= 512 ? 2 * 256 * 256 / chromaWidth + 2 : 24;
          FramePtr f(av_frame_alloc());
          f->format = layout.format;
          f->width = width;
          f->height = height;
          ASSERT_EQ(av_frame_get_buffer(f.get(), 0), 0);
          std::mt19937 rng(static_cast<unsigned>(width * 131 + space * 7 + full));
          int pair = 0;
          for (int r = 0; r < AV_CEIL_RSHIFT(height, d->log2_chroma_h); ++r)
            for (int x = 0; x < chromaWidth; ++x, ++pair) {
              f->data[1][r * f->linesize[1] + x] = static_cast<uint8_t>(pair & 255);
              f->data[2][r * f->linesize[2] + x] = static_cast<uint8_t>((pair >> 8) & 255);
            }
          int k = 0;
          for (int r = 0; r < height; ++r)
            for (int x = 0; x < width; ++x, ++k)
              f->data[0][r * f->linesize[0] + x] =
                  static_cast<uint8_t>(k % 3 == 0 ? extremes[(k / 3) % std::size(extremes)] : rng() & 255);

          const YuvMatrix m = MakeYuvMatrix(sws_getCoefficients(space), full);
          // A stride wider than the row: nothing may be written beyond the picture's pixels.
          const int stride = width + 5;
          std::vector<uint32_t> out(static_cast<size_t>(stride) * height, 0x12345678u);
          ASSERT_TRUE(ConvertYuvToBgra(f.get(), layout.format, m, out.data(), stride));
          int bad = 0;
          for (int r = 0; r < height && bad < 5; ++r) {
            const int cr = r >> d->log2_chroma_h;
            for (int x = 0; x < stride && bad < 5; ++x) {
              const uint32_t got = out[static_cast<size_t>(r) * stride + x];
              if (x >= width) {
                if (got != 0x12345678u) {
                  ADD_FAILURE() << "written beyond the row at " << x << "," << r;
                  ++bad;
                }
                continue;
              }
              const int cx = x >> d->log2_chroma_w;
              const int y = f->data[0][r * f->linesize[0] + x];
              const int u = f->data[1][cr * f->linesize[1] + cx];
              const int v = f->data[2][cr * f->linesize[2] + cx];
              const uint32_t want = Wanted(m, y, u, v);
              if (got != want) {
                ADD_FAILURE() << "pixel " << x << "," << r << " (Y " << y << " U " << u << " V " << v << ") is "
                              << std::hex << got << " not " << want;
                ++bad;
              }
            }
          }
          if (bad)
            return;
        }
}

} // namespace
