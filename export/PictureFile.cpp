/*
 * Scales a picture if asked, encodes it for the kind its file name gives, and puts the bytes on
 * disk. Encode works wholly in memory, and ReplaceFileContents is called only once it has
 * succeeded, so an encoder's failure leaves an existing file as it was. Failures inside travel as
 * exceptions, and WritePictureFile turns them into false and a sentence in Failure. The kind
 * helpers answer what choices a format has, and Encode's settings rely on them too.
 */
#include "export/PictureFile.h"

#include <QCryptographicHash>

#include <algorithm>

#include <cerrno>
#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

#include <thread>

#include "export/BmpWriter.h"
#include "export/ExifBlock.h"
#include "export/FileReplace.h"
#include "export/JpegWriter.h"
#include "export/PngExif.h"
#include "export/PngWriter.h"
#include "export/WriteError.h"
#include "platform/paths/Paths.h"

namespace {

// The settings of a WebP, AVIF or JPEG XL file.
TEncodeSettings EncodeSettingsFor(TPictureKind Kind, const TWriteOptions& Options, std::vector<uint8_t> Exif)
{
  TEncodeSettings settings;
  // QualityField gives nullptr for BMP and PNG, so Kind must be one that has a quality; Encode
  // calls this only for WebP, AVIF and JPEG XL.
  settings.Quality = *QualityField(Options, Kind);
  // A lossless wish is dropped for AVIF, which is then coded at its quality.
  settings.Lossless = Options.Lossless && HasLosslessChoice(Kind);
  settings.Exif = std::move(Exif);
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
  settings.Threads =
      Options.Threads > 0 ? Options.Threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return settings;
}

// The file's bytes; throws TWriteError with the encoder's reason.
std::vector<uint8_t> Encode(const std::string& FileName, TPictureKind Kind, const QImage& Picture,
                            const TWriteOptions& Options)
{
  std::vector<uint8_t> bytes;
  std::string failure;
  std::vector<uint8_t> exif;
  // Without metadata, or for BMP, exif stays empty, and the cases below pass it on as it is.
  if (Options.Metadata && Kind != TPictureKind::Bmp && !BuildExifBlock(*Options.Metadata, exif, failure))
    throw TWriteError(FileName, failure);
  switch (Kind) {
  case TPictureKind::Bmp:
    try {
      return EncodeBmp(Picture);
    } catch (const std::length_error& error) {
      throw TWriteError(FileName, error.what());
    }
  case TPictureKind::Jpeg: {
    TJpegSettings settings;
    settings.Quality = Options.JpegQuality;
    if (Options.Metadata)
      settings.Comment = MetadataComment(*Options.Metadata);
    settings.Exif = std::move(exif);
    if (!EncodeJpeg(Picture, bytes, failure, settings))
      throw TWriteError(FileName, failure);
    return bytes;
  }
  case TPictureKind::Png:
  case TPictureKind::Png16:
    if (!EncodePng(Picture, bytes, failure,
                   Options.Metadata ? MetadataTexts(*Options.Metadata)
                                    : std::vector<std::pair<std::string, std::string>>()))
      throw TWriteError(FileName, failure);
    // An empty picture's file is empty: there is no chunk to add to it.
    if (!exif.empty() && !bytes.empty() && !AddPngExif(bytes, exif))
      throw TWriteError(FileName, "EXIF trop grand pour le format PNG");
    return bytes;
  case TPictureKind::Webp:
    if (!EncodeWebp(Picture, bytes, failure, EncodeSettingsFor(Kind, Options, std::move(exif))))
      throw TWriteError(FileName, failure);
    return bytes;
  case TPictureKind::Avif:
    if (!EncodeAvif(Picture, bytes, failure, EncodeSettingsFor(Kind, Options, std::move(exif))))
      throw TWriteError(FileName, failure);
    return bytes;
  case TPictureKind::Jxl:
    if (!EncodeJxl(Picture, bytes, failure, EncodeSettingsFor(Kind, Options, std::move(exif))))
      throw TWriteError(FileName, failure);
    return bytes;
  case TPictureKind::None:
    break;
  }
  // Reached for None, which WritePictureFile has already refused; it also keeps the function from
  // ending without a value.
  throw TWriteError(FileName, "type de fichier inconnu");
}

} // namespace

bool WritePictureFile(const std::string& FileName, const QImage& Bitmap, const TWriteOptions& Options,
                      std::string& Failure, TWrittenFile* Written, TFileIdentity* Identity)
{
  Failure.clear();
  try {
    const TPictureKind kind = PictureKindOf(FileName);
    if (kind == TPictureKind::None)
      throw TWriteError(FileName, "type de fichier inconnu");
    QImage picture = Bitmap;
    if (Options.MaxSize.Limits()) {
      const QSize size = FitInside(Bitmap.size(), Options.MaxSize);
      picture = ScalePicture(Bitmap, size);
      // A null result from a picture that was not null is taken as lack of memory. A null Bitmap
      // is not an error here and goes on to the encoder.
      if (picture.isNull() && !Bitmap.isNull())
        throw TWriteError(FileName, SystemErrorText(ENOMEM));
    }
    const std::vector<uint8_t> bytes = Encode(FileName, kind, picture, Options);
    ReplaceFileContents(FileName, bytes.data(), bytes.size(), Options.MayReplace, Identity);
    // Filled only after the file is in place, so on failure the caller's structure keeps its old
    // values. The size is the scaled picture's, not Bitmap's.
    if (Written) {
      Written->Width = picture.width();
      Written->Height = picture.height();
      const QByteArray hash = QCryptographicHash::hash(
          QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), QCryptographicHash::Sha256);
      for (size_t i = 0; i < Written->Sha256.size(); ++i)
        Written->Sha256[i] = static_cast<uint8_t>(hash[static_cast<qsizetype>(i)]);
    }
    return true;
  } catch (const TWriteError& error) {
    Failure = error.what();
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so it has to be caught first to get the system's
    // out-of-memory text rather than its own what().
    Failure = TWriteError(FileName, SystemErrorText(ENOMEM)).what();
  } catch (const std::exception& error) {
    Failure = TWriteError(FileName, error.what()).what();
  }
  return false;
}

bool HasQualityChoice(TPictureKind Kind)
{
  // Default options are enough: only whether the field exists matters, not its value.
  TWriteOptions options;
  return QualityField(options, Kind) != nullptr;
}

bool HasLosslessChoice(TPictureKind Kind)
{
  return Kind == TPictureKind::Webp || Kind == TPictureKind::Jxl;
}

std::string HexDigits(const std::array<uint8_t, 32>& Hash)
{
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (const uint8_t byte : Hash) {
    // High half first, so the byte 0xA7 gives "a7".
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}
