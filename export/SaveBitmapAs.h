#pragma once
#include <QImage>
#include <string>

// The kinds of picture file, named by the extension of the file's name part. Png16 is a PNG
// file of 16 bits a channel: the same extension as Png, its frame fetched at 16 bits.
enum class TPictureKind { None, Bmp, Jpeg, Png, Png16, Webp, Avif, Jxl };

// ".bmp" gives Bmp, ".jpg" and ".jpeg" give Jpeg, ".png" gives Png (never Png16), ".webp" Webp,
// ".avif" Avif and ".jxl" Jxl, without regard to the case of A to Z; any other extension, or none
// (a dot in a folder name does not count), gives None.
TPictureKind PictureKindOf(const std::string& FileName);

// Writes Bitmap to FileName as BMP (".bmp"), JPEG (".jpg", ".jpeg") or PNG (".png"), chosen by the
// extension without regard to case. True when such a file was written; false for any other
// extension, those of WebP, AVIF and JPEG XL included (WritePictureFile writes them). An existing file is replaced, and kept as it was when the write fails. A failed BMP
// write raises TWriteError; a failed JPEG or PNG write returns false, with the user's sentence in
// JpegFailure when it is given. An empty bitmap gives a file of 0 bytes. The picture's own format
// decides the PNG's depth and alpha (EncodePng); JPEG and BMP get a picture with alpha over black.
bool SaveBitmapAs(const std::string& FileName, const QImage& Bitmap, std::string* JpegFailure = nullptr);
