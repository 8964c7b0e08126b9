// The picture's choices in the window: "Pixels stockés" and "Désentrelacer" in its context menu,
// kept between runs, the frame on show made again when one changes, and "Copier", "Sauver" and
// "Exporter" (PNG 16 bits included) taking the same choices; transparency over a checkerboard.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QColorSpace>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/CheckListBox.h"
#include "app/Image.h"
#include "app/PictureChoices.h"
#include "app/StatusBar.h"
#include "app/Unit1.h"
#include "fixtures/FakeAviService.h"
#include "fixtures/TestPictures.h"
#include "fixtures/TurnedVideo.h"
#include "support/TestMain.h"

namespace {

std::string Std(const QString& path)
{
  // encodeName gives the name in the bytes the file system uses, which is the form OpenVideo
  // takes.
  return QFile::encodeName(path).toStdString();
}

// Runs Step on the next modal dialog, from inside its own event loop.
void OnNextModal(const std::function<void(QWidget*)>& Step)
{
  // Call this before the line that opens the dialog, since that line returns only once the dialog
  // is closed. The timer has no parent and deletes itself after its one use.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, Step] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
      return;
    // Stopped before Step runs, so that an event loop entered from Step cannot start it a second
    // time. It is deleted later because this code is still running inside the timer's own signal.
    timer->stop();
    timer->deleteLater();
    Step(modal);
  });
  timer->start();
}

// A transparent picture: opaque red on the left half, clear on the right.
QImage HalfClear(int Width, int Height, int Seed)
{
  // This format does not multiply colours by alpha, so the clear half keeps its green under an
  // alpha of 0 and a test can tell whether that green leaks out. Seed changes the red half by row:
  // row 2 has (200, 12, 30).
  QImage picture(Width, Height, QImage::Format_ARGB32);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      picture.setPixel(x, y, x < Width / 2 ? qRgba(200, 10 + Seed, 30, 255) : qRgba(0, 255, 0, 0));
  return picture;
}

// The service is declared before the window, so it is still there while the window is destroyed.
struct PictureChoicesTest : ::testing::Test
{
  QString dir = TestTempDir();
  FakeAviService avi;
  TForm1 form;

  void SetUp() override
  {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }

  // A video whose frames come as pictures with transparency, as the picture maker gives them.
  void OpenTransparent(const std::string& video, int rows)
  {
    FakeAviFile file;
    file.info = FakeVideoInfo(12, 9, static_cast<uint32_t>(rows));
    for (int i = 0; i < rows; ++i)
      file.frames.push_back(HalfClear(12, 9, i));
    // Set before the file is copied into the service's list; a change made to this local
    // afterwards would not reach it.
    file.deliverImages = true;
    avi.files[video] = file;
    form.OpenVideo(video);
    ASSERT_EQ(form.CheckListBox1->Count(), rows);
  }

  QStringList MenuTexts() const
  {
    QStringList texts;
    for (QAction* action : form.ScrollBox1->actions())
      texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
  }
};

TEST_F(PictureChoicesTest, TheMenuEndsWithTwoCheckItemsBothOffAtFirst)
{
  // Only the first five entries are compared; any that come after them are not looked at.
  EXPECT_EQ(MenuTexts().mid(0, 5), QStringList({"Taille réelle", "Ajuster à la fenêtre", "-", "Pixels stockés", "Désentrelacer"}));
  for (QAction* item : {form.PictureChoices1->StoredPixelsAction(), form.PictureChoices1->DeinterlaceAction()}) {
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
  }
  EXPECT_EQ(form.PictureOptions(), TPictureOptions {});
}

TEST_F(PictureChoicesTest, TheChoicesAreKeptBetweenRunsInTheWindowsSettings)
{
  const QString file = dir + "/Stillcut.conf";
  {
    QSettings settings(file, QSettings::IniFormat);
    form.RestorePictureChoices(settings);
    EXPECT_EQ(form.PictureOptions(), TPictureOptions {}) << "nothing kept yet";
  }
  // From both off, the cases go to stored pixels alone, deinterlacing alone, both, then neither.
  // The last one matters because the kept values must be overwritten when a choice is turned off,
  // not only when it is turned on.
  for (const TPictureOptions& options : {TPictureOptions {.StoredPixels = true}, TPictureOptions {.Deinterlace = true},
                                         TPictureOptions {.StoredPixels = true, .Deinterlace = true}, TPictureOptions {}}) {
    SCOPED_TRACE(std::to_string(options.StoredPixels) + std::to_string(options.Deinterlace));
    // Triggering a check item flips it, so it is done only where the present state differs from
    // the wanted one.
    if (form.PictureOptions().StoredPixels != options.StoredPixels)
      form.PictureChoices1->StoredPixelsAction()->trigger();
    if (form.PictureOptions().Deinterlace != options.Deinterlace)
      form.PictureChoices1->DeinterlaceAction()->trigger();
    {
      // The block ends this settings object, which writes out what is pending, before the next
      // window reads the same file.
      QSettings settings(file, QSettings::IniFormat);
      form.RememberPictureChoices(settings);
    }
    TForm1 next;
    QSettings settings(file, QSettings::IniFormat);
    next.RestorePictureChoices(settings);
    EXPECT_EQ(next.PictureOptions(), options);
    EXPECT_EQ(next.PictureChoices1->StoredPixelsAction()->isChecked(), options.StoredPixels);
    EXPECT_EQ(next.PictureChoices1->DeinterlaceAction()->isChecked(), options.Deinterlace);
  }
}

