/*
 * Brings a picture to 32-bit pixels; one already in either layout is returned without conversion.
 */
#include "export/EncodeSettings.h"

QImage EightBitPixels(const QImage& Bitmap)
{
  if (Bitmap.format() == QImage::Format_RGB32 || Bitmap.format() == QImage::Format_ARGB32)
    return Bitmap;
  return Bitmap.convertToFormat(Bitmap.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}
