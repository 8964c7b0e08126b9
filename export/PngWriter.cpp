#include "export/PngWriter.h"

#include <memory>
#include <new>

#include <libdeflate.h>

#include "engine/picture/PictureColour.h"

namespace {

// Measured on frames of 720p and 1080p H.264 video: the Up filter on every row and libdeflate's
// level 1 give files smaller than zlib's default level on unfiltered rows, in a fraction of its
// time. Choosing a filter per row, Paeth, and higher levels each cost more time than they save
// bytes (a few percent at most).
constexpr int kCompressionLevel = 1;
constexpr uint8_t FilterUp = 2; // PNG's number for "each byte minus the byte above it"
// Bytes kept free at the end of a file for the EXIF chunk that may be added to it, besides the
// header and the end chunks: the EXIF blocks of the exports take a few hundred bytes.
constexpr size_t kRoomForExif = 4096;

struct TCompressorDeleter
{
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per thread: it holds large tables that are costly to set up for every frame.
libdeflate_compressor* Compressor()
{
  thread_local std::unique_ptr<libdeflate_compressor, TCompressorDeleter> compressor(
      libdeflate_alloc_compressor(kCompressionLevel));
  return compressor.get();
}

// How the file stores a pixel: 8-bit RGB, 8-bit RGBA, 16-bit RGB or 16-bit RGBA.
enum class TPngLayout { Rgb8, Rgba8, Rgb16, Rgba16 };

size_t PixelBytes(TPngLayout Layout)
{
  switch (Layout) {
  case TPngLayout::Rgb8: return 3;
  case TPngLayout::Rgba8: return 4;
  case TPngLayout::Rgb16: return 6;
  case TPngLayout::Rgba16: return 8;
  }
  return 3;
}

void Put16Big(uint8_t* To, uint16_t Value)
{
  To[0] = static_cast<uint8_t>(Value >> 8);
  To[1] = static_cast<uint8_t>(Value);
}

// Row y in the file's layout, from 32-bit pixels (RGB32, ARGB32) or 64-bit ones (RGBA64, RGBX64):
// PNG's samples are red, green, blue (and alpha), 16-bit ones most significant byte first.
void CopyRow(const QImage& Bitmap, TPngLayout Layout, int y, uint8_t* To)
{
  const int width = Bitmap.width();
  if (Layout == TPngLayout::Rgb8 || Layout == TPngLayout::Rgba8) {
    const QRgb* from = reinterpret_cast<const QRgb*>(Bitmap.constScanLine(y));
    const bool alpha = Layout == TPngLayout::Rgba8;
    for (int x = 0; x < width; ++x) {
      const QRgb pixel = from[x];
      To[0] = static_cast<uint8_t>(pixel >> 16);
      To[1] = static_cast<uint8_t>(pixel >> 8);
      To[2] = static_cast<uint8_t>(pixel);
      if (alpha)
        To[3] = static_cast<uint8_t>(pixel >> 24);
      To += alpha ? 4 : 3;
    }
    return;
  }
  const QRgba64* from = reinterpret_cast<const QRgba64*>(Bitmap.constScanLine(y));
  const bool alpha = Layout == TPngLayout::Rgba16;
  for (int x = 0; x < width; ++x) {
    const QRgba64 pixel = from[x];
    Put16Big(To, pixel.red());
    Put16Big(To + 2, pixel.green());
    Put16Big(To + 4, pixel.blue());
    if (alpha)
      Put16Big(To + 6, pixel.alpha());
    To += alpha ? 8 : 6;
  }
}

// Whether some pixel of a 64-bit picture is not wholly opaque.
bool HasTransparentPixel(const QImage& Bitmap)
{
  for (int y = 0; y < Bitmap.height(); ++y) {
    const QRgba64* row = reinterpret_cast<const QRgba64*>(Bitmap.constScanLine(y));
    for (int x = 0; x < Bitmap.width(); ++x)
      if (row[x].alpha() != 0xFFFF)
        return true;
  }
  return false;
}

// Bitmap in a format whose rows CopyRow reads, and the layout the file gets. Pictures of more
// than 8 bits a channel keep them; the others keep their alpha channel when they have one.
QImage PngPixels(const QImage& Bitmap, TPngLayout& Layout)
{
  switch (Bitmap.format()) {
  case QImage::Format_RGB32:
    Layout = TPngLayout::Rgb8;
    return Bitmap;
  case QImage::Format_ARGB32:
    Layout = TPngLayout::Rgba8;
    return Bitmap;
  case QImage::Format_RGBX64:
    Layout = TPngLayout::Rgb16;
    return Bitmap;
  case QImage::Format_RGBA64:
    Layout = HasTransparentPixel(Bitmap) ? TPngLayout::Rgba16 : TPngLayout::Rgb16;
    return Bitmap;
  case QImage::Format_RGBA64_Premultiplied:
  case QImage::Format_BGR30:
  case QImage::Format_A2BGR30_Premultiplied:
  case QImage::Format_RGB30:
  case QImage::Format_A2RGB30_Premultiplied:
  case QImage::Format_Grayscale16:
  case QImage::Format_RGBX16FPx4:
  case QImage::Format_RGBA16FPx4:
  case QImage::Format_RGBA16FPx4_Premultiplied:
  case QImage::Format_RGBX32FPx4:
  case QImage::Format_RGBA32FPx4:
  case QImage::Format_RGBA32FPx4_Premultiplied: {
    const bool alpha = Bitmap.hasAlphaChannel();
    QImage deep = Bitmap.convertToFormat(alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    Layout = alpha && HasTransparentPixel(deep) ? TPngLayout::Rgba16 : TPngLayout::Rgb16;
    return deep;
  }
  default:
    if (Bitmap.hasAlphaChannel()) {
      Layout = TPngLayout::Rgba8;
      return Bitmap.convertToFormat(QImage::Format_ARGB32);
    }
    Layout = TPngLayout::Rgb8;
    return Bitmap.convertToFormat(QImage::Format_RGB32);
  }
}

void Put32(std::vector<uint8_t>& Out, uint32_t Value)
{
  for (int shift = 24; shift >= 0; shift -= 8)
    Out.push_back(static_cast<uint8_t>(Value >> shift));
}

// Appends a chunk: length, type, data, and the CRC of type and data.
void PutChunk(std::vector<uint8_t>& Out, const char* Type, const uint8_t* Data, size_t Size)
{
  Put32(Out, static_cast<uint32_t>(Size));
  const size_t typeAt = Out.size();
  Out.insert(Out.end(), Type, Type + 4);
  if (Size > 0)
    Out.insert(Out.end(), Data, Data + Size);
  Put32(Out, libdeflate_crc32(0, Out.data() + typeAt, Size + 4));
}

// Every row filtered, each preceded by its filter's number: the data that IDAT compresses.
std::vector<uint8_t> FilteredRows(const QImage& Bitmap, TPngLayout Layout)
{
  const size_t rowBytes = PixelBytes(Layout) * static_cast<size_t>(Bitmap.width());
  const size_t height = static_cast<size_t>(Bitmap.height());
  std::vector<uint8_t> data((rowBytes + 1) * height);
  std::vector<uint8_t> previous(rowBytes, 0); // the row above the first is taken as zeros
  std::vector<uint8_t> current(rowBytes);
  for (size_t y = 0; y < height; ++y) {
    CopyRow(Bitmap, Layout, static_cast<int>(y), current.data());
    uint8_t* out = data.data() + (rowBytes + 1) * y;
    out[0] = FilterUp;
    const uint8_t* a = current.data();
    const uint8_t* b = previous.data();
    for (size_t i = 0; i < rowBytes; ++i)
      out[1 + i] = static_cast<uint8_t>(a[i] - b[i]);
    std::swap(previous, current);
  }
  return data;
}

// An iTXt chunk's data: keyword, NUL, not compressed (0, 0), no language tag nor translated
// keyword (two NULs), the UTF-8 text.
std::vector<uint8_t> TextChunk(const std::string& Key, const std::string& Text)
{
  std::vector<uint8_t> data(Key.begin(), Key.end());
  data.insert(data.end(), {0, 0, 0, 0, 0});
  data.insert(data.end(), Text.begin(), Text.end());
  return data;
}

// Whether values of these colours show as they should on an sRGB screen: BT.709's primaries, or
// the SD ones players show unchanged, with a transfer of SDR video.
bool ShowsAsSrgb(const TPictureColour& Colour)
{
  const bool primaries = Colour.Primaries == 1 || (Colour.Primaries >= 5 && Colour.Primaries <= 7); // 709, 470BG, 170M, 240M
  const bool transfer = Colour.Transfer == 1 || (Colour.Transfer >= 4 && Colour.Transfer <= 7) ||
                        Colour.Transfer == 13 || Colour.Transfer == 14 || Colour.Transfer == 15;
  return primaries && transfer;
}

} // namespace

void PutColourChunks(std::vector<uint8_t>& Png, const QImage& Bitmap)
{
  const TPictureColour colour = PictureColourOf(Bitmap);
  if (colour.Known() && !ShowsAsSrgb(colour)) {
    // RGB samples: no matrix (0), full range (1), as PNG requires.
    const uint8_t cicp[4] = {static_cast<uint8_t>(colour.Primaries), static_cast<uint8_t>(colour.Transfer), 0, 1};
    PutChunk(Png, "cICP", cicp, sizeof cicp);
    return;
  }
  // Deep pictures without a mark come from elsewhere than a video's frames: nothing is known of them.
  if (!colour.Known() && Bitmap.depth() > 32)
    return;
  const uint8_t perceptual = 0; // the rendering intent
  PutChunk(Png, "sRGB", &perceptual, 1);
}

bool EncodePng(const QImage& Bitmap, std::vector<uint8_t>& Png, std::string& Failure)
{
  return EncodePng(Bitmap, Png, Failure, {});
}

bool EncodePng(const QImage& Bitmap, std::vector<uint8_t>& Png, std::string& Failure,
               const std::vector<std::pair<std::string, std::string>>& Texts)
{
  Png.clear();
  Failure.clear();
  if (Bitmap.isNull() || Bitmap.width() <= 0 || Bitmap.height() <= 0)
    return true;
  try {
    TPngLayout layout = TPngLayout::Rgb8;
    const QImage pixels = PngPixels(Bitmap, layout);
    if (pixels.isNull()) {
      Failure = "Mémoire insuffisante";
      return false;
    }
    std::vector<uint8_t> rows = FilteredRows(pixels, layout);
    libdeflate_compressor* compressor = Compressor();
    if (!compressor) {
      Failure = "Mémoire insuffisante";
      return false;
    }
    // Left uninitialised: the memory of the bound that the compressed data does not fill is never
    // touched, and a picture that packs well costs little more than its rows.
    const size_t bound = libdeflate_zlib_compress_bound(compressor, rows.size());
    const std::unique_ptr<uint8_t[]> idat(new uint8_t[bound]);
    const size_t packed = libdeflate_zlib_compress(compressor, rows.data(), rows.size(), idat.get(), bound);
    // One IDAT chunk: its length field is limited to 2^31 - 1 bytes.
    if (packed == 0 || packed > 0x7FFFFFFFu) {
      Failure = "image trop grande pour le format PNG";
      return false;
    }
    // The rows go before the file is put together: an encoder then never holds the rows, the
    // compressed data and the file at once (at 4K, tens of megabytes an encoder).
    std::vector<uint8_t>().swap(rows);

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Room for the chunks around the pixels too, so that the file is never copied as it grows: the
    // texts, and an EXIF chunk the caller may add (see AddPngExif).
    size_t textBytes = 0;
    for (const auto& [key, text] : Texts)
      textBytes += key.size() + text.size() + 17;
    Png.reserve(packed + textBytes + kRoomForExif);
    Png.assign(signature, signature + 8);
    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(pixels.width()));
    Put32(header, static_cast<uint32_t>(pixels.height()));
    const uint8_t depth = layout == TPngLayout::Rgb16 || layout == TPngLayout::Rgba16 ? 16 : 8;
    const uint8_t colourType = layout == TPngLayout::Rgba8 || layout == TPngLayout::Rgba16 ? 6 : 2; // RGBA or RGB
    header.insert(header.end(), {depth, colourType, 0, 0, 0}); // deflate, adaptive filters, no interlace
    PutChunk(Png, "IHDR", header.data(), header.size());
    PutColourChunks(Png, Bitmap);
    for (const auto& [key, text] : Texts) {
      const std::vector<uint8_t> chunk = TextChunk(key, text);
      PutChunk(Png, "iTXt", chunk.data(), chunk.size());
    }
    PutChunk(Png, "IDAT", idat.get(), packed);
    PutChunk(Png, "IEND", nullptr, 0);
    return true;
  } catch (const std::bad_alloc&) {
    Png.clear();
    Failure = "Mémoire insuffisante";
    return false;
  }
}
