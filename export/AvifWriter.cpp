#include "export/AvifWriter.h"

#include <algorithm>
#include <new>

#include <avif/avif.h>

namespace {

// libaom's speed, 0 (slowest) to 10: 6, avifenc's own, makes files a tenth smaller than 8 at the
// same PSNR in three times the time (bench_formats).
constexpr int kAvifSpeed = 6;

struct TImage
{
  avifImage* Image = nullptr;
  ~TImage()
  {
    if (Image)
      avifImageDestroy(Image);
  }
};
struct TEncoder
{
  avifEncoder* Encoder = avifEncoderCreate();
  ~TEncoder()
  {
    if (Encoder)
      avifEncoderDestroy(Encoder);
  }
};
struct TOutput
{
  avifRWData Data = AVIF_DATA_EMPTY;
  ~TOutput() { avifRWDataFree(&Data); }
};

std::string EncoderFailure(avifResult Result)
{
  if (Result == AVIF_RESULT_OUT_OF_MEMORY)
    return "Mémoire insuffisante";
  return std::string("erreur du codeur AVIF (") + avifResultToString(Result) + ")";
}

} // namespace

bool EncodeAvif(const QImage& Bitmap, std::vector<uint8_t>& Avif, std::string& Failure,
                const TEncodeSettings& Settings)
{
  Avif.clear();
  Failure.clear();
  if (Bitmap.isNull() || Bitmap.width() <= 0 || Bitmap.height() <= 0)
    return true;
  try {
    const QImage pixels = EightBitPixels(Bitmap);
    TImage image;
    TEncoder encoder;
    if (!pixels.isNull())
      image.Image = avifImageCreate(static_cast<uint32_t>(pixels.width()), static_cast<uint32_t>(pixels.height()), 8,
                                    AVIF_PIXEL_FORMAT_YUV420);
    if (!image.Image || !encoder.Encoder) {
      Failure = "Mémoire insuffisante";
      return false;
    }
    // The frames are sRGB pictures: BT.709 primaries with the sRGB curve, and the matrix that
    // libavif's readers expect when they find no other.
    image.Image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
    image.Image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    image.Image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
    image.Image->yuvRange = AVIF_RANGE_FULL;

    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image.Image);
    // 32-bit pixels lie blue, green, red, alpha in memory on a little-endian machine.
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    rgb.depth = 8;
    rgb.ignoreAlpha = pixels.format() == QImage::Format_ARGB32 ? AVIF_FALSE : AVIF_TRUE;
    rgb.pixels = const_cast<uint8_t*>(pixels.constBits());
    rgb.rowBytes = static_cast<uint32_t>(pixels.bytesPerLine());
    avifResult result = avifImageRGBToYUV(image.Image, &rgb);
    if (result != AVIF_RESULT_OK) {
      Failure = EncoderFailure(result);
      return false;
    }
    if (!Settings.Exif.empty())
      avifImageSetMetadataExif(image.Image, Settings.Exif.data(), Settings.Exif.size());

    // libavif's own scale from 1.0 on: quality 100 is quantiser 0, and each step below it a
    // 63rd of the range.
    const int quantizer = ((100 - std::clamp(Settings.Quality, 1, 100)) * AVIF_QUANTIZER_WORST_QUALITY + 50) / 100;
    encoder.Encoder->minQuantizer = quantizer;
    encoder.Encoder->maxQuantizer = quantizer;
    encoder.Encoder->minQuantizerAlpha = AVIF_QUANTIZER_LOSSLESS;
    encoder.Encoder->maxQuantizerAlpha = AVIF_QUANTIZER_LOSSLESS;
    encoder.Encoder->speed = kAvifSpeed;
    encoder.Encoder->maxThreads = std::max(1, Settings.Threads);
    TOutput output;
    result = avifEncoderWrite(encoder.Encoder, image.Image, &output.Data);
    if (result != AVIF_RESULT_OK) {
      Failure = EncoderFailure(result);
      return false;
    }
    Avif.assign(output.Data.data, output.Data.data + output.Data.size);
    return true;
  } catch (const std::bad_alloc&) {
    Avif.clear();
    Failure = "Mémoire insuffisante";
    return false;
  }
}
