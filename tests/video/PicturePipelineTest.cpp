// The picture people see, one row per kind of file they have: turned phone videos, anamorphic
// video, HDR, untagged colours, interlaced video, alpha, deep colour. Each row's small file is
// made by code; its picture from the window's path (and from stillcut-export) is held against a
// picture that libavfilter makes in the test from the same decoded frame, by size and mean
// difference per channel, and its stored pixels against the conversion the engine always made.

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QTransform>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "cli/CommandLine.h"
#include "fixtures/CodecAvi.h"
#include "fixtures/FilterReference.h"
#include "fixtures/MediaFile.h"
#include "fixtures/TestPictures.h"
#include "engine/picture/DibConverter.h"
#include "engine/picture/PictureMaker.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

constexpr int kFrames = 5;
constexpr int kFrame = 2; // a frame with neighbours on both sides

// The tone map is the graph the picture maker names for the frame (its light measured), sampled
// on a grid, with what is brighter than white rolled off channel by channel: this close to the
// graph run on every pixel (mean difference per channel).
constexpr double kToneMapLimit = 3;
// Conversions that only round differently, and a scale with another good filter.
constexpr double kExactLimit = 2;
constexpr double kScaleLimit = 3;

// Stands for the graph PictureMaker::ColourGraphOf names for the row's frame.
const char* const kToneMap = "the picture maker's tone map";
const char* const kToBt709 = "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,zscale=t=bt709:m=bt709:r=pc,"
                             "format=gbrp";

struct PictureRow
{
  std::string name;
  std::string extension;
  MediaFileOptions file;
  TPictureOptions options;
  // The reference: every decoded frame through graph, then converted from matrix to format.
  std::string graph = "null";
  std::string matrix = "bt601";
  AVPixelFormat format = AV_PIX_FMT_RGB24;
  double limit = kExactLimit;
  // The picture is the stored pixels, as the engine always converted them, turned: pixel for pixel.
  bool exactTurn = false;
  // The stored pixels are far from the reference: the fault the row is about shows in its file.
  bool storedDiffers = false;
  // What the stream says of its pictures.
  int storedWidth = 0;
  int storedHeight = 0;
  int displayWidth = 0;
  int displayHeight = 0;
  int rotation = 0;
  bool mirrored = false;
  TFieldOrder fields = TFieldOrder::Progressive;
  int bits = 8;
  bool alpha = false;
  std::string colour;
  // stillcut-export's type and options for the same picture.
  std::vector<std::string> exportArgs = {"-t", "png"};
};

void PrintTo(const PictureRow& row, std::ostream* os)
{
  *os << row.name;
}

// Vertical bands sweeping across the test card, each field of a frame drawn at its own moment
// (the first field half a frame before the second), so that a woven frame combs on every edge.
QImage FieldsPicture(int index, int width, int height, bool topFirst)
{
  QImage img = CodecAviSourceFrame(index, width, height);
  for (int y = 0; y < height; ++y) {
    const bool firstField = (y % 2 == 0) == topFirst;
    const int shift = (2 * index + (firstField ? 0 : 1)) * 16;
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < width; ++x)
      if ((x + shift) % 64 < 24)
        line[x] = qRgb(250, 240, 20);
  }
  return img;
}

// Saturated colour, where a wrong matrix or wrong primaries show: the test card with a ramp of
// hues from row huesFrom down, every level scaled by level (HDR code values of a scene mostly
// below the peak).
QImage ColourPicture(int index, int width, int height, double level, int huesFrom)
{
  QImage img = CodecAviSourceFrame(index, width, height);
  for (int y = huesFrom; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < width; ++x)
      line[x] = QColor::fromHsv(x * 359 / width, 255, 255 - (y - huesFrom) * 128 / height).rgb();
  }
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < width; ++x)
      line[x] = qRgb(static_cast<int>(qRed(line[x]) * level), static_cast<int>(qGreen(line[x]) * level),
                     static_cast<int>(qBlue(line[x]) * level));
  }
  return img;
}

