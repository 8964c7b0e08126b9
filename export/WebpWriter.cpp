/*
 * Encodes a picture as a WebP file in memory with libwebp, lossy or lossless, with EXIF data if
 * the settings carry some. EncodeWebp converts the pixels to 8 bits, configures the encoder,
 * imports the pixels and lets libwebp write into a growing buffer; that buffer is then copied out
 * as it is, or goes through AddExif, which wraps it in a container with the EXIF chunk. Small
 * owner structs free libwebp's objects on return and on exception alike.
 */
#include "export/WebpWriter.h"

#include <algorithm>
#include <new>

#include <webp/encode.h>
#include <webp/mux.h>

namespace {

constexpr int kLosslessLevel = 3;

// Codes without a sentence of their own keep their number in the text, so that a report still
// tells them apart.
std::string EncoderFailure(WebPEncodingError Error)
{
  switch (Error) {
  case VP8_ENC_ERROR_OUT_OF_MEMORY:
  case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "Mémoire insuffisante";
  case VP8_ENC_ERROR_BAD_DIMENSION:
    return "image trop grande pour le format WebP (" + std::to_string(kWebpLargestSide) + " pixels de côté au plus)";
  case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
  case VP8_ENC_ERROR_PARTITION_OVERFLOW:
  case VP8_ENC_ERROR_FILE_TOO_BIG: return "image trop grande pour le format WebP (fichier de plus de 4 Go)";
  default: return "erreur du codeur WebP (code " + std::to_string(static_cast<int>(Error)) + ")";
  }
}

// Owners of libwebp's objects, freed on every way out.
struct TPicture
{
  WebPPicture Picture;
  ~TPicture() { WebPPictureFree(&Picture); }
};
struct TMemoryWriter
{
  WebPMemoryWriter Writer;
  ~TMemoryWriter() { WebPMemoryWriterClear(&Writer); }
};
struct TMux
{
  // Null when memory runs out; AddExif checks it before use, and WebPMuxDelete accepts null.
  WebPMux* Mux = WebPMuxNew();
  ~TMux() { WebPMuxDelete(Mux); }
};
struct TData
{
  WebPData Data;
  ~TData() { WebPDataClear(&Data); }
};

// The bitstream with the EXIF chunk beside it, in the extended layout (VP8X) the chunk needs.
bool AddExif(const WebPMemoryWriter& Image, const std::vector<uint8_t>& Exif, std::vector<uint8_t>& Webp,
             std::string& Failure)
{
  TMux mux;
  if (!mux.Mux) {
    Failure = "Mémoire insuffisante";
    return false;
  }
  const WebPData image {Image.mem, Image.size};
  const WebPData exif {Exif.data(), Exif.size()};
  TData assembled;
  // Has to come before the first return below, since TData's destructor frees whatever pointer
  // Data holds.
  WebPDataInit(&assembled.Data);
  // The 0 here and in WebPMuxSetChunk means the mux refers to the caller's bytes without copying
  // them: Image and Exif must stay alive and unchanged until WebPMuxAssemble is done.
  WebPMuxError error = WebPMuxSetImage(mux.Mux, &image, 0);
  if (error == WEBP_MUX_OK)
    error = WebPMuxSetChunk(mux.Mux, "EXIF", &exif, 0);
  if (error == WEBP_MUX_OK)
    error = WebPMuxAssemble(mux.Mux, &assembled.Data);
  if (error != WEBP_MUX_OK) {
    Failure = error == WEBP_MUX_MEMORY_ERROR ? std::string("Mémoire insuffisante")
                                             : "erreur de l'assembleur WebP (code " + std::to_string(error) + ")";
    return false;
  }
  Webp.assign(assembled.Data.bytes, assembled.Data.bytes + assembled.Data.size);
  return true;
}

} // namespace

bool EncodeWebp(const QImage& Bitmap, std::vector<uint8_t>& Webp, std::string& Failure,
                const TEncodeSettings& Settings)
{
  // Emptied first and filled at the very end, so the failure returns in between leave no bytes
  // behind.
  Webp.clear();
  Failure.clear();
  if (Bitmap.isNull() || Bitmap.width() <= 0 || Bitmap.height() <= 0)
    return true;
  // Checked before the conversion, which would be wasted work on a picture the format cannot hold.
  if (Bitmap.width() > kWebpLargestSide || Bitmap.height() > kWebpLargestSide) {
    Failure = "image trop grande pour le format WebP : " + std::to_string(kWebpLargestSide) +
              " pixels de côté au plus, celle-ci en fait " + std::to_string(Bitmap.width()) + " x " +
              std::to_string(Bitmap.height());
    return false;
  }
  try {
    const QImage pixels = EightBitPixels(Bitmap);
    WebPConfig config;
    if (pixels.isNull() || !WebPConfigInit(&config)) {
      Failure = "Mémoire insuffisante";
      return false;
    }
    if (Settings.Lossless) {
      // Level 3 of libwebp's 0..9 makes files as small as its default, 6, in 60% of the time, and
      // 5% smaller than level 1 (bench_formats).
      if (!WebPConfigLosslessPreset(&config, kLosslessLevel)) {
        Failure = "erreur du codeur WebP (réglages refusés)";
        return false;
      }
      // The colour under a transparent pixel is part of the frame too.
      config.exact = 1;
    } else {
      // Brought into 1 to 100: a setting of 0 encodes at 1, one of 150 at 100.
      config.quality = static_cast<float>(std::clamp(Settings.Quality, 1, 100));
    }
    // A switch, not a count: 2 threads and 8 give the same setting.
    config.thread_level = Settings.Threads > 1 ? 1 : 0;
    TPicture picture;
    TMemoryWriter writer;
    // Must precede any return from here on, as the destructor of writer clears the buffer it
    // points to.
    WebPMemoryWriterInit(&writer.Writer);
    if (!WebPPictureInit(&picture.Picture) || !WebPValidateConfig(&config)) {
      Failure = "erreur du codeur WebP (réglages refusés)";
      return false;
    }
    picture.Picture.width = pixels.width();
    picture.Picture.height = pixels.height();
    // Set before the import, which reads it along with the size: with 1 the pixels are kept as
    // ARGB, as lossless coding needs, with 0 they are converted to YUV.
    picture.Picture.use_argb = Settings.Lossless ? 1 : 0;
    // 32-bit pixels lie blue, green, red, alpha in memory on a little-endian machine.
    const bool alpha = pixels.format() == QImage::Format_ARGB32;
    // The BGRX import ignores the fourth byte and takes the pixels as opaque.
    const int imported = alpha ? WebPPictureImportBGRA(&picture.Picture, pixels.constBits(), pixels.bytesPerLine())
                               : WebPPictureImportBGRX(&picture.Picture, pixels.constBits(), pixels.bytesPerLine());
    if (!imported) {
      Failure = "Mémoire insuffisante";
      return false;
    }
    picture.Picture.writer = WebPMemoryWrite;
    picture.Picture.custom_ptr = &writer.Writer;
    if (!WebPEncode(&config, &picture.Picture)) {
      Failure = EncoderFailure(picture.Picture.error_code);
      return false;
    }
    if (!Settings.Exif.empty())
      return AddExif(writer.Writer, Settings.Exif, Webp, Failure);
    Webp.assign(writer.Writer.mem, writer.Writer.mem + writer.Writer.size);
    return true;
  } catch (const std::bad_alloc&) {
    // The copy into Webp can itself run out of memory, here or in AddExif, whose exceptions end up
    // here too.
    Webp.clear();
    Failure = "Mémoire insuffisante";
    return false;
  }
}
