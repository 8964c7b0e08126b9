// The About window's design: controls, fonts, banner, focus, closing and the web link.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "UrlRecorder.h"
#include "about/AboutDlg.h"
#include "about/Banner.h"
#include "about/Bevel.h"
#include "about/URLLink.h"

// Builds a fresh TAbout in nearly every test and reads its public controls directly. Most tests
// never show the window, so they check what construction alone sets up; the closing and centring
// tests show it first. The banner test needs no window, because it examines the image that
// MakeAboutBanner returns. The link test puts a TUrlRecorder in place of the desktop's opener and
// compares the address that a click hands over.
TEST(AboutDlg, IsAFixedDialogWithACloseBoxOnly)
{
  TAbout about;
  EXPECT_EQ(about.windowTitle(), QStringLiteral("A Propos"));
  EXPECT_EQ(about.size(), QSize(410, 280));
  // Equal limits are what fix the size: 410 by 280 alone would still let the user drag the border.
  EXPECT_EQ(about.minimumSize(), about.maximumSize());
  const Qt::WindowFlags flags = about.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
  EXPECT_EQ(about.font().pixelSize(), 11);
}

TEST(AboutDlg, PlacesEveryControlInDrawingOrder)
{
  TAbout about;
  struct Control
  {
    QWidget* Widget;
    QRect Geometry;
    int FontPixels; // 0 where the control shows no text
    bool Bold;
  } controls[] = {
      {about.Image2, {0, 0, 411, 77}, 0, false},       {about.Image1, {16, 16, 32, 32}, 0, false},
      {about.Label2, {80, 17, 326, 59}, 48, true},     {about.Label3, {80, 88, 326, 16}, 13, false},
      {about.Label1, {80, 1, 326, 24}, 19, true},      {about.Label4, {80, 104, 326, 16}, 13, false},
      {about.Bevel1, {80, 227, 326, 3}, 0, false},     {about.Label5, {80, 120, 326, 15}, 12, false},
      {about.Label6, {80, 136, 326, 15}, 12, false},   {about.Label8, {80, 152, 326, 15}, 12, false},
      {about.Label9, {80, 168, 326, 15}, 12, false},   {about.URLLink1, {}, 12, false},
      {about.Label7, {80, 190, 326, 15}, 11, false},   {about.Label10, {80, 205, 326, 15}, 11, false},
      {about.Button1, {330, 250, 75, 25}, 11, false},
  };
  // children() returns the widgets in stacking order, the lowest first, so a later control is
  // painted over an earlier one where they overlap. Objects that are not widgets are left out.
  QList<QWidget*> order;
  for (QObject* child : about.children())
    if (auto* w = qobject_cast<QWidget*>(child))
      order << w;
  // This has to stop the test, because the loop below indexes the list by table position and a
  // shorter list would be read past its end.
  ASSERT_EQ(order.size(), static_cast<qsizetype>(std::size(controls)));
  for (size_t i = 0; i < std::size(controls); ++i) {
    const Control& c = controls[i];
    const QString name = c.Widget->objectName();
    EXPECT_EQ(order[static_cast<qsizetype>(i)], c.Widget) << name.toStdString();
    // Only URLLink1 has an empty rectangle in the table. Its size follows its text and font, so
    // just its position is checked, after the loop.
    if (!c.Geometry.isNull())
      EXPECT_EQ(c.Widget->geometry(), c.Geometry) << name.toStdString();
    // Where the size is 0 the bold flag is not compared either, so its value in the rows for the
    // images and the bevel has no effect.
    if (c.FontPixels) {
      EXPECT_EQ(c.Widget->font().pixelSize(), c.FontPixels) << name.toStdString();
      EXPECT_EQ(c.Widget->font().bold(), c.Bold) << name.toStdString();
    }
  }
  EXPECT_EQ(about.URLLink1->pos(), QPoint(80, 230));
}

TEST(AboutDlg, LabelsAreTransparentPlainAndUnwrapped)
{
  TAbout about;
  // The cast gives all elements of the braced list one type, which the loop needs to deduce it.
  for (QLabel* label : {about.Label1, about.Label2, about.Label3, about.Label4, about.Label5, about.Label6,
                        about.Label7, about.Label8, about.Label9, about.Label10, static_cast<QLabel*>(about.URLLink1)}) {
    EXPECT_FALSE(label->autoFillBackground()) << label->objectName().toStdString();
    EXPECT_FALSE(label->wordWrap()) << label->objectName().toStdString();
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignTop) << label->objectName().toStdString();
  }
  // Text that is wider than its line does not change the line.
  about.Label3->setText(QString(200, QLatin1Char('W')));
  EXPECT_EQ(about.Label3->geometry(), QRect(80, 88, 326, 16));
  // The link is pure blue, and underlined while the pointer is over it.
  EXPECT_EQ(about.URLLink1->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_TRUE(about.URLLink1->FocusFont().underline());
  EXPECT_EQ(about.URLLink1->FocusFont().pixelSize(), 12);
}

