// What the window adds to the design: going to a row or a time, the frame time and the video's
// length in the last panel, fitting the picture to the window, the button keys, the reason a file
// did not open, the window's place on the screen and its size at an open.
#include <QApplication>
#include <QContextMenuEvent>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QStyleOptionMenuItem>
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
#include "app/ScrubBar.h"
#include "app/StatusBar.h"
#include "app/Unit1.h"
#include "app/WindowPlacement.h"
#include "fixtures/AviWriter.h"
#include "support/ProcessLocale.h"
#include "support/TestMain.h"
#include "video/FrameTime.h"

namespace {

// Drives a real TForm1 through its public members, with small generated AVI clips as input, and
// reads the outcome from the list, the picture, the status bar panels and the window geometry.
// Each test gets a window of its own from the fixture; Video writes a clip and returns its path
// for OpenVideo, and Show is needed before anything that depends on layout, visibility, focus or
// shortcuts. Geometry is read after processEvents, because layouts settle in the event loop. The
// pure helpers for placing, fitting and naming rows are also tested alone, with tables of worked
// numbers.
struct WindowAdditionsTest : ::testing::Test
{
  QString dir = TestTempDir();
  std::unique_ptr<TForm1> form = std::make_unique<TForm1>();

  // The clip runs at rate / scale frames per second, so the defaults give 25, and a rate of 1 with
  // a scale of 125 makes each frame last 125 seconds. A name used twice in one test writes to the
  // same path.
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

  // Waits until the window is really exposed, since before that isVisible, viewport sizes and
  // scroll bars do not yet tell what a user would see. The ASSERT returns from this helper alone,
  // so the calling test goes on after recording the failure.
  void Show()
  {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  // Panel 7 holds the current frame's start and the video's length as one text, "start / length",
  // so a single comparison checks both.
  QString FrameTimePanel() const { return form->StatusBar1->Panel(7).Text; }
};

TEST_F(WindowAdditionsTest, GoingToARowOrATimeShowsThatFrameAndItsTime)
{
  // At 30000/1001 frames per second a frame lasts about 33.367 ms, so few starts fall on a whole
  // millisecond. The panel rounds up: the length is 40 × 1001 / 30000 = 1.33467 s, shown as 1.335,
  // and row 11 starts at 0.36703 s, shown as 0.368. A time rounded down would lie just before its
  // own frame and lead back to the previous row.
  fixtures::AviOptions o;
  o.frames = 40;
  o.rate = 30000;
  o.scale = 1001;
  form->OpenVideo(fixtures::WriteAvi(dir, "ntsc.avi", o));
  EXPECT_EQ(FrameTimePanel(), "00:00:00.000 / 00:00:01.335");

  int clicks = 0;
  QObject::connect(form->CheckListBox1, &TCheckListBox::OnClick, [&] { ++clicks; });
  struct Case { const char* text; int row; const char* time; };
  // A plain number counts from 1, so "12" is row 11, and "999" is held to the last row, 39. A time
  // picks the last frame that has started by then: at 0:01 row 29 (0.9676 s) is on show, as row 30
  // starts at 1.001 s exactly. A comma works as the decimal sign: 0.1 s lies between row 2
  // (0.0667) and row 3 (0.1001).
  for (const Case& c : {Case{"12", 11, "00:00:00.368 / 00:00:01.335"}, Case{"0:01", 29, "00:00:00.968 / 00:00:01.335"},
                        Case{"0:01.001", 30, "00:00:01.001 / 00:00:01.335"}, Case{"999", 39, "00:00:01.302 / 00:00:01.335"},
                        Case{"0:00,1", 2, "00:00:00.067 / 00:00:01.335"}}) {
    SCOPED_TRACE(c.text);
    const int32_t row = form->GoToRowIndexOf(ParseGoTo(c.text));
    EXPECT_EQ(row, c.row);
    form->GoToRow(row);
    EXPECT_EQ(form->CheckListBox1->ItemIndex(), c.row);
    // The pixels are compared too, so a list that moves without the picture following it fails
    // here.
    EXPECT_EQ(form->Image1->Picture(), fixtures::ExpectedFrame(o, c.row));
    EXPECT_EQ(FrameTimePanel(), c.time);
  }
  EXPECT_EQ(clicks, 5) << "each go-to runs what a click on the row runs";
}

TEST_F(WindowAdditionsTest, GoToDialogKeepsTextThatNamesNoRowAndSaysSo)
{
  // The dialog knows nothing of the video: it hands the parsed target to this function, which
  // stands for 10 rows at 25 frames per second. Calling accept directly does what confirming the
  // dialog does, without a modal loop.
  TGoToDialog dialog(form.get(), [](const TGoToTarget& t) { return GoToRowIndex(t, 10, [](int32_t i) { return FrameStartMicroseconds(25, 1, i); }); });
  EXPECT_EQ(dialog.windowTitle(), "Aller à");
  dialog.show();
  dialog.Edit()->setText("douze");
  dialog.accept();
  // accept must not close the dialog on a text that gives no row, so that the user can correct
  // what was typed.
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.Error()->isHidden());
  EXPECT_EQ(dialog.Error()->text(), "« douze » n'est ni un numéro d'image ni un temps.");
  // A new try clears the complaint; a row closes the dialog.
  QTest::keyClicks(dialog.Edit(), "7");
  EXPECT_TRUE(dialog.Error()->isHidden());
  // Frames start every 40 ms here, so 0.2 s is exactly the start of row 5. A time equal to a start
  // belongs to the frame that begins there, not to the one before.
  dialog.Edit()->setText("0:00.2");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Row(), 5);
}

