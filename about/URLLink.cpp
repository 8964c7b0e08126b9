/*
 * Turns a label into a link by translating pointer events into font changes and handler calls.
 * Entering and leaving swap the font, and a left press followed by a left release inside the label
 * runs Click, which calls whatever OnClick holds. A font change comes back through changeEvent,
 * which resizes the label.
 */
#include "about/URLLink.h"

#include <QApplication>
#include <QMouseEvent>

#include "platform/shell/OpenUrl.h"

TURLLink::TURLLink(QWidget* owner)
    : QLabel(owner), FFocusFont(QApplication::font()), FSavedFont(font())
{
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setCursor(Qt::PointingHandCursor);
  FSavedOnClick = OnClick;
  OnClick = [this](QObject* Sender) { LinkClick(Sender); };
}

TURLLink::~TURLLink() = default;

void TURLLink::SetFocusFont(const QFont& font)
{
  FFocusFont = font;
}

void TURLLink::LinkClick(QObject* Sender)
{
  // The address goes to the desktop whole, however long it is.
  if (!Link.isEmpty())
    OpenUrl(Link);
  if (FSavedOnClick)
    FSavedOnClick(Sender);
}

void TURLLink::Click()
{
  if (OnClick)
    OnClick(this);
}

void TURLLink::SetCaption(const QString& text)
{
  setText(text);
  adjustSize();
}

void TURLLink::MouseEnter()
{
  // Saved at each entry, so a font set since the last visit is the one restored on leaving.
  FSavedFont = font();
  setFont(FFocusFont);
  if (OnMouseEnter)
    OnMouseEnter(this);
}

void TURLLink::MouseLeave()
{
  setFont(FSavedFont);
  if (OnMouseLeave)
    OnMouseLeave(this);
}

void TURLLink::enterEvent(QEnterEvent* event)
{
  QLabel::enterEvent(event);
  MouseEnter();
}

void TURLLink::leaveEvent(QEvent* event)
{
  QLabel::leaveEvent(event);
  MouseLeave();
}

void TURLLink::mousePressEvent(QMouseEvent* event)
{
  FPressed = event->button() == Qt::LeftButton;
  QLabel::mousePressEvent(event);
}

void TURLLink::mouseReleaseEvent(QMouseEvent* event)
{
  // Releasing outside the label cancels the click.
  const bool click = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  // Cleared before the handler runs, so one press gives at most one click.
  FPressed = false;
  QLabel::mouseReleaseEvent(event);
  if (click)
    Click();
}

void TURLLink::changeEvent(QEvent* event)
{
  QLabel::changeEvent(event);
  // The label keeps the size of its text in whatever font it shows.
  if (event->type() == QEvent::FontChange)
    adjustSize();
}
