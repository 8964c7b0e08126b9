/*
 * Draws a centred caption inside an optional sunken frame, repainting only when the caption really
 * changes.
 */
#include "app/Panel.h"

#include <QPainter>

TPanel::TPanel(QWidget* parent) : QFrame(parent)
{
  setFrameStyle(QFrame::NoFrame);
}

void TPanel::SetCaption(const QString& caption)
{
  if (caption == FCaption)
    return;
  FCaption = caption;
  update();
}

void TPanel::SetLowered(bool lowered)
{
  setFrameStyle(lowered ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
  setLineWidth(1);
}

void TPanel::paintEvent(QPaintEvent* event)
{
  // The frame is drawn first; contentsRect leaves out its width, so the caption is centred within
  // the bevel.
  QFrame::paintEvent(event);
  if (FCaption.isEmpty())
    return;
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(contentsRect(), Qt::AlignCenter, FCaption);
}
