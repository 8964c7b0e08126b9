// What the window adds to the design: going to a row or a time, the frame time in the last panel,
// fitting the picture to the window, the button keys, the reason a file did not open, and the
// window's place on the screen.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/CheckListBox.h"
#include "app/GoToDialog.h"
#include "app/Image.h"
#include "app/OpenFailureMessage.h"
#include "app/PictureFit.h"
#include "app/StatusBar.h"
#include "app/Unit1.h"
#include "app/WindowPlacement.h"
#include "fixtures/AviWriter.h"
#include "support/TestMain.h"
#include "video/FrameTime.h"

namespace {

struct WindowAdditionsTest : ::testing::Test
{
  QString dir = TestTempDir();
  std::unique_ptr<TForm1> form = std::make_unique<TForm1>();

  std::string Video(const char* name, int frames, int width, int height, uint32_t rate = 25, uint32_t scale = 1)
  {
    fixtures::AviOptions o;
    o.frames = frames;
    o.width = width;
    o.height = height;
    o.rate = rate;
    o.scale = scale;
    return fixtures::WriteAvi(dir, name, o);
  }

  void Show()
  {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  QString FrameTimePanel() const { return form->StatusBar1->Panel(7).Text; }
};

TEST_F(WindowAdditionsTest, GoingToARowOrATimeShowsThatFrameAndItsTime)
{
  fixtures::AviOptions o;
  o.frames = 40;
  o.rate = 30000;
  o.scale = 1001;
  form->OpenVideo(fixtures::WriteAvi(dir, "ntsc.avi", o));
  EXPECT_EQ(FrameTimePanel(), "00:00:00.000");

  int clicks = 0;
  QObject::connect(form->CheckListBox1, &TCheckListBox::OnClick, [&] { ++clicks; });
  struct Case { const char* text; int row; const char* time; };
  for (const Case& c : {Case{"12", 11, "00:00:00.368"}, Case{"0:01", 29, "00:00:00.968"}, Case{"0:01.001", 30, "00:00:01.001"},
                        Case{"999", 39, "00:00:01.302"}, Case{"0:00,1", 2, "00:00:00.067"}}) {
    SCOPED_TRACE(c.text);
    const int32_t row = form->GoToRowIndexOf(ParseGoTo(c.text));
    EXPECT_EQ(row, c.row);
    form->GoToRow(row);
    EXPECT_EQ(form->CheckListBox1->ItemIndex(), c.row);
    EXPECT_EQ(form->Image1->Picture(), fixtures::ExpectedFrame(o, c.row));
    EXPECT_EQ(FrameTimePanel(), c.time);
  }
  EXPECT_EQ(clicks, 5) << "each go-to runs what a click on the row runs";
}

TEST_F(WindowAdditionsTest, GoToDialogKeepsTextThatNamesNoRowAndSaysSo)
{
  TGoToDialog dialog(form.get(), [](const TGoToTarget& t) { return GoToRowIndex(t, 10, [](int32_t i) { return FrameStartMicroseconds(25, 1, i); }); });
  EXPECT_EQ(dialog.windowTitle(), "Aller à");
  dialog.show();
  dialog.Edit()->setText("douze");
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.Error()->isHidden());
  EXPECT_EQ(dialog.Error()->text(), "« douze » n'est ni un numéro d'image ni un temps.");
  // A new try clears the complaint; a row closes the dialog.
  QTest::keyClicks(dialog.Edit(), "7");
  EXPECT_TRUE(dialog.Error()->isHidden());
  dialog.Edit()->setText("0:00.2");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Row(), 5);
}

TEST_F(WindowAdditionsTest, GoToNeedsRowsAndIsNotOpenedOnAnEmptyList)
{
  Show();
  bool dialogSeen = false;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TGoToDialog*>(w); d && d->isVisible()) {
        dialogSeen = true;
        d->reject();
      }
  });
  QTest::keyClick(form.get(), Qt::Key_G, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_FALSE(dialogSeen);

  form->OpenVideo(Video("clip.avi", 20, 16, 12));
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TGoToDialog*>(w); d && d->isVisible()) {
        dialogSeen = true;
        d->Edit()->setText("15");
        d->accept();
      }
  });
  QTest::keyClick(form.get(), Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(dialogSeen);
  EXPECT_EQ(form->CheckListBox1->ItemIndex(), 14);
  EXPECT_EQ(FrameTimePanel(), "00:00:00.560");
}

