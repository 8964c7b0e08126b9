// Containers whose header misstates the picture size: the stream's own size decides. A stream of
// 320x256 under a header of 16384x16384 gives every frame of the same stream under an honest
// header, and the record tells its real size; the memory a stream is refused for is judged on
// its real size, whether the header states more or less than it.

#include <gtest/gtest.h>

#include <QFile>

#include <string>
#include <vector>

#include "fixtures/ContainerPatch.h"
#include "fixtures/MediaFile.h"
#include "fixtures/VideoLayer.h"
#include "avifile/AviFile.h"
#include "engine/memory/StreamMemory.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

struct MisstatedCase
{
  const char* name;
  const char* extension;
  const char* container;
  const char* encoder;
  AVCodecID codec;
};

const std::vector<MisstatedCase>& Cases()
{
  static const std::vector<MisstatedCase> cases = {
    {"h264_mp4", "mp4", "mp4", "libx264", AV_CODEC_ID_H264},
    {"hevc_mp4", "mp4", "mp4", "libx265", AV_CODEC_ID_HEVC},
    {"vp9_mp4", "mp4", "mp4", "libvpx-vp9", AV_CODEC_ID_VP9},
    {"av1_mp4", "mp4", "mp4", "libaom-av1", AV_CODEC_ID_AV1},
    {"h264_mkv", "mkv", "matroska", "libx264", AV_CODEC_ID_H264},
    {"vp9_webm", "webm", "webm", "libvpx-vp9", AV_CODEC_ID_VP9},
    {"av1_mkv", "mkv", "matroska", "libaom-av1", AV_CODEC_ID_AV1},
  };
  return cases;
}

std::string TempPath(const std::string& name)
{
  return QFile::encodeName(TestTempDir() + "/" + QString::fromStdString(name)).toStdString();
}

MediaFileOptions Options(const MisstatedCase& c, int width, int height)
{
  MediaFileOptions o;
  o.container = c.container;
  o.encoder = c.encoder;
  o.width = width;
  o.height = height;
  o.frames = 8;
  o.gopSize = 4;
  o.maxBFrames = 2;
  return o;
}

// The honest file at path, and a copy of it whose header states width x height.
bool WriteMisstated(const MisstatedCase& c, const MediaFileOptions& o, const std::string& honest,
                    const std::string& misstated, int width, int height)
{
  if (!WriteMediaFile(honest, o))
    return false;
  std::string bytes = fixtures::ReadFileBytes(honest);
  const bool patched = std::string(c.container) == "mp4"
                         ? fixtures::SetMp4PictureSize(bytes, width, height)
                         : fixtures::SetMatroskaPictureSize(bytes, o.width, o.height, width, height);
  return patched && fixtures::WriteFileBytes(misstated, bytes);
}

void PrintTo(const MisstatedCase& c, std::ostream* os)
{
  *os << c.name;
}

class MisstatedSizeTest : public ::testing::TestWithParam<MisstatedCase>
{
};

TEST_P(MisstatedSizeTest, AHeaderOfSixteenKGivesTheStreamsOwnFrames)
{
  const MisstatedCase& c = GetParam();
  const MediaFileOptions o = Options(c, 320, 256);
  if (!MediaFileAvailable(o))
    GTEST_SKIP() << "this FFmpeg cannot write " << c.encoder << " in " << c.container;
  const std::string honest = TempPath(std::string(c.name) + "." + c.extension);
  const std::string misstated = TempPath(std::string(c.name) + "_16k." + c.extension);
  ASSERT_TRUE(WriteMisstated(c, o, honest, misstated, 16384, 16384));

  const std::vector<QImage> expected = VideoLayerFrames(honest, o.frames);
  ASSERT_EQ(static_cast<int>(expected.size()), o.frames);

  TVideoStream stream = OpenVideoStream(misstated);
  QImage img;
  ASSERT_NE(stream, nullptr);
  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.dwLength, static_cast<DWORD>(o.frames));
  EXPECT_EQ(info.rcFrame.right, 320);
  EXPECT_EQ(info.rcFrame.bottom, 256);
  // Backwards, then forwards: every request from a fresh start and from a running decode.
  for (int i : {7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7}) {
    ASSERT_TRUE(GetVideoFrame(stream, img, i)) << i;
    EXPECT_TRUE(img == expected[static_cast<size_t>(i)]) << "frame " << i;
  }
  CloseVideoStream(stream);
  EXPECT_EQ(AVIFileUseCount(), 0);
}

// The budget is judged on the size the stream codes: a header that states more does not get a
// small stream refused, one that states less does not get a large stream in.
TEST_P(MisstatedSizeTest, TheMemoryBudgetJudgesTheStreamsOwnSize)
{
  const MisstatedCase& c = GetParam();
  struct Size
  {
    const char* name;
    int streamWidth, streamHeight;
    int statedWidth, statedHeight;
  };
  for (const Size& s : {Size{"stated larger", 320, 256, 4096, 4096}, Size{"stated smaller", 1280, 720, 256, 256}}) {
    SCOPED_TRACE(s.name);
    MediaFileOptions o = Options(c, s.streamWidth, s.streamHeight);
    o.frames = 2;
    if (!MediaFileAvailable(o))
      GTEST_SKIP() << "this FFmpeg cannot write " << c.encoder << " in " << c.container;
    const std::string honest = TempPath(std::string(c.name) + "_budget." + c.extension);
    const std::string misstated = TempPath(std::string(c.name) + "_budget_misstated." + c.extension);
    ASSERT_TRUE(WriteMisstated(c, o, honest, misstated, s.statedWidth, s.statedHeight));
    const int64_t needs = EstimateStreamMemory(c.codec, s.streamWidth, s.streamHeight);
    ASSERT_NE(needs, EstimateStreamMemory(c.codec, s.statedWidth, s.statedHeight));
    const int64_t previous = SetStreamMemoryBudget(needs - 1);
    EXPECT_EQ(OpenVideoResult(misstated), AVIERR_MEMORY);
    SetStreamMemoryBudget(needs);
    EXPECT_EQ(OpenVideoResult(misstated), AVIERR_OK);
    SetStreamMemoryBudget(previous);
    TVideoStream stream = OpenVideoStream(misstated);
    ASSERT_NE(stream, nullptr);
    QImage img;
    EXPECT_TRUE(GetVideoFrame(stream, img, 1));
    EXPECT_EQ(img.size(), QSize(s.streamWidth, s.streamHeight));
    CloseVideoStream(stream);
  }
  EXPECT_EQ(AVIFileUseCount(), 0);
}

std::string CaseName(const ::testing::TestParamInfo<MisstatedCase>& info)
{
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Containers, MisstatedSizeTest, ::testing::ValuesIn(Cases()), CaseName);

} // namespace
