// The scrub bar under the picture as a person drags it, in a French session: the picture follows
// the drag, and once the pointer lets go it is the exact frame of the row the bar stopped on (not
// the key frame before it), which "Copier" copies.
#include <QFile>
#include <QImage>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "e2e/Desktop.h"
#include "e2e/ScreenPictures.h"
#include "fixtures/CodecAvi.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

constexpr QPoint kCopier {49 + 8 + 24, 18};
constexpr int kFrames = 80;
constexpr int kGroup = 20;
// The bar's place in the window's client area: under the picture, over the status bar (19 pixels),
// 18 pixels high; its track starts 6 pixels in from the picture area's sides. The list panel is
// 216 pixels wide and the splitter's handle 3.
constexpr int kStatusBar = 19;
constexpr int kBarHeight = 18;
constexpr int kPictureLeft = 216 + 3;
constexpr int kTrackMargin = 6;

struct ScrubBarE2eTest : ::testing::Test
{
  Desktop desktop;
  QString work = TestTempDir();
  std::vector<QImage> frames;
  StillcutProgram program;
  qulonglong window = 0;

  QImage Shot() { return desktop.Screen().copy(desktop.Geometry(window)).convertToFormat(QImage::Format_RGB32); }

  // The frame shown at at once the picture has stayed the same for half a second; -1 for none.
  int Settled(const QPoint& at)
  {
    int last = -2, same = 0;
    for (int tries = 0; tries < 150 && same < 5; ++tries) {
      const QImage shot = Shot();
      int now = -1;
      for (int i = 0; i < kFrames && now < 0; ++i)
        if (ShowsAt(shot, frames[static_cast<size_t>(i)], at))
          now = i;
      same = now == last ? same + 1 : 0;
      last = now;
      QThread::msleep(100);
    }
    return same >= 5 ? last : -1;
  }

  void Mouse(const QStringList& args) { desktop.Run("xdotool", args); }
};

TEST_F(ScrubBarE2eTest, DraggingStopsOnTheExactFrameOfItsRow)
{
  ASSERT_TRUE(desktop.Started()) << "no X server could be started";
  if (!CodecAviEncoderAvailable(CodecAviCodec::H264))
    GTEST_SKIP() << "no H.264 encoder";
  // Key frames every 20 frames, B-frames between: a row inside a group is no key frame.
  CodecAviOptions o;
  o.codec = CodecAviCodec::H264;
  o.frames = kFrames;
  o.gopSize = kGroup;
  o.width = 160;
  o.height = 120;
  const std::string clip = QFile::encodeName(work + "/scrub.avi").toStdString();
  ASSERT_TRUE(WriteCodecAvi(clip, o));
  TVideoStream stream = OpenVideoStream(clip);
  for (int i = 0; i < kFrames; ++i) {
    QImage frame;
    ASSERT_TRUE(GetVideoFrame(stream, frame, i));
    frames.push_back(frame);
  }
  CloseVideoStream(stream);

  window = program.Show(desktop, work, {QString::fromStdString(clip)});
  ASSERT_NE(window, 0u) << "the main window did not appear";
  QPoint at {-1, -1};
  ASSERT_TRUE(WaitUntil([&] { return (at = Locate(Shot(), frames[0])).x() >= 0; }, 15000))
      << "frame 0 is not on screen after the open";

  const QRect client = desktop.Geometry(window);
  const int y = client.height() - kStatusBar - kBarHeight / 2;
  const int left = kPictureLeft + kTrackMargin;
  const int width = client.width() - kPictureLeft - 2 * kTrackMargin;
  ASSERT_GT(width, 100);
  const auto rowAt = [&](int x) {
    return static_cast<int>(std::lround(double(x - left) / (width - 1) * (kFrames - 1)));
  };
  const auto xOf = [&](int row) { return left + static_cast<int>(std::lround(double(row) / (kFrames - 1) * (width - 1))); };
  // A row in the middle of a group, far from its key frame.
  int target = 2 * kGroup + 13;
  const int stopX = xOf(target);
  target = rowAt(stopX);
  ASSERT_NE(target % kGroup, 0);

  Mouse({"mousemove", "--sync", QString::number(client.x() + xOf(2)), QString::number(client.y() + y)});
  Mouse({"mousedown", "1"});
  for (int x = xOf(2); x < stopX; x += 7) {
    Mouse({"mousemove", "--sync", QString::number(client.x() + x), QString::number(client.y() + y)});
    QThread::msleep(15);
  }
  Mouse({"mousemove", "--sync", QString::number(client.x() + stopX), QString::number(client.y() + y)});
  Mouse({"mouseup", "1"});

  const int shown = Settled(at);
  EXPECT_EQ(shown, target) << "the picture is not the frame of the row the bar stopped on";
  EXPECT_NE(shown, target / kGroup * kGroup) << "the key frame's picture stayed";

  // "Copier" takes the current row's frame: the same one.
  desktop.Click(window, kCopier.x(), kCopier.y());
  QImage copied;
  ASSERT_TRUE(WaitUntil([&] {
    copied = QImage::fromData(desktop.Clipboard("image/png"), "PNG");
    return !copied.isNull();
  }, 10000)) << "no picture on the clipboard";
  EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), frames[static_cast<size_t>(target)]);
}

} // namespace
