#pragma once
#include <QImage>

// Bitmap as a picture without transparency for the formats that hold none (JPEG, BMP): a
// picture with an alpha channel comes out as QImage::Format_RGB32, each pixel its colour over
// black (the premultiplied colour), at 8 bits a channel; any other picture is Bitmap itself.
// A null picture when memory runs out for the conversion.
QImage OverBlack(const QImage& Bitmap);
