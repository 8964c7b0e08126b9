#pragma once
// Writing one picture file with the choices of "Sauver" and "Exporter": the JPEG quality, the
// largest size and the provenance the file carries.

#include <QImage>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "export/FileReplace.h"
#include "export/PictureMetadata.h"
#include "export/ScaleToFit.h"

struct TWriteOptions
{
  int JpegQuality = 100;                    // 1..100
  TMaxSize MaxSize;                         // none: the picture's own size
  std::optional<TPictureMetadata> Metadata; // PNG text chunks and a JPEG comment; BMP has none
  bool MayReplace = true;                   // false: an existing file is never replaced (the write fails)
};

// What was written.
struct TWrittenFile
{
  int Width = 0;
  int Height = 0;
  std::array<uint8_t, 32> Sha256 {}; // of the file's bytes
};

// Writes Bitmap to FileName as SaveBitmapAs does (the kind by the extension, a temporary name
// then a rename, an existing file replaced unless Options.MayReplace is false), with Options: the default options give SaveBitmapAs's
// bytes. False with the user's sentence in Failure when nothing was written: a name that is no
// picture kind, an encoder's or the system's failure. Written gets what was written, Identity
// which file, each when given.
bool WritePictureFile(const std::string& FileName, const QImage& Bitmap, const TWriteOptions& Options,
                      std::string& Failure, TWrittenFile* Written = nullptr, TFileIdentity* Identity = nullptr);

// The hash as 64 lower-case hexadecimal digits.
std::string HexDigits(const std::array<uint8_t, 32>& Hash);
