/*
 * Paints the tool bar and its separators entirely from palette colours, each edge a Mid line
 * beside a Light one; the base class painting is not called.
 */
#include "app/ToolBar.h"

#include <QLayout>
#include <QPainter>

TToolBar::TToolBar(QWidget* parent) : QToolBar(parent)
{
  setMovable(false);
  setFloatable(false);
  setIconSize(QSize(16, 16));
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  setContentsMargins(0, 0, 0, 0);
  if (layout()) {
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
  }
}

void TToolBar::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::Mid));
  // With the height fixed at 38, the two lines fall on y = 36 and 37.
  painter.drawLine(0, height() - 2, width() - 1, height() - 2);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}

TToolSeparator::TToolSeparator(QWidget* parent) : QFrame(parent)
{
  setFixedWidth(8);
}

void TToolSeparator::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  // Width 8 gives x = 3, so the pair takes the middle columns 3 and 4, two pixels short of each
  // end.
  const int x = width() / 2 - 1;
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(x, 2, x, height() - 3);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(x + 1, 2, x + 1, height() - 3);
}