// The test card with opaque, half-transparent and fully transparent parts, a red block under the
// transparent corner so that lost transparency shows.
QImage AlphaPicture(int index, int width, int height)
{
  QImage img = CodecAviSourceFrame(index, width, height).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < width; ++x) {
      int alpha = x < width / 4 ? 255 : std::max(0, 255 - (x - width / 4) * 255 / (width / 2));
      QRgb c = line[x];
      if (x >= width * 3 / 4 && y < height / 3)
        c = qRgb(255, 0, 0), alpha = 0;
      line[x] = qRgba(qRed(c), qGreen(c), qBlue(c), alpha);
    }
  }
  return img;
}

// Smooth 16-bit gradients (values between any two 8-bit levels) with a saturated corner block.
QImage DeepPicture(int index, int width, int height)
{
  QImage img(width, height, QImage::Format_RGBA64);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgba64*>(img.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const auto r = static_cast<quint16>(x * 65535 / (width - 1));
      const auto g = static_cast<quint16>(y * 65535 / (height - 1));
      const auto b = static_cast<quint16>((x + y + index * 3) * 65535 / (width + height + kFrames * 3));
      line[x] = x < width / 4 && y < height / 4 ? QRgba64::fromRgba64(60000, 3000, 9000, 65535)
                                                : QRgba64::fromRgba64(r, g, b, 65535);
    }
  }
  return img;
}

MediaFileOptions File(const std::string& container, const std::string& encoder, int width, int height,
                      const std::string& pixelFormat = "yuv420p")
{
  MediaFileOptions o;
  o.container = container;
  o.encoder = encoder;
  o.pixelFormat = pixelFormat;
  o.frames = kFrames;
  o.width = width;
  o.height = height;
  o.gopSize = kFrames;
  o.maxBFrames = encoder == "libx264" || encoder == "libx265" ? 2 : 0;
  return o;
}

PictureRow Turned(const std::string& name, const std::string& container, const std::string& encoder, int rotation,
                  bool flip)
{
  PictureRow r;
  r.name = name;
  r.extension = container == "matroska" ? "mkv" : container;
  r.file = File(container, encoder, 320, 180);
  r.file.displayRotation = rotation;
  r.file.displayFlip = flip;
  r.graph = flip ? "hflip" : rotation == 90 ? "transpose=clock" : rotation == 180 ? "hflip,vflip" : "transpose=cclock";
  r.exactTurn = true;
  r.storedWidth = 320;
  r.storedHeight = 180;
  r.displayWidth = rotation % 180 ? 180 : 320;
  r.displayHeight = rotation % 180 ? 320 : 180;
  r.rotation = rotation;
  r.mirrored = flip;
  r.colour = "BT.601 8 bits";
  return r;
}

PictureRow Anamorphic(const std::string& name, int width, int height, int sarNum, int sarDen, int displayWidth)
{
  PictureRow r;
  r.name = name;
  r.extension = "mov";
  r.file = File("mov", "libx264", width, height);
  r.file.sarNum = sarNum;
  r.file.sarDen = sarDen;
  r.graph = "scale=" + std::to_string(displayWidth) + ":" + std::to_string(height) + ":flags=lanczos";
  r.limit = kScaleLimit;
  r.storedWidth = width;
  r.storedHeight = height;
  r.displayWidth = displayWidth;
  r.displayHeight = height;
  r.colour = "BT.601 8 bits";
  return r;
}

PictureRow Bt2020(const std::string& name, AVColorTransferCharacteristic transfer, const std::string& colour)
{
  PictureRow r;
  r.name = name;
  r.extension = "mkv";
  r.file = File("matroska", "libx265", 320, 180, "yuv420p10le");
  r.file.matrix = AVCOL_SPC_BT2020_NCL;
  r.file.primaries = AVCOL_PRI_BT2020;
  r.file.transfer = transfer;
  const double level = transfer == AVCOL_TRC_SMPTE2084 ? 0.6 : 1.0;
  const int huesFrom = transfer == AVCOL_TRC_ARIB_STD_B67 ? 20 : 90;
  r.file.source = [level, huesFrom](int i) { return ColourPicture(i, 320, 180, level, huesFrom); };
  r.matrix = "bt2020";
  r.storedWidth = r.displayWidth = 320;
  r.storedHeight = r.displayHeight = 180;
  r.bits = 10;
  r.colour = colour;
  r.storedDiffers = true;
  return r;
}

