#include "app/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

QPoint PlaceInside(const QRect& Wanted, const QRect& Available)
{
  QPoint place = Wanted.topLeft();
  if (place.x() + Wanted.width() > Available.x() + Available.width())
    place.setX(Available.x() + Available.width() - Wanted.width());
  if (place.y() + Wanted.height() > Available.y() + Available.height())
    place.setY(Available.y() + Available.height() - Wanted.height());
  place.setX(std::max(place.x(), Available.x()));
  place.setY(std::max(place.y(), Available.y()));
  return place;
}

void KeepOnScreen(QWidget* Window, const QSize& Frame)
{
  QScreen* screen = QGuiApplication::screenAt(Window->pos());
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  if (!screen)
    return;
  const QRect outer(Window->pos(), Window->size() + Frame);
  const QPoint place = PlaceInside(outer, screen->availableGeometry());
  if (place != Window->pos())
    Window->move(place);
}
