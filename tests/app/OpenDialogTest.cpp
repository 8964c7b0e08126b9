// "Ouvrir": the open dialog, where it starts, and what cancelling it leaves.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/CheckListBox.h"
#include "app/Unit1.h"
#include "fixtures/FakeAviService.h"
#include "support/TestMain.h"

namespace {

struct OpenDialogTest : ::testing::Test
{
  FakeAviService avi;
  TForm1 form;
  QString dir = TestTempDir();
  QString video = dir + "/clip.avi";

  void SetUp() override
  {
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
    FakeAviFile fake;
    fake.info = FakeVideoInfo(16, 16, 4);
    fake.frames = FakeFrames(16, 16, 4);
    avi.files[QFile::encodeName(video).toStdString()] = fake;
  }

  // Presses "Ouvrir"; while the dialog is up, act runs on it.
  void PressOuvrir(const std::function<void(QFileDialog&)>& act)
  {
    bool seen = false;
    // Queued before the click, because click() returns only once the dialog is closed; the timer
    // fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      // A failed ASSERT leaves only this lambda, so seen stays false and the check after the click
      // fails as well.
      ASSERT_NE(dialog, nullptr);
      seen = true;
      act(*dialog);
    });
    form.ToolButton1->click();
    EXPECT_TRUE(seen);
  }
};

TEST_F(OpenDialogTest, ChoosingAFileOpensItWithTheVideoFilter)
{
  PressOuvrir([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), "OpenDialog1");
    ASSERT_EQ(dialog.nameFilters().size(), 2);
    EXPECT_TRUE(dialog.nameFilters()[0].startsWith("Fichiers video (*.avi *.mp4 "));
    EXPECT_EQ(dialog.selectedNameFilter(), dialog.nameFilters()[0]);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
    dialog.findChild<QLineEdit*>("fileNameEdit")->setText(video);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(&dialog, "accept");
  });
  EXPECT_EQ(form.FileName(), QFile::encodeName(video).toStdString());
  EXPECT_EQ(form.CheckListBox1->Count(), 4);
}

TEST_F(OpenDialogTest, CancellingChangesNothingNotEvenTheStream)
{
  form.OpenVideo(QFile::encodeName(video).toStdString());
  const TVideoStream before = form.Stream();
  // Forgets the calls of the first open, so that an entry found below can only come from the
  // cancelled dialog.
  avi.log.clear();
  PressOuvrir([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_EQ(form.Stream(), before);
  EXPECT_TRUE(avi.log.isEmpty());
  EXPECT_EQ(form.FileName(), QFile::encodeName(video).toStdString());
}

TEST_F(OpenDialogTest, StartsInTheFolderOfTheOpenFile)
{
  form.OpenVideo(QFile::encodeName(video).toStdString());
  QString shown;
  PressOuvrir([&](QFileDialog& dialog) {
    shown = dialog.directory().absolutePath();
    dialog.reject();
  });
  EXPECT_EQ(shown, QDir(dir).absolutePath());
}

TEST_F(OpenDialogTest, AfterAFileOpenedElsewhereStartsInThatFilesFolderNotTheLastChosenOne)
{
  // A file chosen in the dialog, then another opened without it (as a drop does).
  PressOuvrir([&](QFileDialog& dialog) {
    dialog.findChild<QLineEdit*>("fileNameEdit")->setText(video);
    QMetaObject::invokeMethod(&dialog, "accept");
  });
  // This folder has to differ from dir, or the last check could not tell the dropped file's folder
  // from the one last chosen.
  const QString elsewhere = TestTempDir();
  const QString dropped = elsewhere + "/dropped.avi";
  QFile file(dropped);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("RIFF");
  file.close();
  FakeAviFile fake;
  fake.info = FakeVideoInfo(16, 16, 2);
  fake.frames = FakeFrames(16, 16, 2);
  avi.files[QFile::encodeName(dropped).toStdString()] = fake;
  form.OpenVideo(QFile::encodeName(dropped).toStdString());

  QString shown;
  PressOuvrir([&](QFileDialog& dialog) {
    shown = dialog.directory().absolutePath();
    dialog.reject();
  });
  EXPECT_EQ(shown, QDir(elsewhere).absolutePath());
}

} // namespace
