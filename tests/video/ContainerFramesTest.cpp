// Files in containers other than AVI, made by FFmpeg's encoders and muxers: the record gives the
// count a full decode presents, the coded size and the rate, and every frame, asked for in any
// order, is the picture a plain linear libavformat + libavcodec decode presents at its position.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/CodecAvi.h"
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

struct ContainerCase
{
  const char* name;
  const char* extension;
  MediaFileOptions options;
  int rateNum; // the record's rate, reduced; 0: not checked
  int rateDen;
};

// Leaves the rate, the lead-in and the remaining options at their defaults; the cases that expect
// 25/1 rely on that default rate.
MediaFileOptions Make(const char* container, const char* encoder, int frames, int gop, int bframes,
                      const char* pixelFormat = "yuv420p")
{
  MediaFileOptions o;
  o.container = container;
  o.encoder = encoder;
  o.frames = frames;
  o.gopSize = gop;
  o.maxBFrames = bframes;
  o.pixelFormat = pixelFormat;
  return o;
}

MediaFileOptions EditList()
{
  // The video starts at frame 7, between the key frames 0 and 10, with B-frames around it.
  MediaFileOptions o = Make("mp4", "libx264", 30, 10, 2);
  // The test then expects 30 - 7 = 23 pictures, and position 0 must show source frame 7.
  o.leadIn = 7;
  return o;
}

MediaFileOptions OpenGop()
{
  // In an open group, B-frames shown before a key frame may refer to the group before it, so
  // starting to decode at that key frame is not enough to get them right.
  MediaFileOptions o = Make("mp4", "libx264", 30, 8, 3);
  o.openGop = true;
  return o;
}

MediaFileOptions VariableRate()
{
  MediaFileOptions o = Make("matroska", "libx264", 24, 8, 2);
  o.rateNum = 1000; // milliseconds
  long long t = 0;
  for (int i = 0; i < o.frames; ++i) {
    // The ticks run 0, 80, 100, 120, 200, 220 and so on; the 24th and last is 940.
    o.ticks.push_back(t);
    t += i % 3 == 0 ? 80 : 20; // bursts and pauses
  }
  return o;
}

MediaFileOptions WithCover()
{
  MediaFileOptions o = Make("mp4", "libx264", 12, 6, 2);
  o.coverArt = true;
  return o;
}

MediaFileOptions Ntsc(MediaFileOptions o)
{
  o.rateNum = 30000;
  o.rateDen = 1001;
  return o;
}

const std::vector<ContainerCase>& Cases()
{
  // The numbers after the options are the rate the record must give; 0, 0 skips that check, as for
  // the edit list and the variable rate.
  static const std::vector<ContainerCase> cases = {
    {"mp4_h264_bframes", "mp4", Make("mp4", "libx264", 30, 10, 2), 25, 1},
    {"mp4_h264_open_gop", "mp4", OpenGop(), 25, 1},
    {"mp4_h264_edit_list", "mp4", EditList(), 0, 0},
    {"mp4_h264_cover_art", "m4v", WithCover(), 25, 1},
    {"mov_h264_ntsc", "mov", Ntsc(Make("mov", "libx264", 20, 10, 2)), 30000, 1001},
    {"mov_prores", "mov", Make("mov", "prores_ks", 8, 1, 0, "yuv422p10le"), 25, 1},
    {"mp4_hevc", "mp4", Make("mp4", "libx265", 24, 8, 2), 25, 1},
    {"mkv_h264_vfr", "mkv", VariableRate(), 0, 0},
    {"mkv_h264_open_gop", "mkv", [] { MediaFileOptions o = OpenGop(); o.container = "matroska"; return o; }(), 25, 1},
    {"webm_vp9", "webm", Make("webm", "libvpx-vp9", 20, 8, 0), 25, 1},
    {"webm_vp8", "webm", Make("webm", "libvpx", 20, 8, 0), 25, 1},
    {"mkv_av1", "mkv", Make("matroska", "libaom-av1", 10, 5, 0), 25, 1},
    {"ts_mpeg2", "ts", Make("mpegts", "mpeg2video", 30, 12, 2), 25, 1},
    {"ts_h264", "m2ts", Make("mpegts", "libx264", 30, 10, 2), 25, 1},
    {"mpg_mpeg2", "mpg", Make("mpeg", "mpeg2video", 24, 12, 2), 25, 1},
    {"flv_h264", "flv", Make("flv", "libx264", 20, 10, 0), 0, 0},
    {"asf_wmv2", "wmv", Make("asf", "wmv2", 16, 8, 0), 0, 0},
    {"3gp_mpeg4", "3gp", Make("3gp", "mpeg4", 16, 8, 0), 25, 1},
    {"ogv_theora", "ogv", Make("ogg", "libtheora", 16, 8, 0), 25, 1},
  };
  return cases;
}

