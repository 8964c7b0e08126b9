// The picture's "Piste vidéo" submenu: a file with two video tracks lists both, the first on
// show; choosing the second opens it as a new video (its rows, its status bar), after asking when
// rows are checked; the next file opens with its first track again.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/CheckListBox.h"
#include "app/Image.h"
#include "app/Unit1.h"
#include "app/VideoTrackChoices.h"
#include "fixtures/TurnedVideo.h"
#include "support/TestMain.h"

namespace {

// Answers the next modal question with Button, from inside its own event loop.
void AnswerNextQuestion(QMessageBox::StandardButton Button, QString* Text)
{
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, Button, Text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
      return;
    timer->stop();
    timer->deleteLater();
    *Text = box->text();
    box->button(Button)->click();
  });
  timer->start();
}

struct VideoTrackWindowTest : ::testing::Test
{
  QTemporaryDir dir;
  std::string video;
  TForm1 form;

  void SetUp() override
  {
    if (!FfmpegProgramAvailable())
      GTEST_SKIP() << "no ffmpeg program";
    // A camera's 10 frames at 64x48 and a second angle's 15 at 96x64.
    const QString path = dir.filePath("angles.mkv");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc=size=64x48:rate=10:duration=1", "-f", "lavfi", "-i",
                            "testsrc2=size=96x64:rate=10:duration=1.5", "-map", "0", "-map", "1", "-c:v", "libx264",
                            "-pix_fmt", "yuv420p", path});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    video = QFile::encodeName(path).toStdString();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.OpenVideo(video);
    ASSERT_EQ(form.CheckListBox1->Count(), 10);
  }

  QAction* Track(int k) const { return form.VideoTrackChoices1->Menu()->actions().value(k); }
};

TEST_F(VideoTrackWindowTest, BothTracksAreListedTheFirstOnShow)
{
  const QMenu* menu = form.VideoTrackChoices1->Menu();
  EXPECT_TRUE(form.ScrollBox1->actions().contains(menu->menuAction()));
  EXPECT_TRUE(menu->menuAction()->isEnabled());
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(Track(0)->text(), "Piste 1 : h264 64x48");
  EXPECT_EQ(Track(1)->text(), "Piste 2 : h264 96x64");
  EXPECT_TRUE(Track(0)->isChecked());
  EXPECT_EQ(form.VideoTrack(), 0);
}

TEST_F(VideoTrackWindowTest, TheSecondTrackOpensAsANewVideoAndTheNextFileWithItsFirst)
{
  Track(1)->trigger();
  EXPECT_EQ(form.VideoTrack(), 1);
  EXPECT_EQ(form.CheckListBox1->Count(), 15);
  EXPECT_EQ(form.CheckListBox1->ItemIndex(), 0);
  EXPECT_EQ(form.Image1->Picture().size(), QSize(96, 64));
  EXPECT_TRUE(Track(1)->isChecked());
  form.OpenVideo(video);
  EXPECT_EQ(form.VideoTrack(), 0);
  EXPECT_EQ(form.CheckListBox1->Count(), 10);
  EXPECT_TRUE(Track(0)->isChecked());
}

TEST_F(VideoTrackWindowTest, CheckedRowsAreAskedAboutFirstAndNoKeepsTheTrackOnShow)
{
  form.CheckListBox1->SetChecked(3, true);
  QString asked;
  AnswerNextQuestion(QMessageBox::No, &asked);
  Track(1)->trigger();
  EXPECT_EQ(asked, "Des images sont cochées. Ouvrir la piste vidéo 2 les décoche. Continuer ?");
  EXPECT_EQ(form.VideoTrack(), 0);
  EXPECT_EQ(form.CheckListBox1->Count(), 10);
  EXPECT_TRUE(form.CheckListBox1->Checked(3));
  EXPECT_TRUE(Track(0)->isChecked());

  AnswerNextQuestion(QMessageBox::Yes, &asked);
  Track(1)->trigger();
  EXPECT_EQ(form.VideoTrack(), 1);
  EXPECT_EQ(form.CheckListBox1->Count(), 15);
  EXPECT_FALSE(form.CheckListBox1->Checked(3));
}

} // namespace