PictureRow Untagged(const std::string& name, int width, int height, AVColorSpace madeWith, const std::string& matrix,
                    const std::string& colour)
{
  PictureRow r;
  r.name = name;
  r.extension = "mp4";
  r.file = File("mp4", "libx264", width, height);
  r.file.frames = 3;
  r.file.matrix = AVCOL_SPC_UNSPECIFIED;
  r.file.encodeMatrix = madeWith;
  r.file.source = [width, height](int i) { return ColourPicture(i, width, height, 1.0, height / 2); };
  r.matrix = matrix;
  r.storedWidth = r.displayWidth = width;
  r.storedHeight = r.displayHeight = height;
  r.colour = colour;
  return r;
}

PictureRow Interlaced(const std::string& name, bool topFirst, bool deinterlace)
{
  PictureRow r;
  r.name = name;
  r.extension = "mkv";
  r.file = File("matroska", "libx264", 320, 240);
  r.file.fieldOrder = topFirst ? AV_FIELD_TT : AV_FIELD_BB;
  r.file.source = [topFirst](int i) { return FieldsPicture(i, 320, 240, topFirst); };
  r.options.Deinterlace = deinterlace;
  if (deinterlace) {
    r.graph = "bwdif=mode=send_frame:parity=auto:deint=all";
    r.exportArgs.push_back("--deinterlace");
  }
  r.storedDiffers = deinterlace;
  r.storedWidth = r.displayWidth = 320;
  r.storedHeight = r.displayHeight = 240;
  r.fields = topFirst ? TFieldOrder::TopFirst : TFieldOrder::BottomFirst;
  r.colour = "BT.601 8 bits";
  return r;
}

PictureRow Transparent(const std::string& name, const std::string& encoder, const std::string& pixelFormat, int bits)
{
  PictureRow r;
  r.name = name;
  r.extension = "mov";
  r.file = File("mov", encoder, 160, 120, pixelFormat);
  r.file.source = [](int i) { return AlphaPicture(i, 160, 120); };
  r.format = AV_PIX_FMT_RGBA;
  r.storedWidth = r.displayWidth = 160;
  r.storedHeight = r.displayHeight = 120;
  r.bits = bits;
  r.alpha = true;
  r.colour = "BT.601 " + std::to_string(bits) + " bits";
  return r;
}

PictureRow Deep(const std::string& name, const std::string& pixelFormat, int bits)
{
  PictureRow r;
  r.name = name;
  r.extension = "mkv";
  r.file = File("matroska", "ffv1", 192, 108, pixelFormat);
  r.file.source = [](int i) { return DeepPicture(i, 192, 108); };
  r.file.matrix = AVCOL_SPC_BT709;
  r.file.primaries = AVCOL_PRI_BT709;
  r.file.transfer = AVCOL_TRC_BT709;
  r.options.DeepColour = true;
  r.matrix = "bt709";
  r.format = AV_PIX_FMT_RGBA64LE;
  r.limit = 1;
  r.storedWidth = r.displayWidth = 192;
  r.storedHeight = r.displayHeight = 108;
  r.bits = bits;
  r.colour = "BT.709 " + std::to_string(bits) + " bits";
  r.exportArgs = {"-t", "png16"};
  return r;
}