// Has to stay in the namespace of ContainerCase, where GoogleTest finds it by argument-dependent
// lookup.
void PrintTo(const ContainerCase& c, std::ostream* os)
{
  *os << c.name;
}

// The frame number written in the eight cells of the bottom band (see CodecAviSourceFrame).
int ReadFrameNumber(const QImage& img)
{
  // At 64x48 the cells start at x = 32, each 4 wide, and the band starts at y = 36. Only the
  // middle of a cell is read (x 33 to 34 and y 39 to 44 for the first), away from edges that
  // compression blurs.
  const int w = img.width(), h = img.height();
  const int half = w / 2, cell = std::max(1, (w - half) / 8), top = h * 3 / 4;
  int value = 0;
  for (int bit = 0; bit < 8; ++bit) {
    int sum = 0, n = 0;
    for (int y = top + (h - top) / 4; y < h - (h - top) / 4; ++y)
      for (int x = half + bit * cell + cell / 4; x < half + bit * cell + (3 * cell) / 4; ++x) {
        sum += qGray(img.pixel(x, y));
        ++n;
      }
    // The leftmost cell is the highest bit: frame 7 has only its last three cells bright. A cell
    // too narrow to have a middle counts as 0.
    value = value * 2 + (n > 0 && sum / n > 128 ? 1 : 0);
  }
  return value;
}

class ContainerFramesTest : public ::testing::TestWithParam<ContainerCase>
{
protected:
  // A skip or a failed assertion here keeps the test body from running, so the body can count on a
  // complete file at path_.
  void SetUp() override
  {
    const ContainerCase& c = GetParam();
    if (!MediaFileAvailable(c.options))
      GTEST_SKIP() << "this FFmpeg cannot write " << c.options.encoder << " in " << c.options.container;
    path_ = (TestTempDir() + "/" + c.name + "." + c.extension).toStdString();
    ASSERT_TRUE(WriteMediaFile(path_, c.options)) << "could not write " << c.name;
  }
  std::string path_;
};

TEST_P(ContainerFramesTest, RecordAndEveryFrameInAnyOrderMatchTheLinearDecode)
{
  const ContainerCase& c = GetParam();
  const MediaFileOptions& o = c.options;
  const std::vector<QImage> linear = DecodeAllFramesAsTheServiceConverts(path_);
  const int n = o.frames - o.leadIn;
  ASSERT_EQ(static_cast<int>(linear.size()), n) << "the fixture itself";
  // The linear decode shows the source frames in order, the edit list's lead-in left out.
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(ReadFrameNumber(linear[static_cast<size_t>(i)]), i + o.leadIn) << "linear frame " << i;

  TVideoStream stream = OpenVideoStream(path_);
  ASSERT_NE(stream, nullptr);
  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.fccType, streamtypeVIDEO);
  EXPECT_EQ(info.dwLength, static_cast<DWORD>(n));
  EXPECT_EQ(info.rcFrame.right, o.width);
  EXPECT_EQ(info.rcFrame.bottom, o.height);
  EXPECT_GT(info.dwSuggestedBufferSize, 0u);
  if (c.rateNum > 0) {
    EXPECT_EQ(info.dwRate, static_cast<DWORD>(c.rateNum));
    EXPECT_EQ(info.dwScale, static_cast<DWORD>(c.rateDen));
  }

  const std::vector<int> order = FrameRequestOrder(n);
  // Pictures kept between requests change what is decoded, never what comes out: with the
  // default budget, a budget of a few small pictures, and none.
  QImage img;
  for (const auto& [budgetName, budget] : {std::pair{"default", int64_t{-1}}, std::pair{"tiny", int64_t{32} << 10},
                                           std::pair{"none", int64_t{0}}}) {
    SCOPED_TRACE(std::string("cache ") + budgetName);
    FrameCache::SetDefaultBudget(budget);
    TVideoStream again = OpenVideoStream(path_);
    ASSERT_NE(again, nullptr);
    for (int i : order) {
      ASSERT_TRUE(GetVideoFrame(again, img, i)) << c.name << ": frame " << i;
      EXPECT_EQ(PictureChecksum(img), PictureChecksum(linear[static_cast<size_t>(i)])) << c.name << ": frame " << i << " differs";
    }
    CloseVideoStream(again);
  }
  FrameCache::SetDefaultBudget(-1);

  // The first request of a fresh stream, anywhere: a later group's first pictures included.
  for (int i : {n - 1, n / 2, n / 2 + 1, o.gopSize, o.gopSize + 1, 1}) {
    if (i < 0 || i >= n)
      continue;
    TVideoStream fresh = OpenVideoStream(path_);
    ASSERT_NE(fresh, nullptr);
    QImage first;
    ASSERT_TRUE(GetVideoFrame(fresh, first, i)) << c.name << ": first request, frame " << i;
    EXPECT_EQ(PictureChecksum(first), PictureChecksum(linear[static_cast<size_t>(i)])) << c.name << ": first request, frame " << i;
    CloseVideoStream(fresh);
  }

  for (int i : order) {
    ASSERT_TRUE(GetVideoFrame(stream, img, i)) << c.name << ": frame " << i;
    EXPECT_EQ(PictureChecksum(img), PictureChecksum(linear[static_cast<size_t>(i)])) << c.name << ": frame " << i << " differs";
  }
  QImage kept = img;
  EXPECT_FALSE(GetVideoFrame(stream, kept, -1));
  EXPECT_FALSE(GetVideoFrame(stream, kept, n));
  CloseVideoStream(stream);
  EXPECT_EQ(AVIFileUseCount(), 0);
}

