// A phone's portrait video on a French desktop: the program started with the file, as "Open with"
// starts it, shows the picture upright and the turned size in the status bar.
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "e2e/Desktop.h"
#include "fileinfo/StatusTexts.h"
#include "fixtures/TurnedVideo.h"
#include "platform/fonts/Fonts.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

constexpr int kStatusBarHeight = 19;

// Whether the picture appears, pixel for pixel, somewhere in the image.
bool Shows(const QImage& where, const QImage& picture)
{
  const QImage s = where.convertToFormat(QImage::Format_RGB32);
  const QImage p = picture.convertToFormat(QImage::Format_RGB32);
  if (p.isNull())
    return false;
  for (int y = 0; y + p.height() <= s.height(); ++y)
    for (int x = 0; x + p.width() <= s.width(); ++x) {
      bool all = true;
      for (int py = 0; all && py < p.height(); ++py)
        for (int px = 0; all && px < p.width(); ++px)
          all = s.pixel(x + px, y + py) == p.pixel(px, py);
      if (all)
        return true;
    }
  return false;
}

// The ink of a text as the status bar draws it (its font, black on the given face colour),
// cropped to the pixels that differ from the face.
QImage TextInk(const QString& text, QRgb face)
{
  const QFont font = WindowFont();
  QImage canvas(QFontMetrics(font).horizontalAdvance(text) + 8, kStatusBarHeight, QImage::Format_RGB32);
  canvas.fill(face);
  {
    QPainter painter(&canvas);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(canvas.rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }
  QRect ink;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      if (canvas.pixel(x, y) != face)
        ink |= QRect(x, y, 1, 1);
  return canvas.copy(ink);
}

// The largest of the three channels' mean differences between two pictures of one size.
double MeanDifference(const QImage& A, const QImage& B)
{
  const QImage a = A.convertToFormat(QImage::Format_RGB32), b = B.convertToFormat(QImage::Format_RGB32);
  double sums[3] = {0, 0, 0};
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sums[0] += std::abs(qRed(p) - qRed(q));
      sums[1] += std::abs(qGreen(p) - qGreen(q));
      sums[2] += std::abs(qBlue(p) - qBlue(q));
    }
  return std::max({sums[0], sums[1], sums[2]}) / (double(a.width()) * a.height());
}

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
  EXPECT_LT(MeanDifference(frame, upright), 3.0);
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
