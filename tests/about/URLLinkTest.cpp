// The link label: fonts while the pointer is over it, and what a click opens.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>
#include <QWidget>

#include "UrlRecorder.h"
#include "about/URLLink.h"

namespace {

// Drives a TURLLink with made-up events and checks its font, size and click behaviour. Enter and
// Leave stand for the pointer, so no test depends on where the real one is. Each link is a child
// of a local form, which deletes it at the end of the test. Tests of clicks first create a
// TUrlRecorder, so that an address lands in its list and not in a browser.
QFont Font(const char* family, int pixels, bool underline = false)
{
  QFont font(QString::fromLatin1(family));
  font.setPixelSize(pixels);
  font.setUnderline(underline);
  return font;
}

void Enter(QWidget* w)
{
  // sendEvent delivers before it returns, so the event can live on the stack and the caller can
  // check the label at once.
  QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(w, &event);
}

void Leave(QWidget* w)
{
  QEvent event(QEvent::Leave);
  QCoreApplication::sendEvent(w, &event);
}

} // namespace

TEST(URLLink, ShowsTheFocusFontWhileThePointerIsOverIt)
{
  QWidget form;
  auto* link = new TURLLink(&form);
  const QFont normal = Font("DejaVu Sans", 12), focus = Font("DejaVu Sans", 12, true);
  link->setFont(normal);
  link->SetFocusFont(focus);
  QStringList calls;
  link->OnMouseEnter = [&](QObject* sender) {
    EXPECT_EQ(sender, link);
    // The handler reads the font at the moment it is called, so the 1 or 0 in the text shows which
    // font was already in place.
    calls << QStringLiteral("enter:%1").arg(link->font().underline());
  };
  link->OnMouseLeave = [&](QObject* sender) {
    EXPECT_EQ(sender, link);
    calls << QStringLiteral("leave:%1").arg(link->font().underline());
  };

  Enter(link);
  EXPECT_EQ(link->font(), focus);
  Leave(link);
  EXPECT_EQ(link->font(), normal);
  // The notifications come after the font has changed.
  EXPECT_EQ(calls, (QStringList{QStringLiteral("enter:1"), QStringLiteral("leave:0")}));
}

TEST(URLLink, LeavingRestoresTheFontItHadOnEnteringNotOneAssignedMeanwhile)
{
  QWidget form;
  auto* link = new TURLLink(&form);
  const QFont before = Font("DejaVu Sans", 12), meanwhile = Font("DejaVu Sans", 20);
  link->setFont(before);
  link->SetFocusFont(Font("DejaVu Sans", 12, true));
  Enter(link);
  // The 20 pixel font is assigned while the pointer is inside. Leaving puts back the 12 pixel font
  // saved on entry, so the assignment is lost.
  link->setFont(meanwhile);
  Leave(link);
  EXPECT_EQ(link->font(), before);
}

TEST(URLLink, KeepsItsOwnCopyOfTheFocusFont)
{
  QWidget form;
  auto* link = new TURLLink(&form);
  QFont given = Font("DejaVu Sans", 12, true);
  link->SetFocusFont(given);
  given.setPixelSize(30);
  given.setUnderline(false);
  EXPECT_EQ(link->FocusFont().pixelSize(), 12);
  EXPECT_TRUE(link->FocusFont().underline());
}

TEST(URLLink, ShowsTheHandPointerAndSizesItselfToItsText)
{
  QWidget form;
  auto* link = new TURLLink(&form);
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  link->SetCaption(QStringLiteral("stillcut.example.org"));
  // No layout is involved: SetCaption itself brings the label to its size hint, both when the text
  // grows and when it shrinks.
  EXPECT_EQ(link->size(), link->sizeHint());
  const int wide = link->width();
  link->SetCaption(QStringLiteral("x"));
  EXPECT_LT(link->width(), wide);
}

TEST(URLLink, AClickOpensTheLinkWhole)
{
  TUrlRecorder recorder;
  QWidget form;
  auto* link = new TURLLink(&form);
  link->SetCaption(QStringLiteral("site"));
  // 319 characters in all, to show that a long address is not cut. The caption "site" must play no
  // part in what is opened.
  const QString longLink = QStringLiteral("http://example.org/") + QString(300, QLatin1Char('a'));
  for (const QString& address : {QStringLiteral("http://stillcut.example.org/"), longLink}) {
    recorder.Opened.clear();
    link->Link = address;
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(recorder.Opened, QStringList{address});
  }
  // Only a press and release both on the label make a click.
  recorder.Opened.clear();
  // Link still holds the long address here, so an empty list shows that the right button was
  // ignored, not that there was nothing to open.
  QTest::mouseClick(link, Qt::RightButton, {}, QPoint(2, 2));
  EXPECT_TRUE(recorder.Opened.isEmpty());
}

TEST(URLLink, AnEmptyLinkOpensNothing)
{
  TUrlRecorder recorder;
  QWidget form;
  auto* link = new TURLLink(&form);
  link->Click();
  EXPECT_TRUE(recorder.Opened.isEmpty());
}

TEST(URLLink, AHandlerAssignedAfterConstructionTakesTheClickInstead)
{
  TUrlRecorder recorder;
  QWidget form;
  auto* link = new TURLLink(&form);
  // With a usable Link set, the empty recorder below proves that the handler replaces the default
  // opening and does not merely run beside it.
  link->Link = QStringLiteral("http://stillcut.example.org/");
  QObject* clickedBy = nullptr;
  link->OnClick = [&](QObject* sender) { clickedBy = sender; };
  link->Click();
  EXPECT_EQ(clickedBy, link);
  EXPECT_TRUE(recorder.Opened.isEmpty());
}
