// Codec files made by FFmpeg's encoders: the files themselves are checked against a plain FFmpeg
// decode, and the video layer must give every frame, in any order of requests, exactly as its own
// linear decode gives it, with the source's colours.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fixtures/CodecAvi.h"
#include "fixtures/ReferenceDecode.h"
#include "avifile/AviFile.h"
#include "engine/memory/FrameCache.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

// How closely a decoded picture must match its source.
enum class Fidelity
{
  Exact,    // lossless in an RGB format: every pixel as it went in
  Close,    // quantised YUV: flat areas within the case's tolerance, full-range black and white
  Readable, // coarse codecs: only the frame number cells and the gross layout are checked
};

struct CodecCase
{
  const char* name;
  CodecAviOptions options;
  Fidelity fidelity;
  int tolerance; // Close: largest mean difference per channel over a flat area
};

CodecAviOptions Opts(CodecAviCodec codec, int frames, int width = 64, int height = 48, int gop = 12)
{
  CodecAviOptions o;
  o.codec = codec;
  o.frames = frames;
  o.width = width;
  o.height = height;
  o.gopSize = gop;
  return o;
}

CodecAviOptions Closed(CodecAviOptions o)
{
  o.closedGop = true;
  return o;
}

CodecAviOptions With(CodecAviOptions o, const char* fourcc, const char* pixelFormat = "", bool bottomUp = false)
{
  o.fourcc = fourcc;
  o.pixelFormat = pixelFormat;
  o.bottomUp = bottomUp;
  return o;
}

const std::vector<CodecCase>& Cases()
{
  using C = CodecAviCodec;
  static const std::vector<CodecCase> cases = {
    {"raw_bgr24", Opts(C::RawBgr24, 6), Fidelity::Exact, 0},
    {"raw_bgr24_bottom_up", With(Opts(C::RawBgr24, 6), "", "", true), Fidelity::Exact, 0},
    // Rows of 99 bytes are padded to 100 in the file.
    {"raw_bgr24_odd_size", Opts(C::RawBgr24, 5, 33, 21), Fidelity::Exact, 0},
    {"raw_bgra", Opts(C::RawBgra, 6), Fidelity::Exact, 0},
    {"raw_pal8", Opts(C::RawPal8, 6), Fidelity::Exact, 0},
    {"raw_pal8_bottom_up", With(Opts(C::RawPal8, 6), "", "", true), Fidelity::Exact, 0},
    {"mjpeg", Opts(C::Mjpeg, 6), Fidelity::Close, 8},
    {"mpeg4_xvid", With(Opts(C::Mpeg4, 14, 64, 48, 6), "XVID"), Fidelity::Close, 10},
    {"mpeg4_divx", With(Opts(C::Mpeg4, 14, 64, 48, 6), "DIVX"), Fidelity::Close, 10},
    {"mpeg4_dx50", With(Opts(C::Mpeg4, 14, 64, 48, 6), "DX50"), Fidelity::Close, 10},
    {"mpeg4_closed_gop", Closed(Opts(C::Mpeg4, 14, 64, 48, 6)), Fidelity::Close, 10},
    {"mpeg4_packed_dx50", Opts(C::Mpeg4Packed, 14, 64, 48, 6), Fidelity::Close, 10},
    {"mpeg4_packed_xvid", With(Opts(C::Mpeg4Packed, 14, 64, 48, 6), "XVID"), Fidelity::Close, 10},
    {"h264", Opts(C::H264, 14, 64, 48, 6), Fidelity::Close, 10},
    {"huffyuv_rgb24", Opts(C::HuffYuv, 5), Fidelity::Exact, 0},
    {"huffyuv_bgra", With(Opts(C::HuffYuv, 5), "", "bgra"), Fidelity::Exact, 0},
    {"ffvhuff_rgb24", Opts(C::FfvHuff, 5), Fidelity::Exact, 0},
    {"ffv1_bgr0", Opts(C::Ffv1, 5), Fidelity::Exact, 0},
    {"ffv1_yuv420p", With(Opts(C::Ffv1, 5), "", "yuv420p"), Fidelity::Close, 6},
    {"dv_pal", Opts(C::DvVideo, 3), Fidelity::Close, 12},
    {"dv_ntsc", Opts(C::DvVideo, 3, 720, 480), Fidelity::Readable, 0},
    {"msvideo1", Opts(C::MsVideo1, 5), Fidelity::Readable, 0},
    {"cinepak", Opts(C::Cinepak, 5), Fidelity::Readable, 0},
  };
  return cases;
}

// Test names and failure messages show the case by its name.
void PrintTo(const CodecCase& c, std::ostream* os)
{
  *os << c.name;
}

// Each case's file, written once per run on first use.
const std::string& CaseFile(const CodecCase& c)
{
  static std::map<std::string, std::string> files;
  auto it = files.find(c.name);
  if (it == files.end()) {
    std::string path = (TestTempDir() + "/" + c.name + ".avi").toStdString();
    if (!WriteCodecAvi(path, c.options))
      path.clear();
    it = files.emplace(c.name, path).first;
  }
  return it->second;
}

