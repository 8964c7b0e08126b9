// Files whose first stream is sound, opened in the window through the real AVI service after a
// video: the window shows the file's first video stream, or, when it has none, the empty state.
#include <gtest/gtest.h>

#include <QImage>
#include <QToolButton>

#include "app/CheckListBox.h"
#include "app/Image.h"
#include "app/Panel.h"
#include "app/StatusBar.h"
#include "app/StatusMessage.h"
#include "app/Unit1.h"
#include "fixtures/AviWriter.h"
#include "support/TestMain.h"

namespace {

// Opens files through the real AVI service in a window that already has a video on show, and reads
// the outcome from the form's controls. SetUp leaves a five-frame video with its last row
// selected, so each test starts from a state that a fresh open would not give. One test then
// expects the new video to take over everything, the other expects nothing but the message to
// change.
struct FirstVideoStreamTest : ::testing::Test
{
  QString dir = TestTempDir();
  TForm1 form;
  fixtures::AviOptions before;
  std::string video;

  void SetUp() override
  {
    before.frames = 5;
    video = fixtures::WriteAvi(dir, "video.avi", before);
    form.OpenVideo(video);
    ASSERT_EQ(form.CheckListBox1->Count(), 5);
    form.CheckListBox1->SetItemIndex(4);
    // SetItemIndex is followed by the click handler so that the picture goes to row 4 too; the
    // second test looks for that very frame.
    form.CheckListBox1Click();
  }
};

TEST_F(FirstVideoStreamTest, SoundFirstAndVideoSecondShowsTheVideo)
{
  fixtures::AviOptions o;
  o.audioFirst = true;
  o.frames = 7;
  o.width = 20;
  const std::string path = fixtures::WriteAvi(dir, "sound_first.avi", o);
  form.OpenVideo(path);
  EXPECT_EQ(form.FileName(), path);
  EXPECT_NE(form.Stream(), nullptr);
  EXPECT_EQ(form.CheckListBox1->Count(), 7);
  EXPECT_EQ(form.CheckListBox1->ItemIndex(), 0);
  EXPECT_EQ(form.Image1->Picture(), fixtures::ExpectedFrame(o, 0));
  EXPECT_EQ(form.StatusBar1->Panel(4).Text, QStringLiteral("7 images"));
  EXPECT_EQ(form.StatusBar1->Panel(0).Text, QStringLiteral("sound_first.avi"));
}

TEST_F(FirstVideoStreamTest, AFileWithoutVideoLeavesTheVideoOnShowAndSaysWhy)
{
  fixtures::AviOptions o;
  o.audioFirst = true;
  o.video = false;
  const TVideoStream shown = form.Stream();
  form.OpenVideo(fixtures::WriteAvi(dir, "sound.avi", o));
  EXPECT_EQ(form.Stream(), shown);
  EXPECT_EQ(form.FileName(), video);
  EXPECT_TRUE(form.ToolButton2->isEnabled());
  EXPECT_EQ(form.CheckListBox1->Count(), 5);
  EXPECT_EQ(form.CheckListBox1->ItemIndex(), 4);
  EXPECT_EQ(form.Image1->Picture(), fixtures::ExpectedFrame(before, 4));
  EXPECT_EQ(form.StatusBar1->Panel(0).Text, QStringLiteral("video.avi"));
  EXPECT_EQ(form.StatusMessage1->text(), QStringLiteral("Impossible d'ouvrir « sound.avi » : ce fichier ne contient aucun flux vidéo"));
  // One use is left, that of video.avi: the refused open has given back its own.
  EXPECT_EQ(AVIFileUseCount(), 1);
}

} // namespace