TEST_F(WindowAdditionsTest, GoToNeedsRowsAndIsNotOpenedOnAnEmptyList)
{
  Show();
  bool dialogSeen = false;
  // The timer is set before the key because an open dialog would hold the test inside keyClick.
  // Should one open on the empty list, it is seen and rejected, and the test fails instead of
  // hanging.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TGoToDialog*>(w); d && d->isVisible()) {
        dialogSeen = true;
        d->reject();
      }
  });
  QTest::keyClick(form.get(), Qt::Key_G, Qt::ControlModifier);
  // With no dialog, nothing has run the event loop yet; this lets the pending timer fire while its
  // captured local is still in use, before the second one is set.
  QApplication::processEvents();
  EXPECT_FALSE(dialogSeen);

  form->OpenVideo(Video("clip.avi", 20, 16, 12));
  // This time the timer fires inside the dialog's own event loop and fills it in, so keyClick
  // returns once the dialog is closed. "15" is row 14, which starts at 14 × 40 ms = 0.560 s; the
  // 20 frames last 0.800 s.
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
  EXPECT_EQ(FrameTimePanel(), "00:00:00.560 / 00:00:00.800");
}

TEST_F(WindowAdditionsTest, LastPanelIsEmptyWithoutAFrameAndFollowsTheCurrentRow)
{
  EXPECT_TRUE(FrameTimePanel().isEmpty());
  form->OpenVideo(Video("clip.avi", 20, 16, 12));
  Show();
  // End goes to row 19, at 19 × 40 ms = 0.760 s, and Up to row 18, at 0.720 s. The length after
  // the slash stays the same whatever the row.
  QTest::keyClick(form->CheckListBox1, Qt::Key_End);
  EXPECT_EQ(FrameTimePanel(), "00:00:00.760 / 00:00:00.800");
  QTest::keyClick(form->CheckListBox1, Qt::Key_Up);
  EXPECT_EQ(FrameTimePanel(), "00:00:00.720 / 00:00:00.800");
  // A failed open leaves the video on show, and its time.
  form->OpenVideo(QFile::encodeName(dir).toStdString() + "/missing.avi");
  EXPECT_EQ(FrameTimePanel(), "00:00:00.720 / 00:00:00.800");
  // The panel's own Width stays at 50 whatever text it holds, so it cannot be used to tell how
  // much room the text needs.
  EXPECT_EQ(form->StatusBar1->Panel(7).Width, 50);
}

TEST_F(WindowAdditionsTest, LastPanelGivesTheHoursTheRunningTimeLeavesOut)
{
  // 30 frames of 125 seconds each: an hour and two and a half minutes.
  const std::string video = Video("long.avi", 30, 16, 12, 1, 125);
  // The file is opened again in each round, so that the texts are built under the locale then in
  // force; digits, points and colons must come out the same. The length is 30 × 125 = 3750 s, of
  // which panel 6 shows only the minutes and seconds. Row 6 starts at 750 s and row 29 at 3625 s.
  ForEachTextLocale([&] {
    form->OpenVideo(video);
    EXPECT_EQ(form->StatusBar1->Panel(6).Text, "2 min 30 sec");
    EXPECT_EQ(FrameTimePanel(), "00:00:00.000 / 01:02:30.000");
    form->GoToRow(6);
    EXPECT_EQ(FrameTimePanel(), "00:12:30.000 / 01:02:30.000");
    form->GoToRow(29);
    EXPECT_EQ(FrameTimePanel(), "01:00:25.000 / 01:02:30.000");
  });
}

