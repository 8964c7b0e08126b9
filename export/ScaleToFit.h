#pragma once
// Smaller pictures for an export: the largest width and/or height a file may have.

#include <QImage>
#include <QSize>
#include <string>

// The box a picture is fitted into; 0 leaves that side free. Both 0: pictures keep their size.
struct TMaxSize
{
  int Width = 0;
  int Height = 0;
  bool Limits() const { return Width > 0 || Height > 0; }
};

// Reads "640x" (width at most 640), "x360" (height at most 360) or "640x360" (inside both).
// False, with the French reason in Error, for anything else or a side of 0 or above 65535.
bool ParseMaxSize(const std::string& Text, TMaxSize& Size, std::string& Error);

// The size a Picture-sized picture takes in Box: scaled down, its aspect kept, until it fits,
// each side rounded to the nearest pixel and at least 1; a picture that fits already keeps its
// size (never scaled up).
QSize FitInside(QSize Picture, const TMaxSize& Box);

// Picture scaled to Size by libswscale (bicubic, accurate rounding, in RGB), as 32-bit pixels (64-bit
// ones stay 64-bit); Picture
// itself when it has that size already. A null picture when memory runs out.
QImage ScalePicture(const QImage& Picture, QSize Size);