std::vector<PictureRow> Rows()
{
  std::vector<PictureRow> rows;
  rows.push_back(Turned("H264Mp4Turned90", "mp4", "libx264", 90, false));
  rows.push_back(Turned("H264Mov180", "mov", "libx264", 180, false));
  rows.push_back(Turned("H264Mp4Turned270", "mp4", "libx264", 270, false));
  rows.push_back(Turned("H264MovFlipped", "mov", "libx264", 0, true));
  rows.push_back(Turned("HevcMovTurned90", "mov", "libx265", 90, false));
  rows.push_back(Turned("H264MatroskaTurned270", "matroska", "libx264", 270, false));

  // A turned anamorphic picture: scaled to its display aspect first, then turned.
  PictureRow both = Anamorphic("H264MovSar4to3Turned90", 240, 180, 4, 3, 320);
  both.file.displayRotation = 90;
  both.graph = "scale=320:180:flags=lanczos,transpose=clock";
  both.displayWidth = 180;
  both.displayHeight = 320;
  both.rotation = 90;
  rows.push_back(both);
  // The same file's stored pixels: neither scaled nor turned, as the file holds them.
  PictureRow stored = both;
  stored.name = "StoredPixelsOfTurnedAnamorphic";
  stored.options.StoredPixels = true;
  stored.graph = "null";
  stored.limit = kExactLimit;
  stored.exportArgs.push_back("--pixels");
  rows.push_back(stored);

  rows.push_back(Anamorphic("DvdSar32to27", 720, 480, 32, 27, 853));
  rows.push_back(Anamorphic("HdvLikeSar4to3", 360, 270, 4, 3, 480));

  PictureRow pq = Bt2020("HevcHdr10Pq", AVCOL_TRC_SMPTE2084, "BT.2020 PQ 10 bits");
  pq.graph = kToneMap;
  pq.limit = kToneMapLimit;
  rows.push_back(pq);
  PictureRow hlg = Bt2020("HevcHlg", AVCOL_TRC_ARIB_STD_B67, "BT.2020 HLG 10 bits");
  hlg.graph = kToneMap;
  hlg.limit = kToneMapLimit;
  rows.push_back(hlg);
  PictureRow sdr2020 = Bt2020("HevcBt2020Sdr", AVCOL_TRC_BT2020_10, "BT.2020 10 bits");
  sdr2020.graph = kToBt709;
  sdr2020.limit = kScaleLimit;
  rows.push_back(sdr2020);
  // 16 bits of an HDR file: its own colours, neither tone mapped nor moved to BT.709 primaries.
  PictureRow pqDeep = Bt2020("HevcHdr10PqDeepColour", AVCOL_TRC_SMPTE2084, "BT.2020 PQ 10 bits");
  pqDeep.options.DeepColour = true;
  pqDeep.format = AV_PIX_FMT_RGBA64LE;
  pqDeep.limit = 1;
  pqDeep.storedDiffers = false;
  pqDeep.exportArgs = {"-t", "png16"};
  rows.push_back(pqDeep);

  PictureRow hd = Untagged("UntaggedHd", 1280, 720, AVCOL_SPC_BT709, "bt709", "BT.709 8 bits");
  hd.storedDiffers = true;
  rows.push_back(hd);
  rows.push_back(Untagged("UntaggedSd", 640, 480, AVCOL_SPC_BT470BG, "bt601", "BT.601 8 bits"));

  rows.push_back(Interlaced("InterlacedTopFirstDeinterlaced", true, true));
  rows.push_back(Interlaced("InterlacedBottomFirstDeinterlaced", false, true));
  // Off by default: the still stays what the file holds, both fields woven.
  rows.push_back(Interlaced("InterlacedTopFirstAsStored", true, false));

  rows.push_back(Transparent("QuickTimeRleArgb", "qtrle", "argb", 8));
  rows.push_back(Transparent("PngInMov", "png", "rgba", 8));
  // FFmpeg decodes ProRes 4444 to 12 bits whatever went in.
  PictureRow prores = Transparent("ProRes4444", "prores_ks", "yuva444p10le", 12);
  prores.file.encoderOptions = "profile=4444";
  rows.push_back(prores);

  rows.push_back(Deep("Ffv1TenBits", "yuv422p10le", 10));
  rows.push_back(Deep("Ffv1TwelveBits", "yuv444p12le", 12));
  return rows;
}

// The file of a row, written once for the whole run.
const std::string& FileOf(const PictureRow& row)
{
  static std::map<std::string, std::string> files;
  auto it = files.find(row.name);
  if (it == files.end()) {
    static const QString folder = TestTempDir();
    std::string path = (folder + "/").toStdString() + row.name + "." + row.extension;
    if (!WriteMediaFile(path, row.file))
      path.clear();
    it = files.emplace(row.name, path).first;
  }
  return it->second;
}

