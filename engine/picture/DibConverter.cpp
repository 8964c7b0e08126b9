/*
 * Turns decoded frames into packed 32-bit pixels, either behind a bitmap header in a word vector
 * or in a QImage. Both Convert overloads check the size, get the destination ready and call
 * ConvertRows, which takes the first row's address and a signed step, so one routine serves
 * bottom-up and top-down layouts. ConvertRows gives the formats IsPlainYuv8 accepts to
 * ConvertYuvToBgra and the others to scale_, the only state kept between calls. ConversionInput
 * settles format and range for both routes.
 */
#include "engine/picture/DibConverter.h"

#include <cstring>

#include <QImage>

#include "engine/picture/FrameColour.h"
#include "engine/picture/PackedBitmap.h"
#include "engine/memory/ProcessCores.h"
#include "engine/memory/StreamMemory.h"
#include "engine/picture/YuvToBgra.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// QImage calls this when the last image sharing the pixels goes. The type must stay the one
// NewPicture allocates with, or delete[] is undefined.
void FreePixels(void* pixels)
{
  delete[] static_cast<uint64_t*>(pixels);
}

// The JPEG-range formats FFmpeg still outputs, as their plain twins plus full range.
AVPixelFormat PlainFormat(AVPixelFormat f, bool& fullRange)
{
  // fullRange is raised here and never lowered: a YUVJ420P frame tagged as limited range still
  // comes out full, and other formats keep the caller's value.
  switch (f) {
  case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
  case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
  case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
  case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
  case AV_PIX_FMT_YUVJ411P: fullRange = true; return AV_PIX_FMT_YUV411P;
  default: return f;
  }
}

} // namespace

AVPixelFormat ConversionInput(const AVFrame* picture, AVCodecID codec, bool& fullRange, bool& yuv)
{
  const TFrameColour colour = FrameColourOf(picture);
  fullRange = colour.Range == AVCOL_RANGE_JPEG;
  const AVPixelFormat src = PlainFormat(static_cast<AVPixelFormat>(picture->format), fullRange);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(src);
  // Grey formats have fewer than three components and palette formats hold indices, so neither has
  // a matrix to apply.
  yuv = desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB) && !(desc->flags & AV_PIX_FMT_FLAG_PAL) &&
        desc->nb_components >= 3;
  if (codec == AV_CODEC_ID_MJPEG && yuv && colour.Range != AVCOL_RANGE_MPEG)
    fullRange = true;
  return src;
}

int SwsColorspace(AVColorSpace cs)
{
  // AVCOL_SPC_UNSPECIFIED takes the default too, which is how a picture with neither a matrix nor
  // a substitute ends as BT.601.
  switch (cs) {
  case AVCOL_SPC_BT709: return SWS_CS_ITU709;
  case AVCOL_SPC_FCC: return SWS_CS_FCC;
  case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
  case AVCOL_SPC_BT2020_NCL:
  case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
  default: return SWS_CS_ITU601;
  }
}

namespace {

constexpr int kMaxSide = 32768;

} // namespace

bool ConvertiblePicture(const AVFrame* picture)
{
  if (!picture)
    return false;
  const int w = picture->width;
  const int h = picture->height;
  // Zero sizes must fail here: the bitmap conversion goes on to compute h - 1 for its last row.
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && int64_t{w} * h <= kMaxPicturePixels;
}

QImage NewPicture(int w, int h, int format)
{
  const auto f = static_cast<QImage::Format>(format);
  const size_t pixelBytes = f == QImage::Format_RGBA64 || f == QImage::Format_RGBX64 ? 8 : 4;
  // Whole 64-bit words, so that rows of either size are aligned.
  const size_t words = (static_cast<size_t>(w) * static_cast<size_t>(h) * pixelBytes + 7) / 8;
  // The words are not cleared, so the caller has to write every pixel. A 3 x 3 picture of 4-byte
  // pixels needs 36 bytes, rounded up to 5 words.
  auto* pixels = new uint64_t[words];
  return QImage(reinterpret_cast<uchar*>(pixels), w, h, static_cast<qsizetype>(w * pixelBytes), f, FreePixels,
                pixels);
}

