// The picture's "Sous-titres" submenu: the open video's tracks and the files beside it, "Aucun"
// at first and again for every file opened; the frame shown and "Copier" carry the chosen
// subtitle; a subtitle that cannot be read is said in the status bar and leaves the frame bare.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QFile>
#include <QMenu>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/CheckListBox.h"
#include "app/Image.h"
#include "app/StatusMessage.h"
#include "app/SubtitleChoices.h"
#include "app/Unit1.h"
#include "fixtures/SubtitledVideos.h"
#include "fixtures/TestPictures.h"
#include "fixtures/TurnedVideo.h"
#include "engine/subtitles/SubtitleOverlay.h"
#include "support/TestMain.h"

namespace {

QStringList Texts(const QMenu* Menu)
{
  QStringList texts;
  for (QAction* item : Menu->actions())
    texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
  return texts;
}

QAction* Item(const QMenu* Menu, const QString& Text)
{
  // Gives null when no text matches. The callers use the result directly, so the text they pass
  // must be exactly the menu's.
  for (QAction* item : Menu->actions())
    if (item->text() == Text)
      return item;
  return nullptr;
}

// Runs Step on the next modal dialog, from inside its own event loop.
void OnNextModal(const std::function<void(QWidget*)>& Step)
{
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, Step] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
      return;
    // Stopped first, as Step may let events run while the dialog closes, and a second timeout must
    // not call it again.
    timer->stop();
    timer->deleteLater();
    Step(modal);
  });
  timer->start();
}

struct SubtitleWindowTest : ::testing::Test
{
  // Declared before the window, so the window is destroyed before the folder holding its video is
  // removed.
  QTemporaryDir dir;
  QString video;
  TForm1 form;

  void SetUp() override
  {
    if (!FfmpegProgramAvailable())
      GTEST_SKIP() << "no ffmpeg program";
    video = WriteSubtitledVideo(dir.path(), SubtitleKind::SrtInMkv);
    ASSERT_FALSE(video.isEmpty());
    // The copy starts with the video's own base name, srt, which places it in the submenu;
    // text.srt itself is not listed there. It is made before the open so that it is there to be
    // found.
    ASSERT_TRUE(QFile::copy(dir.filePath("text.srt"), dir.filePath("srt.fr.srt")));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.OpenVideo(QFile::encodeName(video).toStdString());
    ASSERT_EQ(form.CheckListBox1->Count(), 30);
  }

  QImage Shown(int Row)
  {
    form.CheckListBox1->SetItemIndex(Row);
    form.CheckListBox1Click();
    form.WaitForFrame();
    // Brought to one pixel format, so that comparing two results compares their pictures and not
    // how they are stored.
    return form.Image1->Picture().convertToFormat(QImage::Format_RGB32);
  }
};

TEST_F(SubtitleWindowTest, TheSubmenuListsTheTracksAndTheFilesBesideTheVideoAucunFirst)
{
  const QMenu* menu = form.SubtitleChoices1->Menu();
  EXPECT_TRUE(menu->menuAction()->isEnabled());
  EXPECT_EQ(menu->menuAction()->text(), "Sous-titres");
  EXPECT_TRUE(form.ScrollBox1->actions().contains(menu->menuAction()));
  EXPECT_EQ(Texts(menu), QStringList({"Aucun", "Piste 1 : fra — Dialogues (subrip)", "-", "srt.fr.srt"}));
  EXPECT_TRUE(Item(menu, "Aucun")->isChecked());
  EXPECT_FALSE(form.PictureOptions().Subtitles);
}

TEST_F(SubtitleWindowTest, TheFrameShownAndCopiedCarryTheChosenSubtitleUntilAnotherFileIsOpened)
{
  // Both bare frames are taken before a subtitle is chosen, as the references for the rest of the
  // test.
  const QImage bare = Shown(10);
  const QImage bareBetween = Shown(17);
  QMenu* menu = form.SubtitleChoices1->Menu();
  for (const QString choice : {"Piste 1 : fra — Dialogues (subrip)", "srt.fr.srt"}) {
    SCOPED_TRACE(choice.toStdString());
    Item(menu, choice)->trigger();
    ASSERT_TRUE(form.PictureOptions().Subtitles);
    const QImage shown = Shown(10);
    QImage expected = bare.copy();
    // The expected picture is made by drawing the same subtitle on the bare frame. Row 17 is at
    // 1.7 s, so row 10 is at 1 s, which is 1'000'000 microseconds.
    ASSERT_TRUE(form.PictureOptions().Subtitles->Draw(expected, 1'000'000));
    EXPECT_EQ(shown, expected);
    EXPECT_NE(shown, bare);
    form.ToolButton2Click(); // "Copier"
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), shown);
    EXPECT_EQ(Shown(17), bareBetween) << "no subtitle on screen at 1.7 s";
  }
  Item(menu, "Aucun")->trigger();
  EXPECT_EQ(Shown(10), bare);

  // A subtitle is chosen again so that the open that follows has something to reset, even though
  // it opens the same file.
  Item(menu, "srt.fr.srt")->trigger();
  form.OpenVideo(QFile::encodeName(video).toStdString());
  EXPECT_TRUE(Item(form.SubtitleChoices1->Menu(), "Aucun")->isChecked());
  EXPECT_FALSE(form.PictureOptions().Subtitles);
  EXPECT_EQ(Shown(10), bare);
}

TEST_F(SubtitleWindowTest, ExporterWritesThePictureShown)
{
  Item(form.SubtitleChoices1->Menu(), "Piste 1 : fra — Dialogues (subrip)")->trigger();
  // Taken from the window with the subtitle on it, and compared pixel by pixel with the exported
  // file. PNG loses nothing, so the two can be equal.
  const QImage shown = Shown(10);
  form.CheckListBox1->SetChecked(10, true);
  form.UpdateSelection();
  OnNextModal([&](QWidget* widget) {
    ASSERT_EQ(widget->objectName(), "ExportDialog");
    auto* type = widget->findChild<QComboBox*>(QStringLiteral("ExportType"));
    ASSERT_NE(type, nullptr);
    type->setCurrentIndex(2); // PNG
    widget->findChild<QLineEdit*>(QStringLiteral("ExportFolder"))->setText(dir.filePath("out"));
    widget->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  form.ExportButtonClick();
  // Row 10 is the eleventh frame, and file numbers count from 1.
  EXPECT_EQ(ReadPixels(dir.filePath("out/srt-000011.png")).convertToFormat(QImage::Format_RGB32), shown);
}

TEST_F(SubtitleWindowTest, AFileThatCannotBeReadIsSaidOnceAndLeavesAucun)
{
  const QImage bare = Shown(10);
  // Removed after the submenu was filled, so its entry is still there and the failure comes only
  // when it is chosen.
  ASSERT_TRUE(QFile::remove(dir.filePath("srt.fr.srt")));
  QMenu* menu = form.SubtitleChoices1->Menu();
  Item(menu, "srt.fr.srt")->trigger();
  // The failed choice does not stay checked: the menu goes back to no subtitle, and the options
  // hold none either.
  EXPECT_TRUE(Item(menu, "Aucun")->isChecked());
  EXPECT_FALSE(form.PictureOptions().Subtitles);
  EXPECT_TRUE(form.StatusMessage1->isVisible());
  EXPECT_TRUE(form.StatusMessage1->text().startsWith("Sous-titres : ")) << form.StatusMessage1->text().toStdString();
  EXPECT_EQ(Shown(10), bare);
}

} // namespace