// GoogleTest accepts only letters, digits and underscores here and needs each name to be unique,
// which binds the names in Cases().
std::string CaseName(const ::testing::TestParamInfo<ContainerCase>& info)
{
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Containers, ContainerFramesTest, ::testing::ValuesIn(Cases()), CaseName);

// A variable rate keeps every picture at its own time; the record gives the frames over the
// stream's length.
TEST(ContainerRecordTest, VariableRateGivesTheFramesOverTheLength)
{
  const MediaFileOptions o = VariableRate();
  if (!MediaFileAvailable(o))
    GTEST_SKIP();
  const std::string path = (TestTempDir() + "/vfr.mkv").toStdString();
  ASSERT_TRUE(WriteMediaFile(path, o));
  TVideoStream stream = OpenVideoStream(path);
  ASSERT_NE(stream, nullptr);
  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
  ASSERT_GT(info.dwScale, 0u);
  // 24 pictures over 8 times (80 + 20 + 20) ms: 23 intervals in 0.92 s, and the last picture lasts
  // as long as the one before it, 20 ms: 24 pictures in 0.94 s.
  const double length = (o.ticks.back() - o.ticks.front() + 20) / 1000.0;
  EXPECT_DOUBLE_EQ(static_cast<double>(info.dwRate) / info.dwScale, o.frames / length);
  CloseVideoStream(stream);
}

// The video stream is found behind an audio stream, and cover art is not taken for video.
TEST(ContainerRecordTest, StreamsAreTheContainersWithoutCoverArt)
{
  MediaFileOptions o = Make("matroska", "libx264", 6, 6, 0);
  o.audioFirst = true;
  if (!MediaFileAvailable(o))
    GTEST_SKIP();
  const std::string path = (TestTempDir() + "/audio_first.mkv").toStdString();
  ASSERT_TRUE(WriteMediaFile(path, o));
  // Goes through the AVIFile calls directly, as the test has to pick streams by type and index.
  // AVIFileExit below balances this call.
  AVIFileInit();
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
  PAVISTREAM first = nullptr, video = nullptr;
  // Type 0 matches any stream, so this is the audio written first; the next call counts video
  // streams alone and finds its index 0 behind it.
  ASSERT_EQ(AVIFileGetStream(file, &first, 0, 0), AVIERR_OK);
  ASSERT_EQ(AVIFileGetStream(file, &video, streamtypeVIDEO, 0), AVIERR_OK);
  PAVISTREAM none = nullptr;
  // Index 1 would be a second video stream. The request must fail and leave the pointer null.
  EXPECT_NE(AVIFileGetStream(file, &none, streamtypeVIDEO, 1), AVIERR_OK);
  EXPECT_EQ(none, nullptr);
  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfoA(first, &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.fccType, streamtypeAUDIO);
  // An audio stream has no pictures, so asking it for a frame decoder must give null.
  EXPECT_EQ(AVIStreamGetFrameOpen(first, nullptr), nullptr);
  ASSERT_EQ(AVIStreamInfoA(video, &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.fccType, streamtypeVIDEO);
  EXPECT_EQ(info.dwLength, 6u);
  // Both streams are released before the file they came from, and the file before the library is
  // shut down.
  AVIStreamRelease(first);
  AVIStreamRelease(video);
  AVIFileRelease(file);
  AVIFileExit();

  // Cover art written as the first stream: the first stream is still the video.
  MediaFileOptions covered = WithCover();
  const std::string coverPath = (TestTempDir() + "/cover.mp4").toStdString();
  ASSERT_TRUE(WriteMediaFile(coverPath, covered));
  TVideoStream stream = OpenVideoStream(coverPath);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.fccType, streamtypeVIDEO);
  // All 12 pictures are expected; a cover taken for the video would not give that length.
  EXPECT_EQ(info.dwLength, static_cast<DWORD>(covered.frames));
  CloseVideoStream(stream);
}

} // namespace