TEST_F(WindowAdditionsTest, FittedSizeKeepsTheAspectAndNeverEnlarges)
{
  struct Case { QSize picture, area, fitted; };
  // The tighter side sets the scale and the other is rounded down: 1280x720 in a width of 327
  // gives 327 × 720 / 1280 = 183.9, so 183. A side never falls below 1 for a real picture: 4000x10
  // would be 0.25 high, and an area of 0x0 gives 1x1. An empty picture stays 0x0.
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
  // Scroll bars and viewport settle only once the posted layout events have run; a viewport size
  // read earlier could still leave out the room the bars took.
  QApplication::processEvents();
  const QSize view = area->viewport()->size();
  // The viewport fills all of the area inside its frame only when neither scroll bar takes room.
  // This shows that the picture was fitted to the full area, not to one already narrowed by bars.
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
  // The viewport's size is read again here and after the resize, as the one kept in view holds
  // only for the first layout.
  EXPECT_EQ(form->Image1->size(), FittedSize({1280, 720}, area->viewport()->size()));
  EXPECT_EQ(form->Image1->Picture().size(), QSize(1280, 720));
  form->resize(900, 600);
  QApplication::processEvents();
  EXPECT_EQ(form->Image1->size(), FittedSize({1280, 720}, area->viewport()->size()));
  // Copying takes the full bitmap and not the scaled widget, so the clipboard holds 1280x720
  // although the picture on show is smaller.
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
  // The picture is smaller than the area, so its size alone cannot tell the two modes apart; Fit
  // is what shows that the choice was taken.
  EXPECT_EQ(form->Image1->size(), QSize(160, 120));
  EXPECT_EQ(form->ScrollBox1->contextMenuPolicy(), Qt::ActionsContextMenu);
  QStringList texts;
  for (QAction* action : form->ScrollBox1->actions())
    texts << action->text();
  // The two ways of showing it come first; the picture's own choices follow them.
  EXPECT_EQ(texts.mid(0, 2), QStringList({"Taille réelle", "Ajuster à la fenêtre"}));
  EXPECT_EQ(form->PictureFit1->FitAction()->shortcut(), QKeySequence("Ctrl+F"));
}

// Reads how the menu draws each of its items.
struct MenuLook : QMenu
{
  using QMenu::QMenu;
  // initStyleOption is protected in QMenu, hence the derived class. It fills in the option the
  // style would draw the item from, including the kind of check mark.
  QStyleOptionMenuItem Look(QAction* action) const
  {
    QStyleOptionMenuItem option;
    initStyleOption(&option, action);
    return option;
  }
};

TEST_F(WindowAdditionsTest, NaturalSizeAndFitAreAPairOfWhichExactlyOneIsChosen)
{
  form->OpenVideo(Video("hd.avi", 2, 1280, 720));
  Show();
  QAction* natural = form->PictureFit1->ActualSizeAction();
  QAction* fit = form->PictureFit1->FitAction();
  MenuLook menu;
  // The actions are shared with this second menu, not copied, so the look is read from the very
  // ones the picture offers.
  menu.addActions(form->ScrollBox1->actions());
  // The menu marks them as a choice of one (radio marks), not as two independent check boxes.
  for (QAction* action : {natural, fit})
    EXPECT_EQ(menu.Look(action).checkType, QStyleOptionMenuItem::Exclusive) << action->text().toStdString();

  struct Step { const char* what; std::function<void()> act; bool fitted; };
  // The steps run in order, each from the state the one before left. Triggering an action that is
  // already chosen changes nothing, whereas Ctrl+F switches: the step after "Ajuster à la fenêtre
  // again" starts fitted and ends at the natural size.
  const Step steps[] = {
    {"at start", [] {}, false},
    {"Taille réelle again", [&] { natural->trigger(); }, false},
    {"Ajuster à la fenêtre", [&] { fit->trigger(); }, true},
    {"Ajuster à la fenêtre again", [&] { fit->trigger(); }, true},
    {"Ctrl+F", [&] { QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier); }, false},
    {"Ctrl+F again", [&] { QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier); }, true},
    {"Taille réelle", [&] { natural->trigger(); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(form->PictureFit1->Fit(), step.fitted);
    EXPECT_EQ(fit->isChecked(), step.fitted);
    EXPECT_EQ(natural->isChecked(), !step.fitted);
    EXPECT_EQ(form->Image1->size(), step.fitted ? FittedSize({1280, 720}, form->ScrollBox1->viewport()->size()) : QSize(1280, 720));
  }
}

