// The service's default decoded format: every pixel of a decoded picture, in each YUV layout and
// matrix a stream may have, comes out as the matrix says to within rounding, in bottom-up rows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "avifile/AviFile.h"
#include "engine/picture/DibConverter.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// Weights of red and blue in luma; green's is what remains, 1 - kr - kb, so the three sum to one.
struct Matrix
{
  double kr, kb;
};
constexpr Matrix kBt601{0.299, 0.114};
constexpr Matrix kBt709{0.2126, 0.0722};

// space, range and codec go to the converter; matrix and full are the answer expected. A row with
// unspecified labels therefore tests the converter's fallback.
struct ConvCase
{
  const char* name;
  AVPixelFormat format;
  AVColorSpace space;
  AVColorRange range;
  AVCodecID codec;
  Matrix matrix;
  bool full; // the range the picture must be read with
};

// The colour of one pixel from the textbook definition of the matrix, in doubles.
void Expected(const ConvCase& c, int y, int u, int v, double out[3])
{
  // Limited range puts black at 16 and white at 235: (235 - 16) * 255 / 219 = 255. Values outside
  // give results below 0 or above 255, left unclamped here.
  const double luma = c.full ? y : (y - 16) * 255.0 / 219.0;
  const double chroma = c.full ? 1.0 : 255.0 / 224.0;
  const double cb = (u - 128) * chroma;
  const double cr = (v - 128) * chroma;
  const double kr = c.matrix.kr, kb = c.matrix.kb, kg = 1 - kr - kb;
  out[0] = luma + 2 * (1 - kb) * cb;                                  // B
  // Green follows from luma = kr R + kg G + kb B once red and blue are known. For BT.601 the
  // factors come to about 0.344 and 0.714.
  out[1] = luma - 2 * kb * (1 - kb) / kg * cb - 2 * kr * (1 - kr) / kg * cr; // G
  out[2] = luma + 2 * (1 - kr) * cr;                                  // R
}

// A picture of noise with the extremes of every plane in its first samples.
struct Picture
{
  // Owned here, so the frame is freed even when a failed ASSERT leaves the test early.
  AVFrame* frame = av_frame_alloc();
  ~Picture() { av_frame_free(&frame); }
};

class DibConverterTest : public ::testing::TestWithParam<ConvCase>
{
};

TEST_P(DibConverterTest, EveryPixelAsTheMatrixSays)
{
  const ConvCase& c = GetParam();
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(c.format);
  ASSERT_NE(d, nullptr);
  // Odd sizes leave a last chroma sample that covers fewer pixels than the others: in 4:2:0,
  // column 36 of 37 has one to itself.
  for (const auto [width, height] : {std::pair{37, 11}, std::pair{131, 6}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    Picture pic;
    AVFrame* f = pic.frame;
    f->format = c.format;
    f->width = width;
    f->height = height;
    f->colorspace = c.space;
    f->color_range = c.range;
    ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
    // Seeded from the size, so a failure comes back with the same samples.
    std::mt19937 rng(width * 1000 + height);
    for (int plane = 0; plane < 4 && f->data[plane]; ++plane) {
      // Chroma rows round up: 11 rows halved give 6.
      const int rows = plane == 0 ? height : AV_CEIL_RSHIFT(height, d->log2_chroma_h);
      for (int r = 0; r < rows; ++r)
        for (int x = 0; x < f->linesize[plane]; ++x)
          f->data[plane][r * f->linesize[plane] + x] = static_cast<uint8_t>(rng());
      f->data[plane][0] = 0;
      f->data[plane][1] = 255;
    }

    // Whatever the vector was used for before, its contents must not show through.
    std::vector<uint32_t> dib(7, 0xdeadbeef);
    DibConverter converter;
    ASSERT_TRUE(converter.Convert(f, c.codec, dib));
    // Ten words are the 40-byte header; rows of 4-byte pixels need no padding, so 37 x 11 makes
    // 417 words.
    ASSERT_EQ(dib.size(), 10u + static_cast<size_t>(width) * height);
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof h);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, width);
    EXPECT_EQ(h.biHeight, height);
    EXPECT_EQ(h.biBitCount, 32);
    EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
    const auto* pixels = reinterpret_cast<const uint8_t*>(dib.data() + 10);

    // Stops a broken conversion from flooding the log. The limit is tested between pixels, so the
    // last one may carry the count past five.
    int bad = 0;
    for (int y = 0; y < height && bad < 5; ++y)
      for (int x = 0; x < width && bad < 5; ++x) {
        // Chroma from the sample that covers the pixel.
        const int cx = x >> d->log2_chroma_w, cy = y >> d->log2_chroma_h;
        const int Y = f->data[0][y * f->linesize[0] + x];
        const int U = f->data[1][cy * f->linesize[1] + cx];
        const int V = f->data[2][cy * f->linesize[2] + cx];
        double want[3];
        Expected(c, Y, U, V, want);
        // The picture's top row is stored last: with height 11, y = 0 is read from row 10.
        const uint8_t* got = pixels + (static_cast<size_t>(height - 1 - y) * width + x) * 4; // bottom-up
        for (int k = 0; k < 3; ++k) {
          const double clamped = std::fmin(255.0, std::fmax(0.0, want[k]));
          // The expected value is not rounded, so a difference of up to one whole level passes.
          if (std::fabs(got[k] - clamped) > 1.0) {
            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << " is " << int(got[k]) << " not "
                          << clamped << " (Y " << Y << " U " << U << " V " << V << ")";
            ++bad;
          }
        }
        if (got[3] != 255) {
          ADD_FAILURE() << "pixel " << x << "," << y << " not opaque";
          ++bad;
        }
      }
  }
}

// Unlabelled range reads as limited for H.264 but full for MJPEG and for the YUVJ format; yuv440p
// shows that an explicit MPEG label wins over the MJPEG codec.
const ConvCase kConvCases[] = {
  {"yuv420p_bt601", AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, AV_CODEC_ID_H264, kBt601, false},
  {"yuv420p_bt709", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, AV_CODEC_ID_H264, kBt709, false},
  {"yuv420p_full", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG, AV_CODEC_ID_H264, kBt601, true},
  {"yuvj420p", AV_PIX_FMT_YUVJ420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, AV_CODEC_ID_MPEG4, kBt601, true},
  {"mjpeg_unlabelled", AV_PIX_FMT_YUV422P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, AV_CODEC_ID_MJPEG, kBt601, true},
  {"yuv422p", AV_PIX_FMT_YUV422P, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG, AV_CODEC_ID_HUFFYUV, kBt601, false},
  {"yuv444p_bt709", AV_PIX_FMT_YUV444P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, AV_CODEC_ID_FFV1, kBt709, false},
  {"yuv411p", AV_PIX_FMT_YUV411P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_MPEG, AV_CODEC_ID_DVVIDEO, kBt601, false},
  {"yuv440p", AV_PIX_FMT_YUV440P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_MPEG, AV_CODEC_ID_MJPEG, kBt601, false},
};

// GoogleTest needs these names unique and made of letters, digits and underscores, which binds the
// name column of the table.
std::string ConvName(const ::testing::TestParamInfo<ConvCase>& info)
{
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, DibConverterTest, ::testing::ValuesIn(kConvCases), ConvName);

} // namespace
