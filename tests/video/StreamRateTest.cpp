// The rate a video stream's record holds, for files whose headers leave it out or misstate it
// and for a variable rate: terms the status bar's signed arithmetic reads as the rate FFmpeg
// reads, texts that never divide by zero, and times that follow the same rate.
#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include "fileinfo/StatusTexts.h"
#include "fixtures/RateFiles.h"
#include "fixtures/TurnedVideo.h"
#include "support/ProcessLocale.h"
#include "support/TestMain.h"
#include "video/FrameTime.h"
#include "video/VideoStream.h"

namespace {

class StreamRateTest : public ::testing::TestWithParam<RateFile>
{
};

TEST_P(StreamRateTest, TheRecordsRateGivesTheTextsAndTheTimes)
{
  const RateFile& file = GetParam();
  const std::string path = QDir(TestTempDir()).filePath(file.name).toStdString();
  ASSERT_TRUE(file.write(path));
  TVideoStream stream = OpenVideoStream(path);
  ASSERT_NE(stream, nullptr);
  AVISTREAMINFOA info {};
  ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.dwLength, static_cast<DWORD>(file.frames));
  EXPECT_EQ(info.dwRate, file.rate);
  EXPECT_EQ(info.dwScale, file.scale);
  ForEachTextLocale([&] {
    EXPECT_EQ(FrameRatePanelText(info), file.rateText);
    EXPECT_EQ(RunningTimePanelText(info), file.runningText);
  });
  EXPECT_EQ(GetVideoFrameTime(stream, 0), 0);
  EXPECT_EQ(GetVideoFrameTime(stream, 1), file.secondFrame);
  CloseVideoStream(stream);
}

INSTANTIATE_TEST_SUITE_P(Files, StreamRateTest, ::testing::ValuesIn(RateFiles()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

// A variable rate: the running time the record's rate gives is the length the last panel shows,
// the last frame lasting as long as the one before it.
TEST(StreamRate, AtAVariableRateTheRunningTimeIsTheLength)
{
  const RateFile& file = RateFileNamed("fast_then_slow.mkv");
  const std::string path = QDir(TestTempDir()).filePath(file.name).toStdString();
  ASSERT_TRUE(file.write(path));
  TVideoStream stream = OpenVideoStream(path);
  ASSERT_NE(stream, nullptr);
  AVISTREAMINFOA info {};
  ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(GetVideoDuration(stream), 3000000);
  EXPECT_DOUBLE_EQ(info.dwLength / (static_cast<double>(info.dwRate) / info.dwScale), 3.0);
  EXPECT_EQ(GetVideoFrameTime(stream, 30), 600000);
  CloseVideoStream(stream);
}

// A stream without a single frame, as ffmpeg's command line writes one: texts without a division
// by zero.
TEST(StreamRate, AStreamWithoutFramesHasARateAndNoRunningTime)
{
  if (!FfmpegProgramAvailable())
    GTEST_SKIP() << "no ffmpeg program";
  const QString path = QDir(TestTempDir()).filePath("empty.wmv");
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25",
                          "-frames:v", "0", "-c:v", "wmv2", path});
  ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
  TVideoStream stream = OpenVideoStream(path.toStdString());
  ASSERT_NE(stream, nullptr);
  AVISTREAMINFOA info {};
  ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.dwLength, 0u);
  EXPECT_GE(static_cast<int32_t>(info.dwRate), 1);
  EXPECT_GE(static_cast<int32_t>(info.dwScale), 1);
  ForEachTextLocale([&] { EXPECT_EQ(RunningTimePanelText(info), "0 min 0 sec"); });
  CloseVideoStream(stream);
}

} // namespace