TEST(AboutDlg, BannerIsWhiteWithADitheredBlueBand)
{
  const QImage banner = MakeAboutBanner();
  ASSERT_EQ(banner.size(), QSize(411, 77));
  // Samples the white part on a grid: rows 0, 7 and so on to 70, columns 0, 13 and so on to 403.
  // The first wrong pixel ends the test, so a bad banner does not print hundreds of failures.
  for (int y = 0; y < 72; y += 7)
    for (int x = 0; x < 411; x += 13)
      ASSERT_EQ(banner.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
  const QRgb darkest = qRgb(1, 55, 85), lightest = qRgb(158, 192, 218);
  // The band is the last five rows, 72 to 76. It is darkest at both ends and lightest at column
  // 205, the middle of 0 to 410, and dithering must leave these three columns exact.
  for (int y = 72; y < 77; ++y) {
    EXPECT_EQ(banner.pixel(0, y), darkest);
    EXPECT_EQ(banner.pixel(410, y), darkest);
    EXPECT_EQ(banner.pixel(205, y), lightest);
  }
  // Dithered: a row a quarter of the way along mixes neighbouring shades, all of them blues
  // between the two ends.
  QSet<QRgb> shades;
  for (int x = 90; x < 120; ++x) {
    const QRgb p = banner.pixel(x, 74);
    shades << p;
    // The limits 85 and 218 are the blue parts of the darkest and lightest colours above.
    EXPECT_GE(qBlue(p), 85);
    EXPECT_LE(qBlue(p), 218);
    EXPECT_GT(qBlue(p), qRed(p));
  }
  EXPECT_GE(shades.size(), 2);
  EXPECT_EQ(QPixmap::fromImage(banner).size(), QSize(411, 77));
}

TEST(AboutDlg, OkIsTheDefaultAndTheOnlyControlThatTakesTheFocus)
{
  TAbout about;
  EXPECT_TRUE(about.Button1->isDefault());
  EXPECT_EQ(about.Button1->text(), QStringLiteral("Ok"));
  // Comparing the two conditions checks both directions: the button must take the focus and every
  // other widget must not. findChildren also goes down into nested widgets.
  for (QWidget* w : about.findChildren<QWidget*>())
    EXPECT_EQ(w->focusPolicy() != Qt::NoFocus, w == about.Button1) << w->objectName().toStdString();
}

TEST(AboutDlg, ClosingHidesTheWindowAndKeepsItsTexts)
{
  auto* about = new TAbout;
  // The pointer turns null if the window is destroyed, so the loop can tell a hidden window from a
  // deleted one. That is also why the window is on the heap.
  QPointer<TAbout> alive(about);
  about->Label2->setText(QStringLiteral("Stillcut"));
  // "Ok", Enter, Escape as in every other dialog, and the close box.
  for (int way = 0; way < 4; ++way) {
    about->show();
    // Without this, a window that failed to show would pass the hidden check below.
    ASSERT_TRUE(about->isVisible());
    if (way == 0)
      about->Button1Click();
    else if (way == 1)
      QTest::keyClick(about->Button1, Qt::Key_Return);
    else if (way == 2)
      QTest::keyClick(about->Button1, Qt::Key_Escape);
    else
      about->close();
    EXPECT_FALSE(about->isVisible()) << way;
    EXPECT_TRUE(alive) << way;
  }
  EXPECT_EQ(about->Label2->text(), QStringLiteral("Stillcut"));
  delete about;
}

TEST(AboutDlg, IsCentredOnTheScreen)
{
  TAbout about;
  about.show();
  const QRect area = about.screen()->availableGeometry();
  // One pixel of slack allows for the rounding of a centre to whole pixels when a width or height
  // is even.
  EXPECT_LE(std::abs(about.frameGeometry().center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(about.frameGeometry().center().y() - area.center().y()), 1);
  about.close();
}

TEST(AboutDlg, TheLinkOpensTheHostsRootPage)
{
  TUrlRecorder recorder;
  TAbout about;
  // The dialog builds the address from the link's caption, so this value must not appear among the
  // opened addresses.
  about.URLLink1->Link = QStringLiteral("http://not.this.one/");
  for (const QString& host : {QStringLiteral("stillcut.example.org"), QString()}) {
    recorder.Opened.clear();
    about.URLLink1->SetCaption(host);
    about.URLLink1->Click();
    EXPECT_EQ(recorder.Opened, QStringList{QStringLiteral("http://") + host + QStringLiteral("/")});
  }
  // Spells out the last pass of the loop: an empty caption still opens an address, just one
  // without a host.
  EXPECT_EQ(recorder.Opened, QStringList{QStringLiteral("http:///")});
}
