#pragma once
// Our stand-in for CreateDIBitmap on a screen device context: a packed device-independent bitmap
// becomes an image in the screen's 32-bit format.

#include <QImage>

#include "avifile/AviFile.h"

// The bitmap described by header, with its pixel rows at bits (bottom-up for a positive biHeight,
// top-down for a negative one), as a QImage::Format_RGB32 image biWidth wide, |biHeight| rows
// high, upright. A null image when the header describes no picture this conversion reads
// (uncompressed 24 and 32 bits per pixel).
QImage CreateDeviceBitmap(const BITMAPINFOHEADER& header, const void* bits);

// The same, written into the memory of reuse when reuse is an image of that size and format that
// shares its pixels with no other image (the previous frame of a preview, as a rule); otherwise
// into a new image, reuse being dropped. Stepping through a video so allocates no new picture.
QImage CreateDeviceBitmap(const BITMAPINFOHEADER& header, const void* bits, QImage&& reuse);