TEST_F(WindowAdditionsTest, AFittedPictureIsCentredWhereTheNaturalSizeKeepsTheTopLeftCorner)
{
  Show();
  struct Case { const char* name; int width, height; };
  for (const Case& c : {Case{"small.avi", 64, 48}, Case{"wide.avi", 1280, 720}, Case{"tall.avi", 90, 1000}}) {
    SCOPED_TRACE(c.name);
    form->OpenVideo(Video(c.name, 2, c.width, c.height));
    // Set after the open and taken back at the end of each round, so every file is first opened in
    // the natural size.
    form->PictureFit1->SetFit(true);
    QApplication::processEvents();
    const QSize view = form->ScrollBox1->viewport()->size();
    // QRect::right() is left + width - 1, so the room on the right is view.width() - 1 - right().
    // The same holds for bottom(). When the spare room is odd the two sides differ by one pixel,
    // which the checks allow.
    const QRect shown = form->Image1->geometry();
    EXPECT_EQ(shown.size(), FittedSize({c.width, c.height}, view));
    // As much room on either side, but for an odd pixel.
    EXPECT_LE(std::abs(shown.left() - (view.width() - 1 - shown.right())), 1) << shown.left() << " " << shown.right();
    EXPECT_LE(std::abs(shown.top() - (view.height() - 1 - shown.bottom())), 1) << shown.top() << " " << shown.bottom();
    form->PictureFit1->SetFit(false);
    QApplication::processEvents();
    EXPECT_EQ(form->Image1->geometry(), QRect(QPoint(0, 0), QSize(c.width, c.height)));
  }
}

TEST_F(WindowAdditionsTest, TheListKeepsItsKeysAfterAClickOrTheContextMenuOnThePicture)
{
  Show();
  // Focus and key delivery need an active window, which being exposed does not ensure.
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->OpenVideo(Video("clip.avi", 40, 16, 12));
  form->CheckListBox1->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), form->CheckListBox1);
  QWidget* viewport = form->ScrollBox1->viewport();
  // A row of -1 means that the key only has to move the list, since the length of a page depends
  // on the window's height. The order matters: each key starts from a row it can leave, such as
  // Page Up from 39 and Page Down from 0.
  struct Case { const char* what; Qt::MouseButton button; Qt::Key key; int row; };
  for (const Case& c : {Case{"menu, Down", Qt::RightButton, Qt::Key_Down, 1}, Case{"menu, End", Qt::RightButton, Qt::Key_End, 39},
                        Case{"menu, Page Up", Qt::RightButton, Qt::Key_PageUp, -1}, Case{"menu, Home", Qt::RightButton, Qt::Key_Home, 0},
                        Case{"click, Page Down", Qt::LeftButton, Qt::Key_PageDown, -1}, Case{"click, Up", Qt::LeftButton, Qt::Key_Up, -1}}) {
    SCOPED_TRACE(c.what);
    const int before = form->CheckListBox1->ItemIndex();
    bool menuSeen = false;
    // The context menu runs its own event loop, so sendEvent does not return until it closes. The
    // timer has to be waiting beforehand to close it, and it notes that the menu did appear.
    if (c.button == Qt::RightButton)
      QTimer::singleShot(100, [&] {
        if (QWidget* menu = QApplication::activePopupWidget()) {
          menuSeen = true;
          menu->close();
        }
      });
    // A press, the menu as the desktop asks for it (on the press), the release.
    QTest::mousePress(viewport, c.button, {}, QPoint(20, 20));
    if (c.button == Qt::RightButton) {
      QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 20), viewport->mapToGlobal(QPoint(20, 20)));
      QApplication::sendEvent(viewport, &menu);
    }
    QTest::mouseRelease(viewport, c.button, {}, QPoint(20, 20));
    QApplication::processEvents();
    if (c.button == Qt::RightButton)
      EXPECT_TRUE(menuSeen) << "the picture's menu did not show";
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // The key goes to whichever widget has the focus, not to the list by name. If the click or the
    // menu had taken the focus away, the row would not change as expected.
    QTest::keyClick(QApplication::focusWidget(), c.key);
    if (c.row >= 0)
      EXPECT_EQ(form->CheckListBox1->ItemIndex(), c.row);
    else
      EXPECT_NE(form->CheckListBox1->ItemIndex(), before);
  }
  // Tab still reaches the picture area, where the keys scroll the picture.
  form->CheckListBox1->setFocus();
  QTest::keyClick(form->CheckListBox1, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form->ScrollBox1);
}

