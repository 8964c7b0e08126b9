#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window of outer rectangle Wanted goes so that it lies inside Available: its own place
// where it fits, else moved in just far enough; a window larger than the area is placed at the
// area's left or top edge.
QPoint PlaceInside(const QRect& Wanted, const QRect& Available);

// Moves the top-level Window, about to be shown at its design place, inside the available area of
// the screen there. Frame is the size the window manager adds around the client area.
void KeepOnScreen(QWidget* Window, const QSize& Frame);