bool DibConverter::Convert(const AVFrame* picture, AVCodecID codec, std::vector<uint32_t>& dib)
{
  if (!ConvertiblePicture(picture))
    return false;
  const int w = picture->width;
  const int h = picture->height;
  constexpr size_t kHeaderWords = sizeof(BITMAPINFOHEADER) / sizeof(uint32_t);
  static_assert(kHeaderWords * sizeof(uint32_t) == sizeof(BITMAPINFOHEADER));
  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
  // The same size as the last picture's, which is the rule, costs neither allocation nor clearing.
  dib.resize(kHeaderWords + pixels);
  // Zeroed first, so the resolution and colour-count fields not set below are 0.
  BITMAPINFOHEADER bih{};
  bih.biSize = sizeof(BITMAPINFOHEADER);
  bih.biWidth = w;
  bih.biHeight = h; // positive: bottom-up rows
  bih.biPlanes = 1;
  bih.biBitCount = 32;
  bih.biCompression = BI_RGB;
  bih.biSizeImage = static_cast<DWORD>(pixels * 4);
  std::memcpy(dib.data(), &bih, sizeof bih);
  // Writing the top row last turns the picture's top-down rows into the bitmap's bottom-up ones.
  uint32_t* bottomRow = dib.data() + kHeaderWords + static_cast<size_t>(w) * static_cast<size_t>(h - 1);
  // With w = 4 and h = 3 the pixels start at word 10: the top row goes to word 18, the next to 14,
  // the last to 10. The width is made signed before it is negated.
  return ConvertRows(picture, codec, bottomRow, -static_cast<ptrdiff_t>(w), false, AVCOL_SPC_UNSPECIFIED);
}

bool DibConverter::Convert(const AVFrame* picture, AVCodecID codec, QImage& image, AVColorSpace untagged)
{
  if (!ConvertiblePicture(picture)) {
    image = QImage();
    return false;
  }
  const int w = picture->width;
  const int h = picture->height;
  // A shared image is replaced, not written to: bits() would first copy pixels that are about to
  // be overwritten. A null image fails this test as well.
  if (!image.isDetached() || image.format() != QImage::Format_RGB32 || image.width() != w || image.height() != h)
    image = NewPicture(w, h, QImage::Format_RGB32);
  // Format_RGB32 rows are whole 32-bit words: 0xffRRGGBB is B, G, R, 255 in memory.
  if (image.isNull() || image.bytesPerLine() % 4 != 0 ||
      !ConvertRows(picture, codec, reinterpret_cast<uint32_t*>(image.bits()), image.bytesPerLine() / 4, true,
                   untagged)) {
    // A reused image may already be partly overwritten when the conversion fails, so it is
    // dropped.
    image = QImage();
    return false;
  }
  return true;
}

bool DibConverter::ConvertRows(const AVFrame* picture, AVCodecID codec, uint32_t* row, ptrdiff_t rowStep,
                               bool opaque, AVColorSpace untagged)
{
  const int w = picture->width;
  const int h = picture->height;
  TFrameColour colour = FrameColourOf(picture);
  // A matrix that is named but has no swscale number, such as YCgCo, keeps its name here and
  // becomes BT.601 in SwsColorspace, whatever untagged says.
  if (colour.Matrix == AVCOL_SPC_UNSPECIFIED || colour.Matrix == AVCOL_SPC_RESERVED)
    colour.Matrix = untagged;
  bool fullRange = false, yuv = false;
  const AVPixelFormat src = ConversionInput(picture, codec, fullRange, yuv);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(src);
  if (!desc)
    return false;

  if (yuv && IsPlainYuv8(src))
    return ConvertYuvToBgra(picture, src,
                            MakeYuvMatrix(sws_getCoefficients(SwsColorspace(colour.Matrix)), fullRange),
                            row, rowStep);

  // Bands of rows on the process's cores: the exact path is plain C, about 5 ms of one core for
  // a 1080p picture of 10 bits, as long as its decode.
  if (!scale_.Prepare(w, h, src, w, h, AV_PIX_FMT_BGRA, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                      PictureBands(h, ProcessCores())))
    return false;
  if (yuv)
    scale_.SetColours(sws_getCoefficients(SwsColorspace(colour.Matrix)), fullRange,
                      sws_getCoefficients(SWS_CS_DEFAULT), true);
  // rowStep counts words and swscale wants bytes: a bitmap 1920 wide passes -7680.
  if (!scale_.Scale(picture, reinterpret_cast<uint8_t*>(row), static_cast<int>(rowStep * 4)))
    return false;
  // Swscale carries the source's alpha into the fourth byte, the top one of a little-endian word,
  // so the OR leaves the colours alone: 0x40112233 becomes 0xff112233. Sources with neither alpha
  // nor palette already come out with 255.
  if (opaque && ((desc->flags & AV_PIX_FMT_FLAG_ALPHA) || (desc->flags & AV_PIX_FMT_FLAG_PAL)))
    for (int y = 0; y < h; ++y) {
      uint32_t* line = row + rowStep * y;
      for (int x = 0; x < w; ++x)
        line[x] |= 0xff000000u;
    }
  return true;
}