TEST_F(WindowAdditionsTest, AnOpenWidensTheDesignSizedWindowUntilTheStatusBarShowsEveryPanelWhole)
{
  Show();
  ASSERT_EQ(form->size(), QSize(546, 303));
  const TStatusBar* bar = form->StatusBar1;
  // Everything the bar holds must be seen whole: the summary's panels at their widths, then the
  // time and length as the last panel frames its text (2 before it, 3 after it), left of the
  // size grip (16).
  auto wholeWidth = [bar] {
    int width = 0;
    for (int i = 0; i <= 6; ++i)
      width += bar->Panel(i).Width;
    return width + QFontMetrics(bar->font()).horizontalAdvance(bar->Panel(7).Text) + 5 + 16;
  };
  form->OpenVideo(Video("vacances a la plage.avi", 20, 16, 12));
  QApplication::processEvents();
  // Without this the test would prove nothing where a narrow font lets the summary fit into 546
  // pixels: no widening would be needed.
  ASSERT_GT(wholeWidth(), 546) << "the summary of this file must not fit the design's width";
  EXPECT_GE(bar->width(), wholeWidth());
  EXPECT_LE(bar->width(), wholeWidth() + 1) << "no wider than it needs";
  // Taller by the scrub bar alone, which the open shows under the picture area.
  EXPECT_EQ(form->height(), 303 + form->ScrubBar1->height());
  const QRect screen = form->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(form->frameGeometry())) << "moved back onto the screen";

  // It is never narrowed, and never widened beyond the screen.
  const int widened = form->width();
  // A shorter name needs less room, yet the width gained stays. The 120-letter name then asks for
  // more than the screen has, and the window stops at the free area's width, its frame included.
  form->OpenVideo(Video("a.avi", 20, 16, 12));
  EXPECT_EQ(form->width(), widened);
  form->OpenVideo(Video((QString(120, 'n') + ".avi").toUtf8().constData(), 20, 16, 12));
  QApplication::processEvents();
  EXPECT_EQ(form->frameGeometry().width(), screen.width());
}