QSize FrameSize(const CodecAviOptions& o)
{
  if (o.codec == CodecAviCodec::DvVideo)
    return QSize(720, o.height == 480 ? 480 : 576);
  return QSize(o.width, o.height);
}

QByteArray Checksum(const QImage& img)
{
  QCryptographicHash h(QCryptographicHash::Sha1);
  for (int y = 0; y < img.height(); ++y)
    h.addData(QByteArrayView(reinterpret_cast<const char*>(img.constScanLine(y)), img.width() * 4));
  return h.result().toHex() + QByteArray::number(img.width()) + "x" + QByteArray::number(img.height());
}

// The mean of each channel over an area.
struct Mean
{
  double r = 0, g = 0, b = 0;
};
Mean MeanOver(const QImage& img, const QRect& area)
{
  Mean m;
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      QRgb p = img.pixel(x, y);
      m.r += qRed(p);
      m.g += qGreen(p);
      m.b += qBlue(p);
      ++n;
    }
  if (n > 0) {
    m.r /= n;
    m.g /= n;
    m.b /= n;
  }
  return m;
}

// The frame number written in the eight cells of the bottom band, read at each cell's centre.
int ReadFrameNumber(const QImage& img)
{
  int w = img.width();
  int h = img.height();
  int half = w / 2;
  int cell = std::max(1, (w - half) / 8);
  int top = h * 3 / 4;
  int value = 0;
  for (int bit = 0; bit < 8; ++bit) {
    QRect core(QPoint(half + bit * cell + cell / 4, top + (h - top) / 4),
               QPoint(half + bit * cell + (3 * cell) / 4 - (cell >= 4 ? 1 : 0), h - 1 - (h - top) / 4));
    Mean m = MeanOver(img, core);
    value = value * 2 + ((m.r + m.g + m.b) / 3 > 128 ? 1 : 0);
  }
  return value;
}

std::string Describe(const Mean& m)
{
  return "(" + std::to_string(static_cast<int>(m.r)) + "," + std::to_string(static_cast<int>(m.g)) + "," +
         std::to_string(static_cast<int>(m.b)) + ")";
}

// Checks one decoded frame against its source at the case's fidelity.
void ExpectLooksLikeSource(const CodecCase& c, const QImage& decoded, int index)
{
  SCOPED_TRACE(std::string(c.name) + " frame " + std::to_string(index));
  QSize size = FrameSize(c.options);
  ASSERT_EQ(decoded.size(), size);
  QImage source = CodecAviSourceFrame(index, size.width(), size.height());
  EXPECT_EQ(ReadFrameNumber(decoded), index % 256) << "frame delivered out of order";
  if (c.fidelity == Fidelity::Exact) {
    QImage got = decoded.convertToFormat(QImage::Format_RGB32);
    int bad = 0;
    for (int y = 0; y < size.height() && bad < 5; ++y)
      for (int x = 0; x < size.width() && bad < 5; ++x)
        if ((got.pixel(x, y) | 0xff000000u) != (source.pixel(x, y) | 0xff000000u)) {
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got.pixel(x, y) << " not "
                        << source.pixel(x, y);
          ++bad;
        }
    return;
  }
  const std::vector<QRgb>& bars = CodecAviBars();
  int tolerance = c.fidelity == Fidelity::Close ? c.tolerance : 48;
  for (int bar = 0; bar < 8; ++bar) {
    Mean m = MeanOver(decoded, CodecAviBarCore(bar, size.width(), size.height()));
    QRgb want = bars[static_cast<size_t>(bar)];
    EXPECT_LE(std::abs(m.r - qRed(want)), tolerance) << "bar " << bar << " is " << Describe(m);
    EXPECT_LE(std::abs(m.g - qGreen(want)), tolerance) << "bar " << bar << " is " << Describe(m);
    EXPECT_LE(std::abs(m.b - qBlue(want)), tolerance) << "bar " << bar << " is " << Describe(m);
  }
  if (c.fidelity != Fidelity::Close)
    return;
  // Studio-range levels left unexpanded would turn black into 16 and white into 235.
  Mean white = MeanOver(decoded, CodecAviBarCore(0, size.width(), size.height()));
  Mean black = MeanOver(decoded, CodecAviBarCore(7, size.width(), size.height()));
  EXPECT_GE(std::min({white.r, white.g, white.b}), 246) << "white is " << Describe(white);
  EXPECT_LE(std::max({black.r, black.g, black.b}), 9) << "black is " << Describe(black);
  // The ramp rises from left to right: a picture mirrored or taken from the wrong rows fails here.
  int rampY = size.height() * 5 / 8;
  int step = std::max(2, size.width() / 16);
  Mean left = MeanOver(decoded, QRect(0, rampY - 1, step, 3));
  Mean right = MeanOver(decoded, QRect(size.width() - step, rampY - 1, step, 3));
  EXPECT_LT(left.g, 40) << "ramp starts at " << Describe(left);
  EXPECT_GT(right.g, 215) << "ramp ends at " << Describe(right);
}

