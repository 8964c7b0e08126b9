#pragma once
#include <QImage>
#include <string>

// Writes Bitmap to FileName as BMP (".bmp") or JPEG (".jpg", ".jpeg"), chosen by the extension
// without regard to case. True when such a file was written; false for any other extension.
bool SaveBitmapAs(const std::string& FileName, const QImage& Bitmap);
