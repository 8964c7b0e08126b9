#include "export/OverBlack.h"

QImage OverBlack(const QImage& Bitmap)
{
  if (!Bitmap.hasAlphaChannel())
    return Bitmap;
  // A premultiplied colour is the colour over black: only its alpha, now meaningless, goes.
  QImage flat = Bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (flat.isNull())
    return flat;
  for (int y = 0; y < flat.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(flat.scanLine(y));
    for (int x = 0; x < flat.width(); ++x)
      row[x] |= 0xFF000000u;
  }
  flat.reinterpretAsFormat(QImage::Format_RGB32);
  return flat;
}
