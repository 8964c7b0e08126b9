#pragma once
// Finding pictures and texts on a screenshot of the test's X server.

#include <QImage>
#include <QPoint>
#include <QString>

class Desktop;

// The status bar's height, in which its texts are drawn.
constexpr int kStatusBarHeight = 19;

// Whether frame shows whole in shot (both QImage::Format_RGB32) with its top-left corner at at;
// the unused fourth byte is not compared.
bool ShowsAt(const QImage& shot, const QImage& frame, const QPoint& at);
// Where picture shows whole in shot, or (-1, -1).
QPoint Locate(const QImage& shot, const QImage& picture);
// Whether picture shows whole somewhere in where, whatever the formats of the two; false for a
// null picture.
bool Shows(const QImage& where, const QImage& picture);

// The ink of a text as the status bar draws it (its font, black on the face colour), cropped to
// the pixels that differ from the face.
QImage TextInk(const QString& text, QRgb face);

// Whether the text, written in the window's font, reads somewhere in area (a screenshot of
// desktop's screen, or a part of one): its ink matches the screen's, pixel for pixel but for a
// few at the edges of letters, on whatever flat grey it is drawn.
bool ReadsText(const Desktop& desktop, const QImage& area, const QString& text);
