/*
 * Keeps a top-level window reachable on the screens present now and carries its place from one run
 * to the next through QSettings. Saving stores the frame's corner, the client size and the
 * maximized flag. Restoring reads them back, picks the screen that shares the most area with the
 * remembered frame, and shifts the frame inside it. The arithmetic on rectangles needs no window
 * or screen, and both the restore and the design-place check rely on it.
 */
#include "app/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>

namespace {

const QString kPosition = QStringLiteral("MainWindow/Position");
const QString kSize = QStringLiteral("MainWindow/Size");
const QString kMaximized = QStringLiteral("MainWindow/Maximized");

QList<QRect> AvailableAreas()
{
  QList<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens())
    areas << screen->availableGeometry();
  return areas;
}

} // namespace

QPoint PlaceInside(const QRect& Wanted, const QRect& Available)
{
  // Sums of position and width are compared because QRect::right() is one pixel less. At x 1800, a
  // 400 wide window on a 0 to 1920 area moves to 1520.
  QPoint place = Wanted.topLeft();
  if (place.x() + Wanted.width() > Available.x() + Available.width())
    place.setX(Available.x() + Available.width() - Wanted.width());
  if (place.y() + Wanted.height() > Available.y() + Available.height())
    place.setY(Available.y() + Available.height() - Wanted.height());
  // Left and top come last so that they win for an oversized window: 2000 wide on 1920 gives -80
  // above, then 0 here.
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
  // pos() is the frame's corner but size() is the client area's, hence the added Frame.
  const QRect outer(Window->pos(), Window->size() + Frame);
  const QPoint place = PlaceInside(outer, screen->availableGeometry());
  if (place != Window->pos())
    Window->move(place);
}

std::optional<QRect> RememberedFrame(const QRect& Frame, const QList<QRect>& Screens)
{
  const QRect* best = nullptr;
  qint64 bestArea = 0;
  for (const QRect& screen : Screens) {
    const QRect common = screen.intersected(Frame);
    const qint64 area = common.isEmpty() ? 0 : qint64{common.width()} * common.height();
    // Strictly greater, so a tie keeps the earlier screen and a screen without overlap is never
    // chosen.
    if (area > bestArea) {
      best = &screen;
      bestArea = area;
    }
  }
  if (!best)
    return std::nullopt;
  return QRect(PlaceInside(Frame, *best), Frame.size());
}

std::optional<TWindowPlace> ReadWindowPlace(QSettings& Settings)
{
  const QVariant position = Settings.value(kPosition);
  const QVariant size = Settings.value(kSize);
  // A missing key yields an invalid QVariant, which converts to neither type.
  if (!position.canConvert<QPoint>() || !size.canConvert<QSize>())
    return std::nullopt;
  TWindowPlace place;
  place.Position = position.toPoint();
  place.Size = size.toSize();
  place.Maximized = Settings.value(kMaximized, false).toBool();
  if (place.Size.width() <= 0 || place.Size.height() <= 0)
    return std::nullopt;
  return place;
}

void WriteWindowPlace(QSettings& Settings, const TWindowPlace& Place)
{
  Settings.setValue(kPosition, Place.Position);
  Settings.setValue(kSize, Place.Size);
  Settings.setValue(kMaximized, Place.Maximized);
}

void RestoreWindowPlace(QWidget* Window, QSettings& Settings, const QSize& Frame)
{
  const std::optional<TWindowPlace> place = ReadWindowPlace(Settings);
  if (!place)
    return;
  // The last step keeps both sides at least 1, even where the size hint is invalid (-1).
  const QSize size = place->Size.expandedTo(Window->minimumSizeHint()).expandedTo(QSize(1, 1));
  const std::optional<QRect> frame = RememberedFrame(QRect(place->Position, size + Frame), AvailableAreas());
  if (!frame)
    return;
  Window->resize(size);
  Window->move(frame->topLeft());
  // Maximizing comes after resize and move, so that the restored place is the one the window
  // returns to.
  if (place->Maximized)
    Window->setWindowState(Window->windowState() | Qt::WindowMaximized);
}

void RememberWindowPlace(const QWidget* Window, QSettings& Settings)
{
  TWindowPlace place;
  // A maximized window keeps the place it goes back to, so the next run can go back there too.
  place.Maximized = Window->isMaximized();
  if (place.Maximized) {
    const std::optional<TWindowPlace> before = ReadWindowPlace(Settings);
    if (before) {
      place.Position = before->Position;
      place.Size = before->Size;
    } else {
      // normalGeometry() is the client area's; the frame's corner is as far from it as now.
      place.Position = Window->normalGeometry().topLeft() - (Window->geometry().topLeft() - Window->pos());
      place.Size = Window->normalGeometry().size();
    }
  } else {
    place.Position = Window->pos();
    place.Size = Window->size();
  }
  WriteWindowPlace(Settings, place);
}
