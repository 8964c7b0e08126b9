// A phone's portrait video on a French desktop: the program started with the file, as "Open with"
// starts it, shows the picture upright and the turned size in the status bar.
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "e2e/Desktop.h"
#include "e2e/ScreenPictures.h"
#include "fileinfo/StatusTexts.h"
#include "fixtures/FilterReference.h"
#include "fixtures/TurnedVideo.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

TEST(TurnedVideoE2eTest, APortraitPhoneVideoShowsUprightWithItsTurnedSizeInTheStatusBar)
{
  if (!FfmpegProgramAvailable())
    GTEST_SKIP() << "no ffmpeg program";
  Desktop desktop;
  ASSERT_TRUE(desktop.Started()) << "no X server could be started";
  const QString work = TestTempDir();
  const QString video = work + "/portrait.mp4";
  ASSERT_TRUE(WriteTurnedMp4(video, 320, 180, 5, 90));
  const QImage upright = FfmpegUprightFrame(video, 0);
  ASSERT_EQ(upright.size(), QSize(180, 320));

  // What the window should show: the video layer's frame, upright as ffmpeg turns it, and the
  // size text for the stream.
  TVideoStream stream = OpenVideoStream(QFile::encodeName(video).toStdString());
  ASSERT_NE(stream, nullptr);
  QImage frame;
  ASSERT_TRUE(GetVideoFrame(stream, frame, 0));
  AVISTREAMINFOA info {};
  ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
  TStreamPicture picture;
  ASSERT_TRUE(GetStreamPicture(stream, picture));
  CloseVideoStream(stream);
  ASSERT_EQ(frame.size(), QSize(180, 320));
  EXPECT_LT(LargestColourDifference(frame, upright), 3.0);
  const QString size = QString::fromStdString(FrameSizePanelText(info, &picture));
  ASSERT_TRUE(size.startsWith("180x320 ")) << size.toStdString();

  StillcutProgram program;
  const qulonglong window = program.Show(desktop, work, {"portrait.mp4"});
  ASSERT_NE(window, 0u) << "the main window did not appear";
  // The window is shorter than the picture: its top part, which a turned picture would not show
  // there, is what the picture area shows.
  const QImage top = frame.copy(0, 0, 180, 180);
  QImage shot;
  const bool upShown = WaitUntil([&] {
    shot = desktop.Screen().copy(desktop.Geometry(window));
    return Shows(shot, top);
  }, 15000);
  if (!upShown && !qEnvironmentVariableIsEmpty("STILLCUT_SCREENSHOTS"))
    shot.save(qEnvironmentVariable("STILLCUT_SCREENSHOTS") + "/portrait-video.png");
  EXPECT_TRUE(upShown) << "the upright frame is not on screen";

  QImage strip;
  const bool sizeShown = WaitUntil([&] {
    const QRect client = desktop.Geometry(window);
    strip = desktop.Screen().copy(client).copy(0, client.height() - kStatusBarHeight, client.width(), kStatusBarHeight)
                .convertToFormat(QImage::Format_RGB32);
    return Shows(strip, TextInk(size, strip.pixel(strip.width() / 2, 1)));
  }, 15000);
  EXPECT_TRUE(sizeShown) << "\"" << size.toStdString() << "\" is not in the status bar";

  desktop.Run("wmctrl", {"-i", "-c", QString::number(window)});
  ASSERT_TRUE(program.waitForFinished(20000)) << "the program did not end";
  EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