TEST_F(WindowAdditionsTest, LastPanelIsEmptyWithoutAFrameAndFollowsTheCurrentRow)
{
  EXPECT_TRUE(FrameTimePanel().isEmpty());
  form->OpenVideo(Video("clip.avi", 20, 16, 12));
  Show();
  QTest::keyClick(form->CheckListBox1, Qt::Key_End);
  EXPECT_EQ(FrameTimePanel(), "00:00:00.760");
  QTest::keyClick(form->CheckListBox1, Qt::Key_Up);
  EXPECT_EQ(FrameTimePanel(), "00:00:00.720");
  form->OpenVideo(QFile::encodeName(dir).toStdString() + "/missing.avi");
  EXPECT_TRUE(FrameTimePanel().isEmpty());
  EXPECT_EQ(form->StatusBar1->Panel(7).Width, 50);
}

TEST_F(WindowAdditionsTest, FittedSizeKeepsTheAspectAndNeverEnlarges)
{
  struct Case { QSize picture, area, fitted; };
  for (const Case& c : {Case{{1280, 720}, {327, 246}, {327, 183}}, Case{{320, 240}, {327, 246}, {320, 240}},
                        Case{{3840, 2160}, {1000, 1000}, {1000, 562}}, Case{{100, 400}, {200, 200}, {50, 200}},
                        Case{{4000, 10}, {100, 100}, {100, 1}}, Case{{0, 0}, {100, 100}, {0, 0}},
                        Case{{640, 480}, {0, 0}, {1, 1}}}) {
    SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height());
    EXPECT_EQ(FittedSize(c.picture, c.area), c.fitted);
  }
}

TEST_F(WindowAdditionsTest, FitShowsALargeFrameWholeWhileCopyingKeepsItsFullSize)
{
  form->OpenVideo(Video("hd.avi", 3, 1280, 720));
  Show();
  QScrollArea* area = form->ScrollBox1;
  EXPECT_FALSE(form->PictureFit1->Fit()) << "natural size is the default";
  EXPECT_EQ(form->Image1->size(), QSize(1280, 720));
  EXPECT_TRUE(area->horizontalScrollBar()->isVisible());

  QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(form->PictureFit1->Fit());
  QApplication::processEvents();
  const QSize view = area->viewport()->size();
  EXPECT_EQ(view, area->size() - QSize(2 * area->frameWidth(), 2 * area->frameWidth()));
  EXPECT_EQ(form->Image1->size(), FittedSize({1280, 720}, view));
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());
  // What is painted is the whole frame, scaled smoothly.
  const QImage shown = form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage expected = form->Image1->Picture().scaled(form->Image1->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  EXPECT_EQ(shown, expected);

  // A new frame and a larger window are fitted too; the bitmap stays full size.
  QTest::keyClick(form->CheckListBox1, Qt::Key_Down);
  EXPECT_EQ(form->Image1->size(), FittedSize({1280, 720}, area->viewport()->size()));
  EXPECT_EQ(form->Image1->Picture().size(), QSize(1280, 720));
  form->resize(900, 600);
  QApplication::processEvents();
  EXPECT_EQ(form->Image1->size(), FittedSize({1280, 720}, area->viewport()->size()));
  form->ToolButton2->click();
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(1280, 720));

  // "Taille réelle" from the menu brings the natural size and the scroll bars back.
  form->PictureFit1->ActualSizeAction()->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(form->PictureFit1->Fit());
  EXPECT_TRUE(form->PictureFit1->ActualSizeAction()->isChecked());
  EXPECT_FALSE(form->PictureFit1->FitAction()->isChecked());
  EXPECT_EQ(form->Image1->size(), QSize(1280, 720));
  EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
}

TEST_F(WindowAdditionsTest, FitLeavesASmallFrameAtItsNaturalSizeAndTheMenuOffersBoth)
{
  form->OpenVideo(Video("small.avi", 2, 160, 120));
  Show();
  form->PictureFit1->FitAction()->trigger();
  EXPECT_TRUE(form->PictureFit1->Fit());
  EXPECT_EQ(form->Image1->size(), QSize(160, 120));
  EXPECT_EQ(form->ScrollBox1->contextMenuPolicy(), Qt::ActionsContextMenu);
  QStringList texts;
  for (QAction* action : form->ScrollBox1->actions())
    texts << action->text();
  EXPECT_EQ(texts, QStringList({"Taille réelle", "Ajuster à la fenêtre"}));
  EXPECT_EQ(form->PictureFit1->FitAction()->shortcut(), QKeySequence("Ctrl+F"));
}