namespace {

// Frame times of files whose pictures are not one constant step apart, with B-frames: each row's
// time is its picture's presentation time as ffprobe's frame times give it.
struct TimesCase
{
  const char* name;
  const char* extension;
  MediaFileOptions options;
  // When not empty, the file is the one written above copied into this container by ffmpeg.
  const char* copiedInto;
};

MediaFileOptions Bursts(const char* container)
{
  MediaFileOptions o = Make(container, "libx264", 40, 10, 3);
  o.rateNum = 1000; // milliseconds
  long long t = 0;
  for (int i = 0; i < o.frames; ++i) {
    o.ticks.push_back(t);
    t += i % 7 < 3 ? 20 : (i % 7 == 3 ? 500 : 60); // a screen recording: bursts, a pause, steady frames
  }
  return o;
}

class FrameTimesTest : public ::testing::TestWithParam<TimesCase>
{
};

void PrintTo(const TimesCase& c, std::ostream* os)
{
  *os << c.name;
}

TEST_P(FrameTimesTest, EachRowStartsAtItsPicturesPresentationTime)
{
  const TimesCase& c = GetParam();
  if (!MediaFileAvailable(c.options))
    GTEST_SKIP();
  std::string path = (TestTempDir() + "/times_" + c.name + "." + c.extension).toStdString();
  ASSERT_TRUE(WriteMediaFile(path, c.options));
  if (*c.copiedInto) {
    if (!FfmpegProgramAvailable())
      GTEST_SKIP() << "no ffmpeg program";
    const std::string copy = (TestTempDir() + "/times_" + c.name + "_copy." + c.copiedInto).toStdString();
    ASSERT_TRUE(RunFfmpegProgram({"-i", QString::fromStdString(path), "-c", "copy", QString::fromStdString(copy)}));
    path = copy;
  }
  const std::vector<int64_t> expected = FfmpegFrameStarts(path);
  const std::vector<QImage> linear = DecodeAllFramesAsTheServiceConverts(path);
  ASSERT_EQ(expected.size(), linear.size());
  // An MP4's edit list may end before a last picture that has no duration.
  ASSERT_GE(static_cast<int>(expected.size()), c.options.frames - 1) << "the fixture itself";

  TVideoStream stream = OpenVideoStream(path);
  ASSERT_NE(stream, nullptr);
  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
  ASSERT_EQ(info.dwLength, static_cast<DWORD>(expected.size()));
  for (int i = 0; i < static_cast<int>(expected.size()); ++i)
    EXPECT_EQ(GetVideoFrameTime(stream, i), expected[static_cast<size_t>(i)]) << c.name << ": row " << i;
  // The frame on show at each picture's time is that picture, and it is the one the row shows.
  const auto startOf = [&](int32_t i) { return GetVideoFrameTime(stream, i); };
  QImage img;
  for (int i = 0; i < static_cast<int>(expected.size()); ++i) {
    EXPECT_EQ(FindFrameAt(static_cast<int32_t>(expected.size()), expected[static_cast<size_t>(i)], startOf), i);
    ASSERT_TRUE(GetVideoFrame(stream, img, i)) << i;
    EXPECT_EQ(PictureChecksum(img), PictureChecksum(linear[static_cast<size_t>(i)])) << c.name << ": row " << i;
  }
  CloseVideoStream(stream);
}

std::string TimesCaseName(const ::testing::TestParamInfo<TimesCase>& info)
{
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(VariableRates, FrameTimesTest,
                         ::testing::Values(TimesCase{"mp4_bframes", "mp4", Bursts("mp4"), ""},
                                           TimesCase{"mov_bframes", "mov", Bursts("mov"), ""},
                                           TimesCase{"mkv_copied_into_mp4", "mkv", Bursts("matroska"), "mp4"},
                                           TimesCase{"mkv_bframes", "mkv", Bursts("matroska"), ""},
                                           TimesCase{"mp4_constant_rate", "mp4", Make("mp4", "libx264", 30, 10, 3), ""}),
                         TimesCaseName);

} // namespace