std::string Differences(const std::array<double, 4>& d, bool alpha)
{
  char text[96];
  std::snprintf(text, sizeof text, alpha ? "%.2f/%.2f/%.2f/%.2f" : "%.2f/%.2f/%.2f", d[0], d[1], d[2], d[3]);
  return text;
}

// The differences printed for every row, passed or not, so that a row's margin shows too.
void Report(const std::string& row, const std::string& what, const QImage& picture, const std::array<double, 4>& d,
            bool alpha)
{
  std::printf("[ measured ] %s %s: %dx%d, mean difference %s\n", row.c_str(), what.c_str(), picture.width(),
              picture.height(), Differences(d, alpha).c_str());
}

class PicturePipeline : public ::testing::TestWithParam<PictureRow>
{
protected:
  void SetUp() override
  {
    const PictureRow& row = GetParam();
    if (!MediaFileAvailable(row.file))
      GTEST_SKIP() << "this FFmpeg cannot write " << row.file.encoder << " in " << row.file.container;
    path = FileOf(row);
    ASSERT_FALSE(path.empty()) << "the fixture could not be written";
    video = std::make_unique<DecodedVideo>(path);
    ASSERT_EQ(video->Count(), row.file.frames);
    // FFmpeg 5.1's Matroska muxer writes no display matrix; a later one may.
    if ((row.file.displayRotation || row.file.displayFlip) &&
        !av_stream_get_side_data(video->Stream(), AV_PKT_DATA_DISPLAYMATRIX, nullptr))
      GTEST_SKIP() << "this FFmpeg's " << row.file.container << " muxer drops the display matrix";
    stream = OpenVideoStream(path);
    ASSERT_NE(stream, nullptr);
    std::string graph = row.graph;
    if (graph == kToneMap) {
      TStreamPicture info;
      ASSERT_TRUE(GetStreamPicture(stream, info));
      graph = PictureMaker().ColourGraphOf(video->Frame(kFrame), video->Stream()->codecpar->codec_id, info);
      ASSERT_FALSE(graph.empty());
    }
    std::string error;
    reference = FilteredPicture(*video, kFrame, graph, row.format, row.matrix, error);
    ASSERT_FALSE(reference.isNull()) << error;
  }
  void TearDown() override { CloseVideoStream(stream); }

  // The stored pixels of the frame as the engine always converted them.
  QImage StoredPixels() const
  {
    DibConverter converter;
    QImage image;
    EXPECT_TRUE(converter.Convert(video->Frame(kFrame), video->Stream()->codecpar->codec_id, image));
    return image;
  }

  // Compares a picture of the row with the reference, and prints the figures.
  void ExpectLikeReference(const QImage& picture, const std::string& what) const
  {
    const PictureRow& row = GetParam();
    EXPECT_EQ(picture.size(), reference.size()) << what;
    const bool alpha = row.format == AV_PIX_FMT_RGBA;
    const std::array<double, 4> d = MeanDifference(picture, reference);
    Report(row.name, what, picture, d, alpha);
    for (size_t c = 0; c < (alpha ? 4u : 3u); ++c)
      EXPECT_LE(d[c], row.limit) << what << ": channel " << "RGBA"[c] << ", mean differences "
                                 << Differences(d, alpha);
  }

  std::string path;
  std::unique_ptr<DecodedVideo> video;
  QImage reference;
  TVideoStream stream = nullptr;
};

TEST_P(PicturePipeline, TheStreamDescribesItsPictures)
{
  const PictureRow& row = GetParam();
  TStreamPicture info;
  ASSERT_TRUE(GetStreamPicture(stream, info));
  EXPECT_EQ(info.StoredWidth, row.storedWidth);
  EXPECT_EQ(info.StoredHeight, row.storedHeight);
  EXPECT_EQ(info.DisplayWidth, row.displayWidth);
  EXPECT_EQ(info.DisplayHeight, row.displayHeight);
  EXPECT_EQ(info.Rotation, row.rotation);
  EXPECT_EQ(info.Mirrored, row.mirrored);
  EXPECT_EQ(info.Fields, row.fields);
  EXPECT_EQ(info.Bits, row.bits);
  EXPECT_EQ(info.Alpha, row.alpha);
  EXPECT_EQ(ColourDescription(info), row.colour);
}