class CodecFilesTest : public ::testing::TestWithParam<CodecCase>
{
protected:
  void SetUp() override
  {
    if (!CodecAviEncoderAvailable(GetParam().options.codec))
      GTEST_SKIP() << "this FFmpeg has no " << CodecAviName(GetParam().options.codec) << " encoder";
    path_ = CaseFile(GetParam());
    ASSERT_FALSE(path_.empty()) << "could not write " << GetParam().name;
  }
  std::string path_;
};

// The fixture itself: FFmpeg reads back as many pictures as were written, each its source.
TEST_P(CodecFilesTest, FfmpegDecodesTheSourcePictures)
{
  const CodecCase& c = GetParam();
  std::vector<QImage> frames = DecodeAllFramesWithFfmpeg(path_);
  ASSERT_EQ(static_cast<int>(frames.size()), c.options.frames);
  for (int i = 0; i < c.options.frames; ++i)
    ExpectLooksLikeSource(c, frames[static_cast<size_t>(i)], i);
}

// The video layer: the record's length, then every frame in any order as the linear decode has it.
TEST_P(CodecFilesTest, VideoLayerGivesEveryFrameInAnyOrder)
{
  const CodecCase& c = GetParam();
  // The frames as stored: what is checked here is the engine, not how a picture is shown (a DV
  // frame is shown wider than it is stored).
  const TPictureOptions kStored{.StoredPixels = true};
  int n = c.options.frames;
  TVideoStream stream = OpenVideoStream(path_);
  ASSERT_NE(stream, nullptr);
  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.fccType, streamtypeVIDEO);
  EXPECT_EQ(info.dwLength, static_cast<DWORD>(n));
  QSize size = FrameSize(c.options);
  EXPECT_EQ(info.rcFrame.right - info.rcFrame.left, size.width());
  EXPECT_EQ(info.rcFrame.bottom - info.rcFrame.top, size.height());

  std::vector<QByteArray> linear;
  for (int i = 0; i < n; ++i) {
    QImage img;
    ASSERT_TRUE(GetVideoFrame(stream, img, i, kStored)) << "frame " << i;
    ASSERT_EQ(img.format(), QImage::Format_RGB32);
    ExpectLooksLikeSource(c, img, i);
    linear.push_back(Checksum(img));
  }

  std::vector<int> order;
  for (int i = n - 1; i >= 0; --i)
    order.push_back(i);
  std::vector<int> shuffled(order);
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(12345));
  order.insert(order.end(), shuffled.begin(), shuffled.end());
  for (int i : {n - 1, n - 1, 0, 0, n / 2, n / 2, n / 2 + 1, n / 2 - 1})
    order.push_back(i);
  // Pictures kept between requests change what is decoded, never what comes out: with the
  // default budget, a budget of a few small pictures, and none.
  for (const auto& [budgetName, budget] : {std::pair{"default", int64_t{-1}}, std::pair{"tiny", int64_t{32} << 10},
                                           std::pair{"none", int64_t{0}}}) {
    SCOPED_TRACE(std::string("cache ") + budgetName);
    FrameCache::SetDefaultBudget(budget);
    TVideoStream again = OpenVideoStream(path_);
    ASSERT_NE(again, nullptr);
    // One bitmap for all these requests, as the preview has: each frame is written over the last.
    QImage img;
    for (int i : order) {
      ASSERT_TRUE(GetVideoFrame(again, img, i, kStored)) << "frame " << i;
      EXPECT_EQ(Checksum(img), linear[static_cast<size_t>(i)]) << c.name << ": frame " << i << " differs";
    }
    CloseVideoStream(again);
  }
  FrameCache::SetDefaultBudget(-1);

  // The first request of a fresh stream, anywhere: a later group's first pictures included.
  for (int i : {n - 1, n / 2, n / 2 + 1, c.options.gopSize, c.options.gopSize + 1, 1}) {
    if (i < 0 || i >= n)
      continue;
    TVideoStream fresh = OpenVideoStream(path_);
    QImage img;
    ASSERT_TRUE(GetVideoFrame(fresh, img, i, kStored)) << "frame " << i;
    EXPECT_EQ(Checksum(img), linear[static_cast<size_t>(i)]) << c.name << ": first request, frame " << i;
    CloseVideoStream(fresh);
  }

  QImage kept = CodecAviSourceFrame(0, 8, 8);
  QByteArray before = Checksum(kept);
  EXPECT_FALSE(GetVideoFrame(stream, kept, -1));
  EXPECT_FALSE(GetVideoFrame(stream, kept, n));
  EXPECT_EQ(Checksum(kept), before);
  CloseVideoStream(stream);
  EXPECT_EQ(AVIFileUseCount(), 0);
}

std::string CaseName(const ::testing::TestParamInfo<CodecCase>& info)
{
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Codecs, CodecFilesTest, ::testing::ValuesIn(Cases()), CaseName);

} // namespace