TEST_F(PictureChoicesTest, AChoiceMakesTheFrameOnShowAgainAndLaterFramesKeepIt)
{
  OpenTransparent("/v/clip.avi", 4);
  EXPECT_TRUE(avi.log.filter("options").isEmpty()) << "the default needs no options";
  form.CheckListBox1->SetItemIndex(2);
  form.CheckListBox1Click();
  // Row 2's frame has to be in before the log is cleared, or its entry could land among those
  // counted below.
  form.WaitForFrame();
  avi.log.clear();
  form.PictureChoices1->DeinterlaceAction()->trigger();
  form.WaitForFrame();
  // The whole log is compared: the choice costs one change of options and one new reading of row
  // 2, with no other row fetched. The three digits stand for stored pixels, deinterlacing and
  // sixteen bits, in that order.
  EXPECT_EQ(avi.log, QStringList({"options /v/clip.avi 0 1 0", "frame /v/clip.avi 2"}));
  EXPECT_EQ(form.Image1->Picture(), HalfClear(12, 9, 2));

  // A video opened afterwards is read with the choices from its first frame.
  avi.log.clear();
  OpenTransparent("/v/other.avi", 2);
  EXPECT_EQ(avi.log.filter("options"), QStringList({"options /v/other.avi 0 1 0"}));
}

TEST_F(PictureChoicesTest, TransparencyShowsACheckerboardAndIsCopiedWhole)
{
  OpenTransparent("/v/clip.avi", 3);
  // Grabbing the widget gives what is painted, squares included, while Picture() gives the bitmap
  // itself.
  const QImage shown = form.Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), QSize(12, 9));
  EXPECT_EQ(shown.pixel(1, 1), qRgb(200, 10, 30)) << "the opaque half as it is";
  // The clear half shows the squares, never the colour under it.
  QSet<QRgb> behind;
  // Columns 6 to 11 are the clear half of a picture 12 wide.
  for (int y = 0; y < 9; ++y)
    for (int x = 6; x < 12; ++x)
      behind.insert(shown.pixel(x, y));
  // Either of the two square colours is enough, as a single square may cover this small area.
  EXPECT_TRUE(behind.contains(qRgb(255, 255, 255)) || behind.contains(qRgb(204, 204, 204)));
  EXPECT_FALSE(behind.contains(qRgb(0, 255, 0)));
  EXPECT_EQ(form.Image1->Picture().format(), QImage::Format_ARGB32) << "the bitmap keeps its alpha";

  form.ToolButton2Click();
  const QImage copied = QGuiApplication::clipboard()->image();
  ASSERT_EQ(copied.size(), QSize(12, 9));
  EXPECT_TRUE(copied.hasAlphaChannel());
  // Compared with alpha and with the green hidden under it, so a copy flattened onto the squares
  // would fail here.
  EXPECT_EQ(copied.convertToFormat(QImage::Format_ARGB32), HalfClear(12, 9, 0));
}

