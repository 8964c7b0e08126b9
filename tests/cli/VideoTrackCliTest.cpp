// stillcut-export --piste N: the Nth video track of a file with two (a camera's and a second
// angle's), listed by --info; the first when it is not given.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ExportRun.h"
#include "fixtures/TurnedVideo.h"

namespace {

// The two tracks differ in both picture size and length, so the size of a written image or the
// frame count tells which track was read.
TEST(VideoTrackCli, PisteTakesTheNthVideoTrackAndInfoListsThem)
{
  if (!FfmpegProgramAvailable())
    GTEST_SKIP() << "no ffmpeg program";
  QTemporaryDir dir;
  QProcess ffmpeg;
  // Both inputs are mapped explicitly because ffmpeg by default keeps a single video stream. At 10
  // frames a second, 1 second gives track 1 its 10 frames and 1.5 seconds gives track 2 its 15.
  ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc=size=64x48:rate=10:duration=1", "-f", "lavfi", "-i",
                          "testsrc2=size=96x64:rate=10:duration=1.5", "-map", "0", "-map", "1", "-c:v", "libx264",
                          "-pix_fmt", "yuv420p", dir.filePath("angles.mkv")});
  ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);

  const TRun info = RunExport(dir.path(), {"--info", "angles.mkv"});
  ASSERT_EQ(info.Status, 0) << info.Err.toStdString();
  // The line breaks on both sides pin the whole line, so a count such as 110 would not match.
  EXPECT_TRUE(info.Out.contains("\n10 images\n")) << info.Out.toStdString();
  EXPECT_TRUE(info.Out.endsWith("\nPiste vidéo 1 : h264 64x48\nPiste vidéo 2 : h264 96x64\n")) << info.Out.toStdString();
  const TRun second = RunExport(dir.path(), {"--info", "--piste", "2", "angles.mkv"});
  EXPECT_TRUE(second.Out.contains("\n15 images\n")) << second.Out.toStdString();

  const struct
  {
    QStringList args;
    QSize size;
  } runs[] = {{{}, QSize(64, 48)}, {{"--piste", "1"}, QSize(64, 48)}, {{"--piste", "2"}, QSize(96, 64)}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.args.join(' ').toStdString());
    // Frame 12 lies past the 10 frames of track 1 but within the 15 of track 2, so the exit status
    // alone already separates the tracks.
    const TRun done = RunExport(dir.path(), QStringList {"-y", "-f", "12", "-t", "png"} + run.args + QStringList {"angles.mkv"});
    if (run.size.width() == 64) {
      EXPECT_EQ(done.Status, 2) << "the first track has 10 frames: " << done.Err.toStdString();
      continue;
    }
    ASSERT_EQ(done.Status, 0) << done.Err.toStdString();
    // An unwritten or unreadable file loads as a null image of size 0x0, which fails here too.
    EXPECT_EQ(QImage(dir.filePath("angles-000012.png")).size(), run.size);
  }
  const TRun first = RunExport(dir.path(), {"-y", "-f", "1", "-t", "png", "angles.mkv"});
  ASSERT_EQ(first.Status, 0) << first.Err.toStdString();
  EXPECT_EQ(QImage(dir.filePath("angles-000001.png")).size(), QSize(64, 48));

  // A number past the last track gives status 1 and a message, while 0, which is no track number
  // at all, gives status 2.
  const TRun missing = RunExport(dir.path(), {"-f", "1", "--piste", "3", "angles.mkv"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_TRUE(missing.Err.contains("n'a pas de piste vidéo 3")) << missing.Err.toStdString();
  EXPECT_EQ(RunExport(dir.path(), {"--piste", "0", "angles.mkv"}).Status, 2);
}

} // namespace
