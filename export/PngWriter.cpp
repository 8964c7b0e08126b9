#include "export/PngWriter.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include <libdeflate.h>

namespace {

// libdeflate's level 2: measured on 720p and 1080p video frames, it compresses almost as well as
// zlib's default level in a fraction of the time; higher levels cost far more than they save.
constexpr int kCompressionLevel = 2;

// PNG's per-row filters, by their number in the file.
enum : uint8_t { FilterNone = 0, FilterSub = 1, FilterUp = 2, FilterAverage = 3, FilterPaeth = 4 };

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

inline uint8_t PaethPredictor(int a, int b, int c)
{
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc)
    return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// The sum of the filtered bytes taken as signed: the usual guess at what compresses best.
uint64_t Cost(const uint8_t* Row, size_t Bytes)
{
  uint64_t sum = 0;
  for (size_t i = 0; i < Bytes; ++i)
    sum += static_cast<uint64_t>(std::abs(static_cast<int>(static_cast<int8_t>(Row[i]))));
  return sum;
}

// Rows of three bytes a pixel, red, green, blue, from the bitmap's own format.
void CopyRgbRow(const QImage& Bitmap, int y, uint8_t* To)
{
  const int width = Bitmap.width();
  const uchar* from = Bitmap.constScanLine(y);
  for (int x = 0; x < width; ++x) {
    const QRgb pixel = reinterpret_cast<const QRgb*>(from)[x];
    To[0] = static_cast<uint8_t>(qRed(pixel));
    To[1] = static_cast<uint8_t>(qGreen(pixel));
    To[2] = static_cast<uint8_t>(qBlue(pixel));
    To += 3;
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
std::vector<uint8_t> FilteredRows(const QImage& Bitmap)
{
  const size_t rowBytes = 3 * static_cast<size_t>(Bitmap.width());
  const size_t height = static_cast<size_t>(Bitmap.height());
  std::vector<uint8_t> data((rowBytes + 1) * height);
  std::vector<uint8_t> previous(rowBytes, 0);
  std::vector<uint8_t> current(rowBytes);
  std::vector<uint8_t> trial(rowBytes);
  for (size_t y = 0; y < height; ++y) {
    CopyRgbRow(Bitmap, static_cast<int>(y), current.data());
    uint8_t* out = data.data() + (rowBytes + 1) * y;
    const uint8_t* a = current.data();  // the byte of the pixel to the left is a[i - 3]
    const uint8_t* b = previous.data(); // the byte above
    // Sub, Up and Paeth: between them they suit photographic rows, flat areas and gradients.
    uint8_t bestFilter = FilterSub;
    uint64_t bestCost = std::numeric_limits<uint64_t>::max();
    for (uint8_t filter : {FilterSub, FilterUp, FilterPaeth}) {
      for (size_t i = 0; i < rowBytes; ++i) {
        const int left = i >= 3 ? a[i - 3] : 0;
        const int up = b[i];
        const int upLeft = i >= 3 ? b[i - 3] : 0;
        const int predicted = filter == FilterSub ? left : filter == FilterUp ? up : PaethPredictor(left, up, upLeft);
        trial[i] = static_cast<uint8_t>(a[i] - predicted);
      }
      const uint64_t cost = Cost(trial.data(), rowBytes);
      if (cost < bestCost) {
        bestCost = cost;
        bestFilter = filter;
        std::memcpy(out + 1, trial.data(), rowBytes);
      }
    }
    out[0] = bestFilter;
    std::swap(previous, current);
  }
  return data;
}

} // namespace

bool EncodePng(const QImage& Bitmap, std::vector<uint8_t>& Png, std::string& Failure)
{
  Png.clear();
  Failure.clear();
  if (Bitmap.isNull() || Bitmap.width() <= 0 || Bitmap.height() <= 0)
    return true;
  try {
    const QImage pixels = Bitmap.format() == QImage::Format_RGB32 || Bitmap.format() == QImage::Format_ARGB32
                              ? Bitmap
                              : Bitmap.convertToFormat(QImage::Format_RGB32);
    if (pixels.isNull()) {
      Failure = "Mémoire insuffisante";
      return false;
    }
    const std::vector<uint8_t> rows = FilteredRows(pixels);
    libdeflate_compressor* compressor = Compressor();
    if (!compressor) {
      Failure = "Mémoire insuffisante";
      return false;
    }
    std::vector<uint8_t> idat(libdeflate_zlib_compress_bound(compressor, rows.size()));
    const size_t packed = libdeflate_zlib_compress(compressor, rows.data(), rows.size(), idat.data(), idat.size());
    // One IDAT chunk: its length field is limited to 2^31 - 1 bytes.
    if (packed == 0 || packed > 0x7FFFFFFFu) {
      Failure = "image trop grande pour le format PNG";
      return false;
    }

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Png.reserve(packed + 64);
    Png.assign(signature, signature + 8);
    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(pixels.width()));
    Put32(header, static_cast<uint32_t>(pixels.height()));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, adaptive filters, no interlace
    PutChunk(Png, "IHDR", header.data(), header.size());
    PutChunk(Png, "IDAT", idat.data(), packed);
    PutChunk(Png, "IEND", nullptr, 0);
    return true;
  } catch (const std::bad_alloc&) {
    Png.clear();
    Failure = "Mémoire insuffisante";
    return false;
  }
}
