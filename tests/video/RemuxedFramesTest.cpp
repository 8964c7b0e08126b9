// Files made from other files by ffmpeg's command line, as people make them: a raw H.264 stream
// or an AVI copied into MP4 (no composition times: the display order is the decoder's), an MP4
// copied into AVI (an empty chunk after every frame), MPEG-TS pieces joined end to end (their
// times restart, their picture sizes differ). Every row, asked for in any order, is the picture a
// plain linear decode presents for it at its own size; the row of an empty chunk repeats the
// picture before it. A stream of recovery points (x264's intra refresh) has every row too.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/FfmpegProgram.h"
#include "fixtures/FrameOrders.h"
#include "fixtures/MediaFile.h"
#include "fixtures/ReferenceDecode.h"
#include "avifile/AviFile.h"
#include "engine/memory/FrameCache.h"
#include "support/TestMain.h"
#include "video/FrameTime.h"
#include "video/VideoStream.h"

namespace {

MediaFileOptions Source(const char* container, const char* encoder, int frames, int gop, int bframes, int width = 64,
                        int height = 48)
{
  MediaFileOptions o;
  o.container = container;
  o.encoder = encoder;
  o.frames = frames;
  o.gopSize = gop;
  o.maxBFrames = bframes;
  o.width = width;
  o.height = height;
  return o;
}

// x264's intra refresh: one IDR picture, then recovery points that the containers mark as keys,
// from which a decode shows nothing until a column of intra blocks has swept the picture.
MediaFileOptions IntraRefresh(MediaFileOptions o)
{
  o.encoderOptions = "intra-refresh=1";
  return o;
}

MediaFileOptions OpenGop(MediaFileOptions o)
{
  o.openGop = true;
  return o;
}

// Writes source as dir/name.sourceExtension, then copies its streams into path with ffmpeg,
// inputArgs before its -i.
bool Copied(const MediaFileOptions& source, const char* sourceExtension, const QStringList& inputArgs,
            const QString& dir, const QString& path)
{
  const QString from = dir + "/source." + sourceExtension;
  return WriteMediaFile(QFile::encodeName(from).toStdString(), source) &&
         RunFfmpegProgram(inputArgs + QStringList{"-i", from, "-c", "copy", path});
}

// MPEG-TS pieces written one by one and joined byte for byte, as `cat` joins them.
bool Joined(const std::vector<MediaFileOptions>& pieces, const QString& dir, const QString& path)
{
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly))
    return false;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const QString piece = dir + "/piece" + QString::number(k) + ".ts";
    QFile in(piece);
    if (!WriteMediaFile(QFile::encodeName(piece).toStdString(), pieces[k]) || !in.open(QIODevice::ReadOnly) ||
        out.write(in.readAll()) <= 0)
      return false;
  }
  return true;
}

struct RemuxCase
{
  const char* name;
  const char* extension;
  std::function<bool(const QString& dir, const QString& path)> make;
  int rowsPerPicture; // 2: an empty chunk follows every picture
  int largeWidth;     // when not 0, some pictures are this wide and the others narrower
  bool steady = false; // the rows' times run on at 25 a second, across the joins of pieces too
};

const std::vector<RemuxCase>& Cases()
{
  static const std::vector<RemuxCase> cases = {
    {"mp4_from_raw_h264", "mp4",
     [](const QString& dir, const QString& path) {
       return Copied(Source("h264", "libx264", 40, 12, 2), "h264", {"-r", "25"}, dir, path);
     },
     1, 0},
    {"mp4_from_raw_h264_open_gop", "mp4",
     [](const QString& dir, const QString& path) {
       return Copied(OpenGop(Source("h264", "libx264", 40, 8, 3)), "h264", {"-r", "25"}, dir, path);
     },
     1, 0},
    {"mp4_from_raw_hevc", "mp4",
     [](const QString& dir, const QString& path) {
       return Copied(Source("hevc", "libx265", 40, 8, 2), "hevc", {"-r", "25"}, dir, path);
     },
     1, 0},
    {"mp4_from_avi_h264", "mp4",
     [](const QString& dir, const QString& path) {
       return Copied(Source("avi", "libx264", 40, 12, 2), "avi", {}, dir, path);
     },
     1, 0},
    {"mp4_from_avi_mpeg4", "mp4",
     [](const QString& dir, const QString& path) {
       return Copied(Source("avi", "mpeg4", 40, 12, 2), "avi", {}, dir, path);
     },
     1, 0},
    {"avi_from_mp4_h264", "avi",
     [](const QString& dir, const QString& path) {
       return Copied(Source("mp4", "libx264", 40, 12, 2), "mp4", {}, dir, path);
     },
     2, 0},
    {"avi_from_mp4_mpeg4", "avi",
     [](const QString& dir, const QString& path) {
       return Copied(Source("mp4", "mpeg4", 40, 12, 2), "mp4", {}, dir, path);
     },
     2, 0},
    {"mp4_intra_refresh", "mp4",
     [](const QString& dir, const QString& path) {
       return WriteMediaFile(QFile::encodeName(path).toStdString(), IntraRefresh(Source("mp4", "libx264", 50, 12, 0)));
     },
     1, 0},
    {"mkv_intra_refresh", "mkv",
     [](const QString& dir, const QString& path) {
       return Copied(IntraRefresh(Source("mp4", "libx264", 50, 12, 0)), "mp4", {}, dir, path);
     },
     1, 0},
    {"avi_intra_refresh", "avi",
     [](const QString& dir, const QString& path) {
       return WriteMediaFile(QFile::encodeName(path).toStdString(), IntraRefresh(Source("avi", "libx264", 50, 12, 0)));
     },
     1, 0},
    {"ts_pieces_joined", "ts",
     [](const QString& dir, const QString& path) {
       return Joined({Source("mpegts", "libx264", 20, 10, 2), Source("mpegts", "libx264", 20, 10, 2, 128, 96),
                      Source("mpegts", "libx264", 20, 10, 2)},
                     dir, path);
     },
     1, 128, true},
  };
  return cases;
}