TEST_P(PicturePipeline, TheWindowShowsThePicturePlayersShow)
{
  const PictureRow& row = GetParam();
  QImage picture;
  ASSERT_TRUE(GetVideoFrame(stream, picture, kFrame, row.options));
  const QImage::Format format = row.options.DeepColour                       ? QImage::Format_RGBA64
                                : row.alpha && !row.options.StoredPixels ? QImage::Format_ARGB32
                                                                             : QImage::Format_RGB32;
  EXPECT_EQ(picture.format(), format);
  ExpectLikeReference(picture, "window");
  if (row.storedDiffers) {
    const std::array<double, 4> d = MeanDifference(StoredPixels(), reference);
    Report(row.name, "stored pixels", reference, d, false);
    EXPECT_GT(std::max({d[0], d[1], d[2]}), row.limit) << "the file does not show the fault";
  }
  if (row.exactTurn)
    EXPECT_EQ(picture, StoredPixels().mirrored(row.mirrored, false).transformed(QTransform().rotate(row.rotation)))
      << "a turn keeps every pixel";
  if (row.options.DeepColour)
    EXPECT_GT(DeepSampleShare(picture), 0.5) << "the samples are 8-bit values widened";
  if (row.alpha && !row.options.StoredPixels) {
    // The transparency is the source's own: both codecs keep it exactly.
    const QImage source = row.file.source(kFrame);
    ASSERT_EQ(picture.size(), source.size());
    long long off = 0;
    for (int y = 0; y < source.height(); ++y)
      for (int x = 0; x < source.width(); ++x)
        off += std::abs(qAlpha(picture.pixel(x, y)) - qAlpha(source.pixel(x, y)));
    EXPECT_LE(static_cast<double>(off) / (source.width() * source.height()), row.bits > 8 ? 1.0 : 0.0);
  }
}

TEST_P(PicturePipeline, StoredPixelsAreTheFrameAsTheEngineAlwaysConvertedIt)
{
  TPictureOptions options;
  options.StoredPixels = true;
  QImage picture;
  ASSERT_TRUE(GetVideoFrame(stream, picture, kFrame, options));
  const QImage expected = StoredPixels();
  EXPECT_EQ(picture.format(), QImage::Format_RGB32);
  EXPECT_EQ(picture.size(), expected.size());
  EXPECT_TRUE(picture == expected) << "mean difference "
                                   << Differences(MeanDifference(picture, expected), false);
}

TEST_P(PicturePipeline, StillcutExportWritesTheSamePicture)
{
  const PictureRow& row = GetParam();
  const std::string out = TestTempDir().toStdString();
  std::vector<std::string> args = row.exportArgs;
  for (const std::string& a : {std::string("-f"), std::to_string(kFrame + 1), std::string("-o"), out, path})
    args.push_back(a);
  std::ostringstream output;
  std::ostringstream errors;
  ASSERT_EQ(RunStillcutExport(args, output, errors, false), 0) << errors.str();
  char number[16];
  std::snprintf(number, sizeof number, "-%06d.png", kFrame + 1);
  const QImage saved = ReadPixels(QString::fromStdString(out + "/" + row.name + number));
  ASSERT_FALSE(saved.isNull());
  ExpectLikeReference(saved, "stillcut-export");
  QImage window;
  ASSERT_TRUE(GetVideoFrame(stream, window, kFrame, row.options));
  const QImage::Format common = row.options.DeepColour ? QImage::Format_RGBA64 : QImage::Format_ARGB32;
  EXPECT_TRUE(saved.convertToFormat(common) == window.convertToFormat(common))
    << "the window and the file differ: mean difference "
    << Differences(MeanDifference(saved, window), row.alpha);
}

INSTANTIATE_TEST_SUITE_P(Rows, PicturePipeline, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<PictureRow>& info) { return info.param.name; });

} // namespace