TEST_F(WindowAdditionsTest, ButtonKeysDoTheButtonsJobOnlyWhileTheButtonIsEnabled)
{
  struct Button { QToolButton* button; const char* tip; };
  for (const Button& b : {Button{form->ToolButton1, "Ouvrir (Ctrl+O)"}, Button{form->ToolButton2, "Copier (Ctrl+C)"},
                          Button{form->ToolButton6, "Sauver (Ctrl+S)"}, Button{form->ToolButton5, "A propos (F1)"}})
    EXPECT_EQ(b.button->toolTip(), b.tip);

  Show();
  int copies = 0;
  QObject::connect(form->ToolButton2, &QToolButton::clicked, [&] { ++copies; });
  QTest::keyClick(form.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(copies, 0) << "Copier is disabled in the empty state";

  const std::string clip = Video("clip.avi", 5, 16, 12);
  form->OpenVideo(clip);
  form->CheckListBox1->setFocus();
  QTest::keyClick(form->CheckListBox1, Qt::Key_Down);
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(form->CheckListBox1, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(copies, 1);
  EXPECT_TRUE(form->CheckListBox1->Checked(1));
  EXPECT_EQ(form->SelCount(), 1);
  EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), form->Image1->Picture());
}

TEST_F(WindowAdditionsTest, AFailedOpenSaysWhyInThePictureAreaUntilTheNextOpen)
{
  Show();
  EXPECT_TRUE(form->PictureMessage1->isHidden()) << "start-up's empty name is no failure";
  const std::string text = fixtures::WriteBytes(dir, "notes.avi", {'n', 'o', 't', 'e', 's'});
  struct Case { std::string name; QString message; };
  for (const Case& c : {Case{text, "Impossible d'ouvrir « notes.avi » : ce n'est pas un fichier vidéo que Stillcut sait lire"},
                        Case{QFile::encodeName(dir).toStdString() + "/absent.avi", "Impossible d'ouvrir « absent.avi » : ce fichier n'existe pas"}}) {
    SCOPED_TRACE(c.name);
    form->OpenVideo(Video("clip.avi", 3, 16, 12));
    form->OpenVideo(c.name);
    EXPECT_EQ(form->PictureMessage1->text(), c.message);
    EXPECT_TRUE(form->PictureMessage1->isVisible());
    EXPECT_EQ(form->PictureMessage1->geometry(), form->ScrollBox1->viewport()->rect());
    // Otherwise the empty state as ever.
    EXPECT_EQ(form->Stream(), nullptr);
    EXPECT_TRUE(form->FileName().empty());
    EXPECT_EQ(form->CheckListBox1->Count(), 0);
    EXPECT_FALSE(form->Image1->HasPicture());
  }
  EXPECT_TRUE(RecordedErrorBoxes().isEmpty()) << "no modal box";
  form->OpenVideo(Video("clip.avi", 3, 16, 12));
  EXPECT_TRUE(form->PictureMessage1->isHidden());
}

TEST_F(WindowAdditionsTest, OpenFailureReasonsAreFrench)
{
  EXPECT_EQ(OpenFailureText("/x/y/clip.avi", TOpenFailure::Unreadable), "Impossible d'ouvrir « clip.avi » : ce fichier ne peut pas être lu");
  EXPECT_EQ(OpenFailureText("/x/y/son.avi", TOpenFailure::NoVideoStream),
            "Impossible d'ouvrir « son.avi » : ce fichier ne contient aucun flux vidéo");
}

TEST_F(WindowAdditionsTest, PlacementKeepsTheDesignPlaceWhereItFitsAndMovesInsideWhereNot)
{
  const QRect screen(0, 0, 800, 500);
  struct Case { QRect wanted; QPoint place; };
  for (const Case& c : {Case{{291, 173, 554, 330}, {246, 170}}, Case{{10, 10, 554, 330}, {10, 10}},
                        Case{{-50, -20, 100, 100}, {0, 0}}, Case{{291, 173, 1000, 700}, {0, 0}}}) {
    SCOPED_TRACE(testing::Message() << c.wanted.x() << "," << c.wanted.y());
    EXPECT_EQ(PlaceInside(c.wanted, screen), c.place);
  }
  // A second screen to the right of the first, a panel at its top.
  EXPECT_EQ(PlaceInside({1900, 10, 554, 330}, {1600, 30, 800, 500}), QPoint(1846, 30));
}

TEST_F(WindowAdditionsTest, TabVisitsOnlyVisibleControls)
{
  Show();
  QApplication::setActiveWindow(form.get());
  form->CheckListBox1->setFocus();
  for (int i = 0; i < 24; ++i) {
    // Half the rounds with a video open.
    if (i == 12)
      form->OpenVideo(Video("clip.avi", 3, 16, 12));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus->isVisible()) << focus->objectName().toStdString();
    EXPECT_FALSE(focus->visibleRegion().isEmpty()) << focus->metaObject()->className() << " " << focus->objectName().toStdString();
  }
}

} // namespace
