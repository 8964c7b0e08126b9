/*
 * Covers the status bar with a label that a single-shot timer hides again. Show places and raises
 * it; the event filter on the bar places it anew at each resize, since no layout does.
 */
#include "app/StatusMessage.h"

#include <QEvent>

#include "app/StatusBar.h"

TStatusMessage::TStatusMessage(TStatusBar* Bar) : QLabel(Bar), FBar(Bar)
{
  setObjectName(QStringLiteral("StatusMessage"));
  setTextFormat(Qt::PlainText);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
  setIndent(4);
  hide();
  FTimer.setSingleShot(true);
  connect(&FTimer, &QTimer::timeout, this, &QLabel::hide);
  Bar->installEventFilter(this);
}

void TStatusMessage::Show(const QString& Text, int Milliseconds)
{
  setText(Text);
  setToolTip(Text);
  Place();
  show();
  raise();
  // Starting a running timer restarts it, so a second message gets its full time.
  FTimer.start(Milliseconds);
}

void TStatusMessage::Place()
{
  // The grip stays usable; the height leaves the bar's top line of light.
  setGeometry(0, 1, std::max(0, FBar->width() - FBar->height()), FBar->height() - 1);
}

bool TStatusMessage::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == FBar && Event->type() == QEvent::Resize)
    Place();
  return QLabel::eventFilter(Watched, Event);
}