void PrintTo(const RemuxCase& c, std::ostream* os)
{
  *os << c.name;
}

class RemuxedFramesTest : public ::testing::TestWithParam<RemuxCase>
{
protected:
  void SetUp() override
  {
    if (!FfmpegProgramAvailable())
      GTEST_SKIP() << "no ffmpeg program";
    const RemuxCase& c = GetParam();
    const QString dir = TestTempDir() + "/" + c.name;
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString path = dir + "/" + c.name + "." + c.extension;
    ASSERT_TRUE(c.make(dir, path)) << "could not make " << c.name;
    path_ = QFile::encodeName(path).toStdString();
  }
  std::string path_;
};

TEST_P(RemuxedFramesTest, EveryRowInAnyOrderIsTheLinearDecodesPicture)
{
  const RemuxCase& c = GetParam();
  const std::vector<QImage> linear = DecodeAllFramesAsTheServiceConverts(path_);
  ASSERT_GE(linear.size(), 30u) << "the fixture itself";
  if (c.largeWidth > 0) {
    int large = 0;
    for (const QImage& img : linear)
      large += img.width() == c.largeWidth ? 1 : 0;
    ASSERT_GT(large, 0) << "the fixture itself";
    ASSERT_LT(large, static_cast<int>(linear.size())) << "the fixture itself";
  }
  const int rows = static_cast<int>(linear.size()) * c.rowsPerPicture;
  const auto expected = [&](int row) { return PictureChecksum(linear[static_cast<size_t>(row / c.rowsPerPicture)]); };

  TVideoStream stream = OpenVideoStream(path_);
  ASSERT_NE(stream, nullptr);
  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
  ASSERT_EQ(info.dwLength, static_cast<DWORD>(rows));
  // The rows follow the file's own order: their times rise from row to row.
  for (int r = 1; r < rows; ++r)
    EXPECT_GT(GetVideoFrameTime(stream, r), GetVideoFrameTime(stream, r - 1)) << "row " << r;
  if (c.steady)
    for (int r = 0; r < rows; ++r)
      EXPECT_EQ(GetVideoFrameTime(stream, r), FrameStartMicroseconds(25, 1, r)) << "row " << r;
  CloseVideoStream(stream);

  // Pictures kept between requests change what is decoded, never what comes out.
  const std::vector<int> order = FrameRequestOrder(rows);
  QImage img;
  const std::unique_ptr<void, void (*)(void*)> defaultBudget(&img, [](void*) { FrameCache::SetDefaultBudget(-1); });
  for (const auto& [budgetName, budget] : {std::pair{"default", int64_t{-1}}, std::pair{"tiny", int64_t{32} << 10},
                                           std::pair{"none", int64_t{0}}}) {
    SCOPED_TRACE(std::string("cache ") + budgetName);
    FrameCache::SetDefaultBudget(budget);
    TVideoStream again = OpenVideoStream(path_);
    ASSERT_NE(again, nullptr);
    for (int r : order) {
      ASSERT_TRUE(GetVideoFrame(again, img, r)) << c.name << ": row " << r;
      EXPECT_EQ(PictureChecksum(img), expected(r)) << c.name << ": row " << r << " differs";
    }
    CloseVideoStream(again);
  }
  FrameCache::SetDefaultBudget(-1);

  // The first request of a fresh stream, anywhere.
  for (int r : {rows - 1, rows / 2, rows / 2 + 1, 13, 1}) {
    TVideoStream fresh = OpenVideoStream(path_);
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(GetVideoFrame(fresh, img, r)) << c.name << ": first request, row " << r;
    EXPECT_EQ(PictureChecksum(img), expected(r)) << c.name << ": first request, row " << r;
    CloseVideoStream(fresh);
  }
  EXPECT_EQ(AVIFileUseCount(), 0);
}

std::string CaseName(const ::testing::TestParamInfo<RemuxCase>& info)
{
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Remuxes, RemuxedFramesTest, ::testing::ValuesIn(Cases()), CaseName);

} // namespace
