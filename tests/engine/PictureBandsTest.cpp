// Pictures converted in bands of rows on several threads are the pictures one pass over the whole
// picture gives, bit for bit: swscale's conversions (the engine's exact one, bottom-up rows
// included, and a scale to another width) against one plain sws_scale call, and the colour
// table's against itself on one thread and in plain code, at sizes that leave odd rows, odd
// columns and bands of every length, in each chroma layout and siting.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/FfmpegPtr.h"
#include "engine/picture/BandedScale.h"
#include "engine/picture/ColourTable.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// A w x h picture of noise over the whole range of its samples, the extremes included.
FramePtr Noise(AVPixelFormat format, int w, int h, unsigned seed)
{
  FramePtr f(av_frame_alloc());
  f->format = format;
  f->width = w;
  f->height = h;
  if (av_frame_get_buffer(f.get(), 0) < 0)
    return nullptr;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  std::mt19937 rng(seed);
  for (int c = 0; c < d->nb_components; ++c) {
    const AVComponentDescriptor& comp = d->comp[c];
    const bool chroma = (c == 1 || c == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
    const int cw = chroma ? AV_CEIL_RSHIFT(w, d->log2_chroma_w) : w;
    const int ch = chroma ? AV_CEIL_RSHIFT(h, d->log2_chroma_h) : h;
    const int top = (1 << comp.depth) - 1;
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) {
        const int pick = static_cast<int>(rng() % 16);
        const int v = pick == 0 ? 0 : pick == 1 ? top : static_cast<int>(rng() % (top + 1));
        uint8_t* at = f->data[comp.plane] + static_cast<ptrdiff_t>(y) * f->linesize[comp.plane] + x * comp.step + comp.offset;
        if (comp.depth > 8)
          *reinterpret_cast<uint16_t*>(at) = static_cast<uint16_t>(v << comp.shift);
        else
          *at = static_cast<uint8_t>(v);
      }
  }
  return f;
}

struct Size
{
  int w, h;
};
const Size kSizes[] = {{37, 11}, {131, 67}, {97, 203}, {1, 5}};

struct ScaleCase
{
  const char* name;
  AVPixelFormat src;
  AVPixelFormat dst;
  int flags;
  bool wider;     // scaled to half as wide again
  bool bottomUp;  // rows written last row first
};

class BandedScaleTest : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P(BandedScaleTest, BandsGiveThePixelsOfOneCall)
{
  const ScaleCase& c = GetParam();
  const int bpp = c.dst == AV_PIX_FMT_RGBA64 ? 8 : 4;
  for (const Size s : kSizes) {
    const int dw = c.wider ? s.w * 3 / 2 : s.w;
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    FramePtr picture = Noise(c.src, s.w, s.h, static_cast<unsigned>(s.w * 7 + s.h));
    ASSERT_TRUE(picture);
    const int stride = dw * bpp;
    const auto rows = [&](std::vector<uint8_t>& memory) {
      return c.bottomUp ? memory.data() + static_cast<ptrdiff_t>(stride) * (s.h - 1) : memory.data();
    };
    const int step = c.bottomUp ? -stride : stride;
    const bool yuv = !(av_pix_fmt_desc_get(c.src)->flags & AV_PIX_FMT_FLAG_RGB);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);

    // The way the engine converted before: one context, one call.
    std::vector<uint8_t> whole(static_cast<size_t>(stride) * s.h, 0x5a);
    SwsPtr one(sws_getContext(s.w, s.h, c.src, dw, s.h, c.dst, c.flags, nullptr, nullptr, nullptr));
    ASSERT_TRUE(one);
    if (yuv)
      sws_setColorspaceDetails(one.get(), bt709, 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    uint8_t* dst[4] = {rows(whole), nullptr, nullptr, nullptr};
    int dstStride[4] = {step, 0, 0, 0};
    ASSERT_EQ(sws_scale(one.get(), picture->data, picture->linesize, 0, s.h, dst, dstStride), s.h);

    for (const int bands : {1, 2, 3, 7}) {
      SCOPED_TRACE(std::to_string(bands) + " bands");
      BandedScale banded;
      ASSERT_TRUE(banded.Prepare(s.w, s.h, c.src, dw, s.h, c.dst, c.flags, bands));
      if (yuv)
        ASSERT_TRUE(banded.SetColours(bt709, false, sws_getCoefficients(SWS_CS_DEFAULT), true));
      std::vector<uint8_t> split(whole.size(), 0xa5);
      // Twice: a context kept from one picture to the next gives the same again.
      for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(banded.Scale(picture.get(), rows(split), step));
        EXPECT_TRUE(split == whole) << "pass " << pass;
      }
    }
  }
}

