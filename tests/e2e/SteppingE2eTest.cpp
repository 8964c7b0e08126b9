// Moving through a long group of pictures as a person does: a key held down, then released, and
// single steps back from the end. Decoding runs behind the window; what the screen shows once it
// settles, and what "Copier" copies, is the frame of the current row.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>
#include <gtest/gtest.h>

#include <vector>

#include "e2e/Desktop.h"
#include "e2e/ScreenPictures.h"
#include "fixtures/CodecAvi.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

constexpr QPoint kOuvrir {24, 18};
constexpr QPoint kCopier {49 + 8 + 24, 18};
constexpr int kFrames = 60;

struct SteppingE2eTest : ::testing::Test
{
  Desktop desktop;
  QString work = TestTempDir();
  std::string clip;
  std::vector<QImage> frames; // every frame as the video layer decodes it
  StillcutProgram program;
  qulonglong window = 0;
  QPoint at {-1, -1}; // where the picture's top-left corner is in the window

  void SetUp() override
  {
    ASSERT_TRUE(desktop.Started()) << "no X server could be started";
    if (!CodecAviEncoderAvailable(CodecAviCodec::H264))
      GTEST_SKIP() << "no H.264 encoder";
    // H.264 with B-frames and a single keyframe: every step back decodes from the start.
    CodecAviOptions o;
    o.codec = CodecAviCodec::H264;
    o.frames = kFrames;
    o.gopSize = kFrames;
    o.width = 160;
    o.height = 120;
    clip = QFile::encodeName(work + "/long.avi").toStdString();
    ASSERT_TRUE(WriteCodecAvi(clip, o));
    TVideoStream stream = OpenVideoStream(clip);
    for (int i = 0; i < kFrames; ++i) {
      QImage frame;
      ASSERT_TRUE(GetVideoFrame(stream, frame, i));
      frames.push_back(frame);
    }
    CloseVideoStream(stream);

    window = program.Show(desktop, work);
    ASSERT_NE(window, 0u) << "the main window did not appear";

    desktop.Click(window, kOuvrir.x(), kOuvrir.y());
    ASSERT_NE(desktop.WaitForWindow("Ouvrir|Open"), 0u) << "the open dialog did not appear";
    desktop.Type(QString::fromStdString(clip));
    desktop.Key("Return");
    ASSERT_TRUE(desktop.WaitGone("Ouvrir|Open"));
    ASSERT_TRUE(WaitUntil([&] { return (at = Locate(Shot(), frames[0])).x() >= 0; }, 15000))
        << "frame 0 is not on screen after the open";
  }

  QImage Shot() { return desktop.Screen().copy(desktop.Geometry(window)).convertToFormat(QImage::Format_RGB32); }

  // The frame the picture area shows, or -1 when it shows none of them whole.
  int Shown()
  {
    const QImage shot = Shot();
    for (int i = 0; i < kFrames; ++i)
      if (ShowsAt(shot, frames[static_cast<size_t>(i)], at))
        return i;
    return -1;
  }

  // Waits until the same frame has shown for a moment; that frame, or -1.
  int Settled()
  {
    int last = -2;
    int same = 0;
    for (int tries = 0; tries < 200 && same < 5; ++tries) {
      const int now = Shown();
      same = now == last ? same + 1 : 0;
      last = now;
      QThread::msleep(100);
    }
    return same >= 5 ? last : -1;
  }
};

TEST_F(SteppingE2eTest, HeldKeyEndsOnTheCurrentRowsFrame)
{
  desktop.Run("xdotool", {"keydown", "Down"});
  QThread::msleep(1500);
  desktop.Run("xdotool", {"keyup", "Down"});
  const int shown = Settled();
  ASSERT_GT(shown, 0) << "the picture did not follow the key";

  // "Copier" copies the current row's frame: the one on screen.
  desktop.Click(window, kCopier.x(), kCopier.y());
  QImage copied;
  ASSERT_TRUE(WaitUntil([&] {
    copied = QImage::fromData(desktop.Clipboard("image/png"), "PNG");
    return !copied.isNull();
  }, 10000)) << "no picture on the clipboard";
  EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), frames[static_cast<size_t>(shown)]);

  // Held back up again, past the start.
  desktop.Run("xdotool", {"keydown", "Up"});
  QThread::msleep(4000);
  desktop.Run("xdotool", {"keyup", "Up"});
  EXPECT_EQ(Settled(), 0);
}

TEST_F(SteppingE2eTest, SteppingBackThroughALongGroupShowsEachRightFrame)
{
  desktop.Key("End");
  ASSERT_EQ(Settled(), kFrames - 1);
  for (int i = kFrames - 2; i >= kFrames - 12; --i) {
    desktop.Key("Up");
    ASSERT_TRUE(WaitUntil([&] { return Shown() == i; }, 10000)) << "frame " << i << " is not shown";
  }
  // And forward again, over frames kept from the way back.
  for (int i = kFrames - 11; i < kFrames; ++i) {
    desktop.Key("Down");
    ASSERT_TRUE(WaitUntil([&] { return Shown() == i; }, 10000)) << "frame " << i << " is not shown";
  }
}

} // namespace
