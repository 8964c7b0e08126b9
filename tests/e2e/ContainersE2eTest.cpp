// Videos in containers other than AVI, as a person meets them: "Open with" from a file manager
// (the program started with the file's name), and a name typed in the open dialog.
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include "e2e/Desktop.h"
#include "e2e/ScreenPictures.h"
#include "fixtures/MediaFile.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

constexpr QPoint kOuvrir {24, 18};

struct ContainersE2eTest : ::testing::Test
{
  Desktop desktop;
  QString work = TestTempDir();
  std::string clip;
  StillcutProgram program;
  qulonglong window = 0;

  void SetUp() override
  {
    ASSERT_TRUE(desktop.Started()) << "no X server could be started";
    MediaFileOptions o; // H.264 with B-frames in MP4, as phones and cameras write them
    o.width = 160;
    o.height = 120;
    o.frames = 12;
    if (!MediaFileAvailable(o))
      GTEST_SKIP() << "no H.264 encoder";
    clip = QFile::encodeName(work + "/phone clip.mp4").toStdString();
    ASSERT_TRUE(WriteMediaFile(clip, o));
  }

  void Start(const QStringList& args)
  {
    window = program.Show(desktop, work, args);
    ASSERT_NE(window, 0u) << "the main window did not appear";
  }

  QImage Frame(int index)
  {
    TVideoStream stream = OpenVideoStream(clip);
    QImage frame;
    EXPECT_TRUE(GetVideoFrame(stream, frame, index));
    CloseVideoStream(stream);
    return frame;
  }

  bool OnScreen(const QImage& frame)
  {
    return WaitUntil([&] { return Shows(desktop.Screen().copy(desktop.Geometry(window)), frame); }, 15000);
  }
};

TEST_F(ContainersE2eTest, FileNamedOnTheCommandLineOpensAtStart)
{
  // A name relative to the folder it was started in, as a terminal passes it.
  Start({"phone clip.mp4"});
  EXPECT_TRUE(OnScreen(Frame(0))) << "frame 0 is not on screen after the start";
  desktop.Key("End");
  EXPECT_TRUE(OnScreen(Frame(11))) << "the last frame is not on screen";
}

TEST_F(ContainersE2eTest, NameTypedInTheOpenDialogOpens)
{
  Start({});
  desktop.Click(window, kOuvrir.x(), kOuvrir.y());
  ASSERT_NE(desktop.WaitForWindow("Ouvrir|Open"), 0u) << "the open dialog did not appear";
  desktop.Type(QString::fromStdString(clip));
  desktop.Key("Return");
  ASSERT_TRUE(desktop.WaitGone("Ouvrir|Open"));
  EXPECT_TRUE(OnScreen(Frame(0))) << "frame 0 is not on screen after the open";
  desktop.Key("Down Down");
  EXPECT_TRUE(OnScreen(Frame(2))) << "frame 2 is not on screen";
}

} // namespace
