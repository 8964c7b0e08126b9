#pragma once
#include <QImage>

// Replaces the clipboard's contents with one image, a copy of Bitmap; an empty bitmap leaves
// the clipboard empty.
void CopyBitmapToClipboard(const QImage& Bitmap);
