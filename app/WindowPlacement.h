#pragma once
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QSettings;
class QWidget;

// Where a window of outer rectangle Wanted goes so that it lies inside Available: its own place
// where it fits, else moved in just far enough; a window larger than the area is placed at the
// area's left or top edge.
QPoint PlaceInside(const QRect& Wanted, const QRect& Available);

// Moves the top-level Window, about to be shown at its design place, inside the available area of
// the screen there. Frame is the size the window manager adds around the client area.
void KeepOnScreen(QWidget* Window, const QSize& Frame);

// Where a window was when it last closed: the top-left corner of its frame, its client size, and
// whether it filled the screen (the place and size are then those it had before).
struct TWindowPlace
{
  QPoint Position;
  QSize Size;
  bool Maximized = false;
};

// The outer rectangle a window of a remembered place and frame goes to on screens of the given
// available areas: moved inside the screen that holds most of it; none when it lies on no screen.
std::optional<QRect> RememberedFrame(const QRect& Frame, const QList<QRect>& Screens);

// The place kept in Settings, none when there is none or it is not whole.
std::optional<TWindowPlace> ReadWindowPlace(QSettings& Settings);
void WriteWindowPlace(QSettings& Settings, const TWindowPlace& Place);

// Puts the top-level Window, before it is first shown, where Settings say it last was, when that
// place lies at least partly on a screen now; otherwise it stays at its design place. Frame as
// for KeepOnScreen.
void RestoreWindowPlace(QWidget* Window, QSettings& Settings, const QSize& Frame);
// Keeps the place of Window in Settings for the next run.
void RememberWindowPlace(const QWidget* Window, QSettings& Settings);
