/*
 * Saves a picture in the format its file name's extension asks for: BMP, JPEG or PNG.
 * PictureKindOf turns the extension into a kind, SaveBitmapAs picks a writer by it, and the writer
 * encodes the whole file in memory before it calls ReplaceFileContents, so a picture that fails to
 * encode leaves the target alone. Errors part ways by format: a BMP failure leaves as an
 * exception, a JPEG or PNG one comes back as false with a sentence.
 */
#include "export/SaveBitmapAs.h"

#include <cerrno>
#include <exception>
#include <new>
#include <stdexcept>

#include "export/BmpWriter.h"
#include "export/FileReplace.h"
#include "export/JpegWriter.h"
#include "export/PngWriter.h"
#include "export/WriteError.h"
#include "platform/paths/Paths.h"

namespace {

// Folds A to Z in extension but not in literal, so literal has to be given in lower case, dot
// included.
bool SameExtension(const std::string& extension, const char* literal)
{
  size_t i = 0;
  for (; literal[i] != '\0'; ++i) {
    if (i >= extension.size())
      return false;
    char c = extension[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != literal[i])
      return false;
  }
  // All of literal has matched by now; ".jpgx" gets this far against ".jpg" and is refused because
  // its length is 5, not 4.
  return i == extension.size();
}

void WriteBmpFile(const std::string& FileName, const QImage& Bitmap)
{
  std::vector<uint8_t> bytes;
  try {
    bytes = EncodeBmp(Bitmap);
  } catch (const std::bad_alloc&) {
    throw TWriteError(FileName, SystemErrorText(ENOMEM));
  } catch (const std::length_error& error) {
    throw TWriteError(FileName, error.what());
  }
  ReplaceFileContents(FileName, bytes.data(), bytes.size());
}

void WriteJpegFile(const std::string& FileName, const QImage& Bitmap)
{
  std::vector<uint8_t> bytes;
  std::string failure;
  if (!EncodeJpeg(Bitmap, bytes, failure))
    throw TWriteError(FileName, failure);
  ReplaceFileContents(FileName, bytes.data(), bytes.size());
}

void WritePngFile(const std::string& FileName, const QImage& Bitmap)
{
  std::vector<uint8_t> bytes;
  std::string failure;
  if (!EncodePng(Bitmap, bytes, failure))
    throw TWriteError(FileName, failure);
  // An empty bitmap counts as encoded, so this call then gets a size of 0.
  ReplaceFileContents(FileName, bytes.data(), bytes.size());
}

} // namespace

TPictureKind PictureKindOf(const std::string& FileName)
{
  const std::string extension = ExtractFileExt(FileName);
  if (SameExtension(extension, ".bmp"))
    return TPictureKind::Bmp;
  if (SameExtension(extension, ".jpg") || SameExtension(extension, ".jpeg"))
    return TPictureKind::Jpeg;
  if (SameExtension(extension, ".png"))
    return TPictureKind::Png;
  if (SameExtension(extension, ".webp"))
    return TPictureKind::Webp;
  if (SameExtension(extension, ".avif"))
    return TPictureKind::Avif;
  if (SameExtension(extension, ".jxl"))
    return TPictureKind::Jxl;
  return TPictureKind::None;
}

bool SaveBitmapAs(const std::string& FileName, const QImage& Bitmap, std::string* JpegFailure)
{
  switch (PictureKindOf(FileName)) {
  case TPictureKind::Bmp:
    WriteBmpFile(FileName, Bitmap);
    return true;
  case TPictureKind::Jpeg:
  case TPictureKind::Png:
  case TPictureKind::Png16: {
    std::string failure;
    try {
      if (PictureKindOf(FileName) == TPictureKind::Png)
        WritePngFile(FileName, Bitmap);
      else
        WriteJpegFile(FileName, Bitmap);
      return true;
    } catch (const TWriteError& error) {
      failure = error.what();
    } catch (const std::bad_alloc&) {
      // Built for its text and not thrown, so that the sentence has the same form as a
      // TWriteError's own.
      failure = TWriteError(FileName, SystemErrorText(ENOMEM)).what();
    } catch (const std::exception& error) {
      failure = TWriteError(FileName, error.what()).what();
    }
    if (JpegFailure)
      *JpegFailure = failure;
    return false;
  }
  case TPictureKind::Webp:
  case TPictureKind::Avif:
  case TPictureKind::Jxl:
  case TPictureKind::None:
    break;
  }
  // JpegFailure stays untouched on this path, unlike after a failed JPEG or PNG write.
  return false;
}