TEST_F(PictureChoicesTest, PngSixteenBitsSavesTheRowsFrameMadeAgainAtSixteenBitsWithTheChoices)
{
  OpenTransparent("/v/clip.avi", 3);
  form.PictureChoices1->StoredPixelsAction()->trigger();
  form.CheckListBox1->SetItemIndex(1);
  form.CheckListBox1Click();
  form.WaitForFrame();
  // Entries are counted from 1: 3 is PNG and 4 is PNG 16 bits. Both end in .png, so only the
  // chosen filter tells them apart.
  for (int entry : {3, 4}) {
    SCOPED_TRACE(entry);
    avi.log.clear();
    // Given without an extension; the files are read back below with the .png that the save adds.
    const QString name = dir + QStringLiteral("/saved%1").arg(entry);
    OnNextModal([&](QWidget* widget) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->nameFilters().size(), 7) << "JPEG, BMP, PNG, PNG 16 bits, then WebP, AVIF and JPEG XL";
      dialog->selectNameFilter(dialog->nameFilters().at(entry - 1));
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
      // accept is a protected slot of QFileDialog, so it is called by name through the
      // meta-object.
      QMetaObject::invokeMethod(dialog, "accept");
    });
    form.ToolButton6Click();
    QImageReader reader(name + ".png");
    QImage saved = reader.read();
    ASSERT_FALSE(saved.isNull()) << reader.errorString().toStdString();
    saved.setColorSpace(QColorSpace()); // the file says sRGB; the picture on show names no colour space
    // Brought back to eight bits a channel, the deeper file must match the same picture: row 1,
    // whose red half is (200, 11, 30).
    EXPECT_EQ(saved.convertToFormat(QImage::Format_ARGB32), HalfClear(12, 9, 1));
    const std::vector<uint8_t> bytes = ReadFileBytes(name + ".png");
    // A PNG file has 8 bytes of signature, 4 of length, 4 of chunk type, then 4 each for width and
    // height. That makes 24, so byte 24 is the bit depth.
    ASSERT_GT(bytes.size(), 25u);
    if (entry == 4) {
      EXPECT_EQ(bytes[24], 16);
      EXPECT_EQ(avi.log.filter("options"), QStringList({"options /v/clip.avi 1 0 1"}));
    } else {
      EXPECT_EQ(bytes[24], 8) << "the picture on show, not fetched again";
      EXPECT_TRUE(avi.log.filter("options").isEmpty());
    }
  }
}

TEST_F(PictureChoicesTest, ExportTakesTheChoicesAndPngSixteenBits)
{
  OpenTransparent("/v/clip.avi", 3);
  form.PictureChoices1->DeinterlaceAction()->trigger();
  // The frame on show is made again with the choice on the window's loader thread, which writes
  // to the service's log: done before the log is cleared, never while it is.
  form.WaitForFrame();
  form.CheckListBox1->SetChecked(0, true);
  form.CheckListBox1->SetChecked(2, true);
  form.UpdateSelection();
  avi.log.clear();
  OnNextModal([&](QWidget* widget) {
    ASSERT_EQ(widget->objectName(), "ExportDialog");
    auto* type = widget->findChild<QComboBox*>(QStringLiteral("ExportType"));
    ASSERT_NE(type, nullptr);
    ASSERT_EQ(type->count(), 7);
    EXPECT_EQ(type->itemText(3), "PNG 16 bits (*.png)");
    // Counted from 0 here, so 3 is the entry that the save dialog's test calls 4.
    type->setCurrentIndex(3);
    widget->findChild<QLineEdit*>(QStringLiteral("ExportFolder"))->setText(dir + "/out");
    widget->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  form.ExportButtonClick();
  // One entry for two exported rows: the options are set once for the whole export, with the
  // window's deinterlacing and sixteen bits together.
  EXPECT_EQ(avi.log.filter("options"), QStringList({"options /v/clip.avi 0 1 1"}));
  // File numbers count from 1, so the checked rows 0 and 2 give 000001 and 000003.
  for (const char* file : {"/out/clip-000001.png", "/out/clip-000003.png"}) {
    const std::vector<uint8_t> bytes = ReadFileBytes(dir + file);
    ASSERT_GT(bytes.size(), 25u) << file;
    EXPECT_EQ(bytes[24], 16) << file;
  }
}

TEST(PictureChoicesVideo, APortraitVideoShowsUprightItsStatusBarSaysSoAndPixelsStockesShowsTheStoredPicture)
{
  if (!FfmpegProgramAvailable())
    GTEST_SKIP() << "no ffmpeg program";
  const QString path = TestTempDir() + "/phone.mp4";
  // Stored as 320 x 180 with a turn of 90 degrees, so upright it is 180 x 320.
  ASSERT_TRUE(WriteTurnedMp4(path, 320, 180, 3, 90));
  TForm1 form;
  form.OpenVideo(Std(path));
  ASSERT_EQ(form.CheckListBox1->Count(), 3);
  EXPECT_EQ(form.Image1->Picture().size(), QSize(180, 320));
  EXPECT_TRUE(form.StatusBar1->Panel(3).Text.startsWith("180x320 ")) << form.StatusBar1->Panel(3).Text.toStdString();
  form.PictureChoices1->StoredPixelsAction()->trigger();
  form.WaitForFrame();
  EXPECT_EQ(form.Image1->Picture().size(), QSize(320, 180));
  EXPECT_EQ(form.Image1->size(), QSize(320, 180)) << "the picture area follows the new size";
  // A second trigger turns the choice off again, and the upright picture must come back.
  form.PictureChoices1->StoredPixelsAction()->trigger();
  form.WaitForFrame();
  EXPECT_EQ(form.Image1->Picture().size(), QSize(180, 320));
}

} // namespace
