// The main window as designed: its controls, their order and settings, and how it resizes.
#include <QApplication>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/CheckListBox.h"
#include "app/Dialogs.h"
#include "app/Image.h"
#include "app/Panel.h"
#include "app/StatusBar.h"
#include "app/ToolBar.h"
#include "app/Unit1.h"

namespace {

// Checks a shown TForm1 against fixed values: captions, pixel sizes, dialog filters, the state
// without a video, and the layout after a resize or a splitter move. Each test has a new window,
// and SetUp waits until it is exposed, so that the geometry read is that of a window laid out on
// screen. No test opens a video. Those that change sizes run the event loop before they measure,
// to let the layout catch up.
struct MainWindowTest : ::testing::Test
{
  TForm1 form;
  void SetUp() override
  {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
};

TEST_F(MainWindowTest, ToolBarShowsTheFourButtonsInOrderWithSeparatorsAfterOuvrirAndSauver)
{
  QList<QWidget*> items;
  // The bar can have other child widgets, so only visible buttons and separators with the expected
  // names count.
  for (QObject* child : form.ToolBar1->children())
    if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isVisible() &&
        (qobject_cast<QToolButton*>(widget) || qobject_cast<TToolSeparator*>(widget)) &&
        (widget->objectName().startsWith("ToolButton") || widget->objectName() == "ExportButton"))
      items << widget;
  // Children are not listed by position; sorting by x gives the order seen on screen.
  std::sort(items.begin(), items.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
  QStringList names;
  for (QWidget* item : items)
    names << item->objectName();
  EXPECT_EQ(names, QStringList({"ToolButton1", "ToolButton3", "ToolButton2", "ToolButton6", "ExportButton", "ToolButton4", "ToolButton5"}));

  struct Button { QToolButton* button; const char* caption; bool enabled; const char* tip; };
  // Copier, Sauver and Exporter are disabled as long as no video is open; Ouvrir and A propos do
  // not depend on one.
  for (const Button& b : {Button{form.ToolButton1, "Ouvrir", true, "Ouvrir (Ctrl+O)"}, Button{form.ToolButton2, "Copier", false, "Copier (Ctrl+C)"},
                          Button{form.ToolButton6, "Sauver", false, "Sauver (Ctrl+S)"}, Button{form.ExportButton, "Exporter", false, "Exporter (Ctrl+E)"}, Button{form.ToolButton5, "A propos", true, "A propos (F1)"}}) {
    SCOPED_TRACE(b.caption);
    EXPECT_EQ(b.button->text(), QString::fromUtf8(b.caption));
    EXPECT_EQ(b.button->isEnabled(), b.enabled);
    EXPECT_EQ(b.button->size(), QSize(49, 36));
    EXPECT_TRUE(b.button->autoRaise());
    EXPECT_EQ(b.button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_FALSE(b.button->icon().isNull());
    // The tooltip names the button's key, an addition to the design's buttons without hints.
    EXPECT_EQ(b.button->toolTip(), QString::fromUtf8(b.tip));
  }
  EXPECT_EQ(form.ToolButton3->width(), 8);
  EXPECT_EQ(form.ToolButton4->width(), 8);
}

TEST_F(MainWindowTest, WindowHasItsCaptionIconAndDesignSize)
{
  EXPECT_EQ(form.windowTitle(), "Stillcut");
  EXPECT_EQ(QApplication::applicationName(), "Stillcut");
  EXPECT_FALSE(form.windowIcon().isNull());
  EXPECT_EQ(form.size(), QSize(546, 303));
  EXPECT_EQ(form.font().pixelSize(), 11);
}

TEST_F(MainWindowTest, FixedControlsHaveTheirDesignSizes)
{
  EXPECT_EQ(form.ToolBar1->height(), 38);
  EXPECT_EQ(form.ToolBar1->geometry().top(), 0);
  EXPECT_EQ(form.StatusBar1->height(), 19);
  EXPECT_EQ(form.StatusBar1->PanelCount(), 8);
  EXPECT_EQ(form.Panel3->width(), 216);
  EXPECT_EQ(form.Panel1->height(), 16);
  EXPECT_EQ(form.Panel1->width(), 216);
  EXPECT_EQ(form.Panel1->frameShadow(), QFrame::Sunken);
  EXPECT_EQ(form.Splitter1->handleWidth(), 3);
  EXPECT_EQ(form.Image1->parentWidget(), form.ScrollBox1->viewport());
  EXPECT_EQ(form.Image1->pos(), QPoint(0, 0));
  EXPECT_FALSE(form.ScrollBox1->widgetResizable());
  // The list takes what is left of the panel below the count.
  EXPECT_EQ(form.CheckListBox1->geometry().top(), form.Panel1->geometry().bottom() + 1);
  // The 16 is the height of Panel1, which stands above the list.
  EXPECT_EQ(form.CheckListBox1->height(), form.Panel3->height() - 16);
}

TEST_F(MainWindowTest, DialogsCarryTheirFilters)
{
  const QStringList open = form.OpenDialog1->NameFilters();
  ASSERT_EQ(open.size(), 2);
  EXPECT_TRUE(open[0].startsWith("Fichiers video (*.avi *.mp4 ")) << open[0].toStdString();
  // Each pattern must follow a space, or the parenthesis in the case of the first, so that it
  // begins an entry of the list.
  for (const char* pattern : {"*.avi", "*.mp4", "*.m4v", "*.mov", "*.mkv", "*.webm", "*.ts", "*.m2ts", "*.mts",
                              "*.mpg", "*.mpeg", "*.wmv", "*.asf", "*.flv", "*.3gp", "*.ogv"})
    EXPECT_TRUE(open[0].contains(QStringLiteral(" ") + pattern) || open[0].contains(QStringLiteral("(") + pattern))
      << pattern;
  EXPECT_EQ(open[1], "Tous les fichiers (*)");
  // The first four as they always were; WebP, AVIF and JPEG XL after them.
  EXPECT_EQ(form.SavePictureDialog1->Filter,
            "JPEG Image File (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp|PNG Image File (*.png)|*.png|PNG 16 bits (*.png)|*.png"
            "|WebP Image File (*.webp)|*.webp|AVIF Image File (*.avif)|*.avif|JPEG XL Image File (*.jxl)|*.jxl");
  // Filter holds label and pattern in turn between bars, so its 14 parts give seven names. Two
  // entries share *.png, so only the label tells the 16-bit choice from the plain one.
  EXPECT_EQ(form.SavePictureDialog1->NameFilters(),
            QStringList({"JPEG Image File (*.jpg)", "Bitmaps (*.bmp)", "PNG Image File (*.png)", "PNG 16 bits (*.png)",
                         "WebP Image File (*.webp)", "AVIF Image File (*.avif)", "JPEG XL Image File (*.jxl)"}));
  EXPECT_EQ(form.SavePictureDialog1->FilterIndex, 1);
  EXPECT_TRUE(form.SavePictureDialog1->DefaultExt.isEmpty());
}

TEST_F(MainWindowTest, StartsEmpty)
{
  EXPECT_FALSE(form.ToolButton2->isEnabled());
  EXPECT_FALSE(form.ToolButton6->isEnabled());
  EXPECT_EQ(form.CheckListBox1->Count(), 0);
  EXPECT_EQ(form.Panel1->Caption(), "Selection : 0/0");
  EXPECT_EQ(form.SelCount(), 0);
  EXPECT_EQ(form.Stream(), nullptr);
  EXPECT_TRUE(form.FileName().empty());
  EXPECT_FALSE(form.Image1->HasPicture());
  // Without a picture the image still has a size of its own, not an empty one.
  EXPECT_EQ(form.Image1->size(), QSize(320, 240));
}

TEST_F(MainWindowTest, ResizingKeepsBarsInPlaceAndTheListWidthAndGivesTheRestToThePicture)
{
  const int listWidth = form.Panel3->width();
  // Larger than the design, smaller, then wide and low. At 800x600 a list of 216 pixels leaves the
  // picture 800 - 216 - 3 = 581 across, the 3 being the splitter handle, and 600 - 38 - 19 = 543
  // down, between the two bars.
  for (QSize size : {QSize(800, 600), QSize(420, 260), QSize(1000, 350)}) {
    SCOPED_TRACE(size.width());
    form.resize(size);
    QApplication::processEvents();
    EXPECT_EQ(form.ToolBar1->geometry(), QRect(0, 0, size.width(), 38));
    EXPECT_EQ(form.StatusBar1->geometry(), QRect(0, size.height() - 19, size.width(), 19));
    EXPECT_EQ(form.Panel3->width(), listWidth);
    EXPECT_EQ(form.Panel3->height(), size.height() - 38 - 19);
    EXPECT_EQ(form.ScrollBox1->width(), size.width() - listWidth - 3);
    EXPECT_EQ(form.ScrollBox1->height(), size.height() - 38 - 19);
  }
}

TEST_F(MainWindowTest, MovingTheSplitterChangesListAndPictureTogether)
{
  // The handle's 3 pixels are not in this total: at the design width it is 546 - 3 = 543, so a
  // list of 300 leaves 243.
  const int total = form.Panel3->width() + form.ScrollBox1->width();
  form.Splitter1->setSizes({300, total - 300});
  QApplication::processEvents();
  EXPECT_EQ(form.Panel3->width(), 300);
  EXPECT_EQ(form.ScrollBox1->width(), total - 300);
  // By the handle, as a user drags it.
  QWidget* handle = form.Splitter1->handle(1);
  // Halfway down the handle; the drag ends 50 pixels to the left, which takes the list from 300 to
  // 250.
  const QPoint grip(1, handle->height() / 2);
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  // A move names no button as its cause but must carry the left one as held, or the handle would
  // not take it for a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(grip - QPoint(50, 0)), handle->mapToGlobal(QPointF(grip - QPoint(50, 0))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(50, 0));
  QApplication::processEvents();
  // The list may be off by two pixels, but the sum is exact: what the list loses, the picture
  // gains.
  EXPECT_NEAR(form.Panel3->width(), 250, 2);
  EXPECT_EQ(form.Panel3->width() + form.ScrollBox1->width(), total);
}

} // namespace
