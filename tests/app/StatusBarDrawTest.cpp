// The main window's status bar: the shell's icon list attached without owning it, the empty state
// after creation, and panel 0 drawn with the small icon at 2,2 - 18,18 and the text at 22,4.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <QTest>

#include "app/StatusBar.h"
#include "app/Unit1.h"
#include "platform/fonts/Fonts.h"
#include "platform/shell/ImageList.h"
#include "platform/shell/SysImageList.h"

namespace {

// Draws the main window's status bar into an image and compares it pixel by pixel with a picture
// built by hand from the same icon, font and colours. Render starts from black, so a spot the bar
// leaves unpainted does not pass for its button face. The fixture shows the form and fills panel 0
// as for an open video, and the tests then check the icon's square, the text and a tag without an
// icon. A separate test covers the borrowed icon list and the panel widths at the start.
QImage Render(QWidget& widget)
{
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  widget.render(&image);
  return image.convertToFormat(QImage::Format_RGB32);
}

TEST(StatusBarDraw, WindowBorrowsTheShellsIconListAndStartsInTheEmptyState)
{
  {
    TForm1 form;
    EXPECT_EQ(form.ImageList2->Handle(), SysSmallImageList());
    EXPECT_TRUE(form.ImageList2->ShareImages);
    EXPECT_EQ(form.ImageList2->Count(), FileKindCount);
    EXPECT_EQ(form.StatusBar1->Tag, SysIconIndexOf(TFileKind::None));
    EXPECT_EQ(form.StatusBar1->Panel(0).Width, 20);
    for (int i = 1; i <= 6; ++i)
      EXPECT_EQ(form.StatusBar1->Panel(i).Width, 0) << i;
    EXPECT_EQ(form.StatusBar1->Panel(7).Width, 50);
    EXPECT_EQ(form.StatusBar1->font().pixelSize(), WindowFont().pixelSize());
  }
  // The list outlives the window.
  EXPECT_EQ(SysSmallImageList()->Count(), FileKindCount);
  // The icon is fetched after the form is gone: had the form deleted the shared list, this would
  // fail.
  EXPECT_FALSE(SysSmallImageList()->Image(SysIconIndexOf(TFileKind::Video)).isNull());
}

struct Panel0Drawing : ::testing::Test
{
  TForm1 form;
  // Refers into form, so it has to be declared after it.
  TStatusBar& bar = *form.StatusBar1;
  QColor face;
  const QString text = QStringLiteral("clip.avi");

  void SetUp() override
  {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    face = bar.palette().color(QPalette::Button);
    bar.Tag = SysIconIndexOf(TFileKind::Video);
    bar.SetPanelText(0, text);
    // The text starts at x = 22, so 28 more than its width leaves 6 pixels to its right: a text 50
    // wide gives a panel of 78.
    bar.SetPanelWidth(0, QFontMetrics(bar.font()).horizontalAdvance(text) + 28);
  }
};

TEST_F(Panel0Drawing, SmallIconLiesWithin2_2To18_18OnTheButtonFace)
{
  const QImage image = Render(bar);
  QImage expected(16, 16, QImage::Format_RGB32);
  expected.fill(face);
  {
    QPainter painter(&expected);
    // The icon is painted over the button face, so its transparent parts take the same colour as
    // in the bar.
    painter.drawImage(0, 0, SysSmallImageList()->Image(bar.Tag).toImage());
  }
  int inked = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(image.pixel(2 + x, 2 + y), expected.pixel(x, y)) << "at " << 2 + x << "," << 2 + y;
      // Counts the icon's pixels that differ from the face; an empty icon would match an empty bar
      // and prove nothing.
      inked += expected.pixel(x, y) != face.rgb();
    }
  EXPECT_GT(inked, 20);
  // Around the icon, up to where the text begins: the button face.
  for (int y = 0; y < bar.height(); ++y)
    for (int x = 0; x < 22; ++x)
      if (x < 2 || x >= 18 || y < 2 || y >= 18)
        ASSERT_EQ(image.pixel(x, y), face.rgb()) << "at " << x << "," << y;
}

TEST_F(Panel0Drawing, TextIsWrittenWithItsTopAt22_4InTheBarsFont)
{
  const QImage image = Render(bar);
  const QRect panel = bar.PanelRect(0);
  // The same text laid out with its box's top-left corner at 22,4.
  QImage expected(bar.size(), QImage::Format_RGB32);
  expected.fill(face);
  {
    QPainter painter(&expected);
    painter.setFont(bar.font());
    painter.setPen(bar.palette().color(QPalette::WindowText));
    // The box is far larger than the text, so nothing is cut off and only its top-left corner
    // decides the position.
    painter.drawText(QRect(22, 4, 400, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  }
  int inked = 0;
  for (int y = 0; y < bar.height(); ++y)
    for (int x = 18; x <= panel.right(); ++x) {
      ASSERT_EQ(image.pixel(x, y), expected.pixel(x, y)) << "at " << x << "," << y;
      inked += expected.pixel(x, y) != face.rgb();
    }
  EXPECT_GT(inked, 20);
}

TEST_F(Panel0Drawing, TagThatNamesNoIconLeavesTheButtonFaceSquare)
{
  // The text of panel 0 stays set; only the 16 x 16 square of the icon is checked here.
  bar.Tag = 1000;
  const QImage image = Render(bar);
  for (int y = 2; y < 18; ++y)
    for (int x = 2; x < 18; ++x)
      ASSERT_EQ(image.pixel(x, y), face.rgb()) << "at " << x << "," << y;
}

} // namespace
