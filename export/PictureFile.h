#pragma once
// Writing one picture file with the choices of "Sauver" and "Exporter": the quality, lossless
// coding, the largest size and the provenance and EXIF the file carries.

#include <QImage>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "export/AvifWriter.h"
#include "export/FileReplace.h"
#include "export/JxlWriter.h"
#include "export/PictureMetadata.h"
#include "export/SaveBitmapAs.h"
#include "export/ScaleToFit.h"
#include "export/WebpWriter.h"

struct TWriteOptions
{
  int JpegQuality = 100;                  // 1..100
  int WebpQuality = kDefaultWebpQuality;  // 1..100, lossy WebP
  int AvifQuality = kDefaultAvifQuality;  // 1..100
  int JxlQuality = kDefaultJxlQuality;    // 1..100, lossy JPEG XL
  bool Lossless = false;                  // WebP and JPEG XL files hold the pixels exactly
  // Threads one WebP, AVIF or JPEG XL encoder may take; 0: as many as the machine has cores.
  int Threads = 0;
  TMaxSize MaxSize;                       // none: the picture's own size
  // PNG text chunks and a JPEG comment, and the EXIF of every kind but BMP, which has none.
  std::optional<TPictureMetadata> Metadata;
  bool MayReplace = true;                 // false: an existing file is never replaced (the write fails)
};

// The field of Options (a TWriteOptions, or any choices with its four quality fields) that holds
// the quality of files of Kind (JPEG, WebP, AVIF, JPEG XL); nullptr for the kinds that have none.
template <class TOptions>
auto QualityField(TOptions& Options, TPictureKind Kind) -> decltype(&Options.JpegQuality)
{
  switch (Kind) {
  case TPictureKind::Jpeg: return &Options.JpegQuality;
  case TPictureKind::Webp: return &Options.WebpQuality;
  case TPictureKind::Avif: return &Options.AvifQuality;
  case TPictureKind::Jxl: return &Options.JxlQuality;
  default: return nullptr;
  }
}

// Whether files of Kind have a quality to choose (JPEG, WebP, AVIF, JPEG XL).
bool HasQualityChoice(TPictureKind Kind);

// Whether files of Kind can be lossless by choice (WebP, JPEG XL).
bool HasLosslessChoice(TPictureKind Kind);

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