TEST_F(WindowAdditionsTest, AnOpenGrowsTheWindowUntilTheFrameShowsWholeAsFarAsTheScreenAllows)
{
  Show();
  ASSERT_EQ(form->size(), QSize(546, 303));
  const QRect screen = form->screen()->availableGeometry();
  // Both conditions are needed: the viewport must be large enough for the frame and no scroll bar
  // may be on show.
  auto showsWhole = [this](const QSize& frame) {
    const QSize area = form->ScrollBox1->viewport()->size();
    return area.width() >= frame.width() && area.height() >= frame.height() &&
           !form->ScrollBox1->horizontalScrollBar()->isVisible() && !form->ScrollBox1->verticalScrollBar()->isVisible();
  };
  // A frame the screen has room for: the window grows to it, at the natural size, and no further.
  form->OpenVideo(Video("sd.avi", 3, 480, 360));
  QApplication::processEvents();
  EXPECT_TRUE(showsWhole(QSize(480, 360))) << form->ScrollBox1->viewport()->size().width() << "x"
                                           << form->ScrollBox1->viewport()->size().height();
  EXPECT_FALSE(form->PictureFit1->Fit()) << "the natural size stays the view";
  // Only the height is compared exactly. The width may exceed 480, since the status bar can ask
  // for more than the picture does.
  EXPECT_EQ(form->ScrollBox1->viewport()->height(), 360) << "as tall as the frame, no taller";
  EXPECT_TRUE(screen.contains(form->frameGeometry()));
  // A smaller one leaves it as it is: never smaller than it is.
  const QSize grown = form->size();
  form->OpenVideo(Video("small.avi", 3, 64, 48));
  QApplication::processEvents();
  EXPECT_EQ(form->size(), grown);
  // One wider than the screen: as wide as the free area, and as tall as the frame and the scroll
  // bar under it.
  form->OpenVideo(Video("wide.avi", 2, 1200, 200));
  QApplication::processEvents();
  EXPECT_EQ(form->frameGeometry().width(), screen.width());
  EXPECT_TRUE(form->ScrollBox1->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(form->ScrollBox1->verticalScrollBar()->isVisible());
  // At least 200, not exactly: the window was already grown for the 360-high frame and is not made
  // smaller for this one.
  EXPECT_GE(form->ScrollBox1->viewport()->height(), 200);
  EXPECT_TRUE(screen.contains(form->frameGeometry()));
}

TEST_F(WindowAdditionsTest, AMaximizedWindowKeepsItsSizeAtAnOpen)
{
  form->showMaximized();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QApplication::processEvents();
  // Taken once the maximized layout has settled; a size read earlier could differ for reasons that
  // have nothing to do with the open.
  const QSize maximized = form->size();
  form->OpenVideo(Video("sd.avi", 3, 480, 360));
  QApplication::processEvents();
  EXPECT_EQ(form->size(), maximized);
}

TEST_F(WindowAdditionsTest, RememberedPlaceIsTakenWhereItLiesOnAScreenAndTheDesignsWhereNot)
{
  const QRect left(0, 0, 1280, 800), right(1280, 0, 1920, 1080);
  struct Case { const char* what; QRect frame; QList<QRect> screens; std::optional<QRect> placed; };
  // The screen holding most of the frame is chosen, and the frame is moved inside it with its size
  // kept. 1000 + 700 passes 1280, so x becomes 580, and y becomes 800 - 400 = 400. At x = 1200
  // only 80 pixels lie on the first screen and 620 on the second, hence 1280. A frame too large
  // goes to the top left corner. One that touches no screen gives no value, and the caller keeps
  // the design's place.
  for (const Case& c : {Case{"on the screen", {100, 50, 700, 400}, {left}, QRect(100, 50, 700, 400)},
                        Case{"partly off its right edge", {1000, 600, 700, 400}, {left}, QRect(580, 400, 700, 400)},
                        Case{"mostly on the second screen", {1200, 100, 700, 400}, {left, right}, QRect(1280, 100, 700, 400)},
                        Case{"mostly on the first screen", {800, 100, 700, 400}, {left, right}, QRect(580, 100, 700, 400)},
                        Case{"larger than the screen", {-30, -30, 1400, 900}, {left, right}, QRect(0, 0, 1400, 900)},
                        Case{"off every screen", {-2000, 100, 700, 400}, {left, right}, std::nullopt},
                        Case{"below every screen", {100, 1200, 700, 400}, {left, right}, std::nullopt},
                        Case{"no screen at all", {100, 50, 700, 400}, {}, std::nullopt}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RememberedFrame(c.frame, c.screens), c.placed);
  }

  // A window closed somewhere comes back there; one kept off every screen comes at the design's.
  const QString file = dir + "/Stillcut.conf";
  const QPoint design = form->pos();
  ASSERT_EQ(form->size(), QSize(546, 303));
  {
    // Each block has its own QSettings and window. Leaving the block destroys the settings object,
    // which writes its values to the file, so the next block reads what a later start of the
    // program would.
    QSettings settings(file, QSettings::IniFormat);
    TForm1 fresh;
    fresh.RestorePlace(settings);
    EXPECT_EQ(fresh.pos(), design) << "nothing kept yet";
    EXPECT_EQ(fresh.size(), QSize(546, 303));
    fresh.move(20, 30);
    fresh.resize(600, 350);
    fresh.RememberPlace(settings);
  }
  {
    QSettings settings(file, QSettings::IniFormat);
    TForm1 again;
    again.RestorePlace(settings);
    EXPECT_EQ(again.pos(), QPoint(20, 30));
    EXPECT_EQ(again.size(), QSize(600, 350));
    // Overwrites the kept place with one far off any screen, for the last block to find.
    WriteWindowPlace(settings, {QPoint(-5000, -5000), QSize(600, 350), false});
  }
  {
    QSettings settings(file, QSettings::IniFormat);
    TForm1 lost;
    lost.RestorePlace(settings);
    EXPECT_EQ(lost.pos(), design);
    // The size falls back together with the position: the kept 600x350 is dropped as well.
    EXPECT_EQ(lost.size(), QSize(546, 303));
  }
}

TEST_F(WindowAdditionsTest, ButtonKeysDoTheButtonsJobOnlyWhileTheButtonIsEnabled)
{
  struct Button { QToolButton* button; const char* tip; };
  for (const Button& b : {Button{form->ToolButton1, "Ouvrir (Ctrl+O)"}, Button{form->ToolButton2, "Copier (Ctrl+C)"},
                          Button{form->ToolButton6, "Sauver (Ctrl+S)"}, Button{form->ToolButton5, "A propos (F1)"}})
    EXPECT_EQ(b.button->toolTip(), b.tip);

  Show();
  int copies = 0;
  // Counting the button's own clicked signal shows that the key goes through the button, whose
  // disabled state therefore blocks it.
  QObject::connect(form->ToolButton2, &QToolButton::clicked, [&] { ++copies; });
  QTest::keyClick(form.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(copies, 0) << "Copier is disabled in the empty state";

  const std::string clip = Video("clip.avi", 5, 16, 12);
  form->OpenVideo(clip);
  form->CheckListBox1->setFocus();
  QTest::keyClick(form->CheckListBox1, Qt::Key_Down);
  // Emptied first, so that the image found below can only come from this copy.
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(form->CheckListBox1, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(copies, 1);
  // The test checks no row itself: copying the frame on show leaves its row, 1, checked and
  // counted.
  EXPECT_TRUE(form->CheckListBox1->Checked(1));
  EXPECT_EQ(form->SelCount(), 1);
  EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), form->Image1->Picture());
}

TEST_F(WindowAdditionsTest, AFailedOpenWithNoVideoOnShowSaysWhyInThePictureAreaUntilTheNextOpen)
{
  Show();
  EXPECT_TRUE(form->PictureMessage1->isHidden()) << "start-up's empty name is no failure";
  const std::string text = fixtures::WriteBytes(dir, "notes.avi", {'n', 'o', 't', 'e', 's'});
  struct Case { std::string name; QString message; };
  // The two failures follow each other without a good open between them, so the second must also
  // replace the first one's message. Only the file's name is shown, not its folder.
  for (const Case& c : {Case{text, "Impossible d'ouvrir « notes.avi » : ce n'est pas un fichier vidéo que Stillcut sait lire"},
                        Case{QFile::encodeName(dir).toStdString() + "/absent.avi", "Impossible d'ouvrir « absent.avi » : ce fichier n'existe pas"}}) {
    SCOPED_TRACE(c.name);
    form->OpenVideo(c.name);
    EXPECT_EQ(form->PictureMessage1->text(), c.message);
    EXPECT_TRUE(form->PictureMessage1->isVisible());
    // The message covers the whole viewport, so it stands in the place of the picture.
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
  // Called directly with paths that need not exist: the text is built from the name's last part
  // and the reason alone, without touching the file.
  EXPECT_EQ(OpenFailureText("/x/y/clip.avi", TOpenFailure::Unreadable), "Impossible d'ouvrir « clip.avi » : ce fichier ne peut pas être lu");
  EXPECT_EQ(OpenFailureText("/x/y/son.avi", TOpenFailure::NoVideoStream),
            "Impossible d'ouvrir « son.avi » : ce fichier ne contient aucun flux vidéo");
}

TEST_F(WindowAdditionsTest, PlacementKeepsTheDesignPlaceWhereItFitsAndMovesInsideWhereNot)
{
  const QRect screen(0, 0, 800, 500);
  struct Case { QRect wanted; QPoint place; };
  // A rectangle that passes the right or bottom edge is moved back just enough: 291 + 554 = 845
  // exceeds 800, so x is 246, and y is 500 - 330 = 170. Negative places go to 0. One larger than
  // the screen keeps its top left corner in view, which is where the title bar is.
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
    // Sent to the widget that has the focus now, so each Tab goes on from where the last one
    // stopped. Twelve steps without a video and twelve with one cover controls that only an open
    // brings up.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus->isVisible()) << focus->objectName().toStdString();
    // isVisible is also true for a widget of no size or one wholly clipped by its parent; an empty
    // visible region catches those, where the focus would seem to vanish.
    EXPECT_FALSE(focus->visibleRegion().isEmpty()) << focus->metaObject()->className() << " " << focus->objectName().toStdString();
  }
}

} // namespace
