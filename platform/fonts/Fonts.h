#pragma once
#include <QFont>

// The faces of the Windows design, mapped to the nearest faces a Debian desktop has, at the
// design's pixel sizes. Each call gives a new font object the caller may change.

// "MS Sans Serif" 8 pt, 11 pixels high: the font of the main window and of the About window.
QFont WindowFont();
// "Arial" at the given pixel size.
QFont ArialFont(int pixelSize);
// "Trebuchet MS" at the given pixel size.
QFont TrebuchetFont(int pixelSize);
// "Haettenschweiler" at the given pixel size: a tall, narrow display face.
QFont HaettenschweilerFont(int pixelSize);
