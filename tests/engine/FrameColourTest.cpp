// A picture's colour description as a decoder leaves it, any byte a stream holds: values FFmpeg
// defines are kept, others read as unspecified, and a picture described with values unknown here
// converts exactly as one that describes nothing (UBSan stops on any load of such a value as an
// enumeration).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <ostream>
#include <vector>

#include "engine/picture/DibConverter.h"
#include "engine/picture/FrameColour.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Stores Value in an enumeration field as raw bytes, as a decoder copying a header byte does.
template <typename Enum>
void Poke(Enum& Field, int64_t Value)
{
  const auto raw = static_cast<std::underlying_type_t<Enum>>(Value);
  static_assert(sizeof raw == sizeof Field);
  std::memcpy(&Field, &raw, sizeof raw);
}

enum class TField { Matrix, Range, Primaries, Transfer };

struct TColourCase
{
  const char* Name;
  TField Field;
  int64_t Stored;
  int Read;
};

const TColourCase kColourCases[] = {
  {"matrix_bt709", TField::Matrix, AVCOL_SPC_BT709, AVCOL_SPC_BT709},
  {"matrix_rgb", TField::Matrix, AVCOL_SPC_RGB, AVCOL_SPC_RGB},
  {"matrix_45", TField::Matrix, 45, AVCOL_SPC_UNSPECIFIED},
  {"matrix_past_the_last", TField::Matrix, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED},
  {"matrix_all_ones", TField::Matrix, -1, AVCOL_SPC_UNSPECIFIED},
  {"range_full", TField::Range, AVCOL_RANGE_JPEG, AVCOL_RANGE_JPEG},
  {"range_past_the_last", TField::Range, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED},
  {"range_200", TField::Range, 200, AVCOL_RANGE_UNSPECIFIED},
  {"primaries_ebu3213", TField::Primaries, AVCOL_PRI_EBU3213, AVCOL_PRI_EBU3213},
  {"primaries_gap", TField::Primaries, 15, AVCOL_PRI_UNSPECIFIED},
  {"primaries_45", TField::Primaries, 45, AVCOL_PRI_UNSPECIFIED},
  {"transfer_hlg", TField::Transfer, AVCOL_TRC_ARIB_STD_B67, AVCOL_TRC_ARIB_STD_B67},
  {"transfer_45", TField::Transfer, 45, AVCOL_TRC_UNSPECIFIED},
  {"transfer_all_ones", TField::Transfer, 0xFFFFFFFF, AVCOL_TRC_UNSPECIFIED},
};

// The case's name in test listings, in place of its bytes.
void PrintTo(const TColourCase& c, std::ostream* os)
{
  *os << c.Name;
}

class FrameColourTest : public ::testing::TestWithParam<TColourCase>
{
};

TEST_P(FrameColourTest, ValuesFfmpegDefinesAreKeptOthersReadAsUnspecified)
{
  const TColourCase& c = GetParam();
  AVFrame* picture = av_frame_alloc();
  ASSERT_NE(picture, nullptr);
  switch (c.Field) {
  case TField::Matrix: Poke(picture->colorspace, c.Stored); break;
  case TField::Range: Poke(picture->color_range, c.Stored); break;
  case TField::Primaries: Poke(picture->color_primaries, c.Stored); break;
  case TField::Transfer: Poke(picture->color_trc, c.Stored); break;
  }
  const TFrameColour colour = FrameColourOf(picture);
  av_frame_free(&picture);
  const int read[] = {colour.Matrix, colour.Range, colour.Primaries, colour.Transfer};
  const int untouched[] = {AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, AVCOL_PRI_UNSPECIFIED,
                           AVCOL_TRC_UNSPECIFIED};
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(read[k], k == static_cast<int>(c.Field) ? c.Read : untouched[k]) << "field " << k;
}

INSTANTIATE_TEST_SUITE_P(Fields, FrameColourTest, ::testing::ValuesIn(kColourCases),
                         [](const ::testing::TestParamInfo<TColourCase>& info) { return std::string(info.param.Name); });

// A picture of noise, every sample within its format's depth.
AVFrame* NoisePicture(AVPixelFormat format, int width, int height)
{
  AVFrame* f = av_frame_alloc();
  f->format = format;
  f->width = width;
  f->height = height;
  if (av_frame_get_buffer(f, 0) < 0) {
    av_frame_free(&f);
    return nullptr;
  }
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  const int depth = d->comp[0].depth;
  std::mt19937 rng(width * 31 + height);
  for (int plane = 0; plane < 4 && f->data[plane]; ++plane) {
    const int rows = plane == 0 ? height : AV_CEIL_RSHIFT(height, d->log2_chroma_h);
    for (int r = 0; r < rows; ++r) {
      uint8_t* line = f->data[plane] + static_cast<ptrdiff_t>(r) * f->linesize[plane];
      if (depth > 8)
        for (int x = 0; x < f->linesize[plane] / 2; ++x) {
          const uint16_t sample = static_cast<uint16_t>(rng() & ((1u << depth) - 1));
          std::memcpy(line + 2 * x, &sample, 2);
        }
      else
        for (int x = 0; x < f->linesize[plane]; ++x)
          line[x] = static_cast<uint8_t>(rng());
    }
  }
  return f;
}

TEST(FrameColour, APictureDescribedWithUnknownValuesConvertsAsAnUndescribedOne)
{
  struct TStored
  {
    int64_t Matrix, Range, Primaries, Transfer;
  };
  const TStored stored[] = {
    {45, AVCOL_RANGE_UNSPECIFIED, AVCOL_PRI_UNSPECIFIED, AVCOL_TRC_UNSPECIFIED}, // one byte of a ProRes header
    {AVCOL_SPC_UNSPECIFIED, 7, AVCOL_PRI_UNSPECIFIED, AVCOL_TRC_UNSPECIFIED},
    {255, 255, 255, 255},
    {-1, -1, -1, -1},
  };
  // Our own conversion of 8-bit 4:2:0, and swscale's of the 10-bit 4:2:2 that ProRes decodes to.
  for (const auto [format, codec] : {std::pair{AV_PIX_FMT_YUV420P, AV_CODEC_ID_H264},
                                     std::pair{AV_PIX_FMT_YUV422P10LE, AV_CODEC_ID_PRORES}}) {
    SCOPED_TRACE(av_get_pix_fmt_name(format));
    AVFrame* picture = NoisePicture(format, 38, 12);
    ASSERT_NE(picture, nullptr);
    DibConverter converter;
    std::vector<uint32_t> undescribed;
    ASSERT_TRUE(converter.Convert(picture, codec, undescribed));
    for (const TStored& s : stored) {
      SCOPED_TRACE("matrix " + std::to_string(s.Matrix) + ", range " + std::to_string(s.Range));
      Poke(picture->colorspace, s.Matrix);
      Poke(picture->color_range, s.Range);
      Poke(picture->color_primaries, s.Primaries);
      Poke(picture->color_trc, s.Transfer);
      std::vector<uint32_t> dib;
      ASSERT_TRUE(converter.Convert(picture, codec, dib));
      EXPECT_EQ(dib, undescribed);
    }
    av_frame_free(&picture);
  }
}

} // namespace