constexpr int kExact = SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
constexpr int kScaled = SWS_LANCZOS | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;

INSTANTIATE_TEST_SUITE_P(
  Conversions, BandedScaleTest,
  ::testing::Values(ScaleCase{"Yuv420p10BottomUp", AV_PIX_FMT_YUV420P10, AV_PIX_FMT_BGRA, kExact, false, true},
                    ScaleCase{"Yuv422p10", AV_PIX_FMT_YUV422P10, AV_PIX_FMT_BGRA, kExact, false, false},
                    ScaleCase{"Yuv444p12", AV_PIX_FMT_YUV444P12, AV_PIX_FMT_BGRA, kExact, false, false},
                    ScaleCase{"P010", AV_PIX_FMT_P010, AV_PIX_FMT_BGRA, kExact, false, false},
                    ScaleCase{"Yuva444p10", AV_PIX_FMT_YUVA444P10, AV_PIX_FMT_RGB32, kExact, false, false},
                    ScaleCase{"Yuv420p10ToDeepColour", AV_PIX_FMT_YUV420P10, AV_PIX_FMT_RGBA64, kExact, false, false},
                    ScaleCase{"Yuv420p10Anamorphic", AV_PIX_FMT_YUV420P10, AV_PIX_FMT_RGB32, kScaled, true, false},
                    ScaleCase{"Rgb48", AV_PIX_FMT_RGB48, AV_PIX_FMT_BGRA, kExact, false, false}),
  [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

// A table of the light of BT.2020 PQ pictures, coded with a gamma of 2.2.
struct TableCase
{
  const char* name;
  AVPixelFormat format;
  AVChromaLocation siting;
};

class ColourTableBandsTest : public ::testing::TestWithParam<TableCase>
{
};

TEST_P(ColourTableBandsTest, BandsAndVectorsGiveThePixelsOfOnePlainPass)
{
  const TableCase& c = GetParam();
  FramePtr like = Noise(c.format, 16, 16, 1);
  ASSERT_TRUE(like);
  like->colorspace = AVCOL_SPC_BT2020_NCL;
  like->color_primaries = AVCOL_PRI_BT2020;
  like->color_trc = AVCOL_TRC_SMPTE2084;
  like->color_range = AVCOL_RANGE_MPEG;
  ColourTable table;
  ASSERT_TRUE(table.Build(like.get(),
                          "zscale=min=9:pin=9:tin=16:rin=0:t=8:npl=400,format=gbrpf32le,zscale=p=709,format=gbrpf32le",
                          AVCOL_TRC_GAMMA22));
  for (const Size s : kSizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    FramePtr picture = Noise(c.format, s.w, s.h, static_cast<unsigned>(s.w + s.h * 13));
    ASSERT_TRUE(picture);
    picture->chroma_location = c.siting;
    const auto apply = [&](int threads, bool wide) {
      ColourTable::AllowWideVectors(wide);
      std::vector<uint32_t> out(static_cast<size_t>(s.w) * s.h, 0x12345678u);
      table.Apply(picture.get(), out.data(), s.w, threads);
      ColourTable::AllowWideVectors(true);
      return out;
    };
    const std::vector<uint32_t> plain = apply(1, false);
    for (const int threads : {1, 3, 8})
      for (const bool wide : {false, true})
        EXPECT_TRUE(apply(threads, wide) == plain) << threads << " threads, wide vectors " << wide;
  }
}

INSTANTIATE_TEST_SUITE_P(
  Layouts, ColourTableBandsTest,
  ::testing::Values(TableCase{"Yuv420p10Left", AV_PIX_FMT_YUV420P10, AVCHROMA_LOC_UNSPECIFIED},
                    TableCase{"Yuv420p10Centre", AV_PIX_FMT_YUV420P10, AVCHROMA_LOC_CENTER},
                    TableCase{"Yuv420p10TopLeft", AV_PIX_FMT_YUV420P10, AVCHROMA_LOC_TOPLEFT},
                    TableCase{"Yuv422p10", AV_PIX_FMT_YUV422P10, AVCHROMA_LOC_UNSPECIFIED},
                    TableCase{"Yuv444p10", AV_PIX_FMT_YUV444P10, AVCHROMA_LOC_UNSPECIFIED},
                    TableCase{"Yuv420p8", AV_PIX_FMT_YUV420P, AVCHROMA_LOC_LEFT},
                    TableCase{"Yuv411p8", AV_PIX_FMT_YUV411P, AVCHROMA_LOC_UNSPECIFIED}),
  [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

} // namespace
