#include "export/BmpWriter.h"

#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "export/OverBlack.h"

static_assert(std::endian::native == std::endian::little, "pixel rows are copied as they lie in memory");

namespace {

constexpr uint32_t FileHeaderSize = 14;
constexpr uint32_t InfoHeaderSize = 40;
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

// The picture as the file will hold it: rows that are copied byte for byte, plus how to describe them.
struct TBmpForm
{
  QImage Pixels;
  uint16_t BitCount = 32;
  uint32_t Compression = BI_RGB;
  std::vector<uint32_t> Masks;  // red, green, blue
  std::vector<QRgb> Table;      // 2^BitCount entries for 8 bits or less
  bool ClearFourthByte = false; // 32 bits without alpha: the unused byte is written as 0
};

// Cuts or pads the colours to exactly 2^depth entries, so that any index a pixel can hold has one:
// 10 colours at depth 8 are followed by 246 zero entries, which are written as black.
std::vector<QRgb> FullTable(QList<QRgb> colours, int depth)
{
  std::vector<QRgb> table(size_t {1} << depth, 0);
  for (size_t i = 0; i < table.size() && i < static_cast<size_t>(colours.size()); ++i)
    table[i] = colours[static_cast<qsizetype>(i)];
  return table;
}

TBmpForm FormOf(const QImage& Bitmap)
{
  TBmpForm form;
  switch (Bitmap.format()) {
  case QImage::Format_Mono:
  case QImage::Format_MonoLSB:
    form.Pixels = Bitmap.format() == QImage::Format_Mono ? Bitmap : Bitmap.convertToFormat(QImage::Format_Mono);
    form.BitCount = 1;
    form.Table = FullTable(Bitmap.colorTable(), 1);
    break;
  case QImage::Format_Indexed8:
    form.Pixels = Bitmap;
    form.BitCount = 8;
    form.Table = FullTable(Bitmap.colorTable(), 8);
    break;
  case QImage::Format_Grayscale8: {
    form.Pixels = Bitmap;
    form.BitCount = 8;
    for (uint32_t level = 0; level < 256; ++level)
      form.Table.push_back(qRgb(level, level, level));
    break;
  }
  case QImage::Format_RGB16:
    form.Pixels = Bitmap;
    form.BitCount = 16;
    form.Compression = BI_BITFIELDS;
    form.Masks = {0xF800, 0x07E0, 0x001F};
    break;
  case QImage::Format_RGB555:
    // The plain 16-bit BMP layout is 5-5-5 with the top bit unused, as Qt keeps it.
    form.Pixels = Bitmap;
    form.BitCount = 16;
    break;
  case QImage::Format_BGR888:
    form.Pixels = Bitmap;
    form.BitCount = 24;
    break;
  case QImage::Format_RGB888:
    form.Pixels = Bitmap.convertToFormat(QImage::Format_BGR888);
    form.BitCount = 24;
    break;
  case QImage::Format_RGB32:
    form.Pixels = Bitmap;
    form.ClearFourthByte = true;
    break;
  default:
    // BMP readers disagree on a 32-bit file's fourth byte: a picture with alpha is written over
    // black, opaque, as every reader shows it.
    form.Pixels = Bitmap.hasAlphaChannel() ? OverBlack(Bitmap) : Bitmap.convertToFormat(QImage::Format_RGB32);
    if (form.Pixels.isNull())
      throw std::bad_alloc();
    form.ClearFourthByte = true;
    break;
  }
  return form;
}

void Put16(uint8_t*& at, uint16_t value)
{
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at += 2;
}

void Put32(uint8_t*& at, uint32_t value)
{
  for (int i = 0; i < 4; ++i)
    at[i] = static_cast<uint8_t>(value >> (8 * i));
  at += 4;
}

} // namespace

std::vector<uint8_t> EncodeBmp(const QImage& Bitmap)
{
  if (Bitmap.isNull() || Bitmap.width() <= 0 || Bitmap.height() <= 0)
    return {};
  const TBmpForm form = FormOf(Bitmap);
  const QImage& pixels = form.Pixels;
  const uint64_t width = static_cast<uint64_t>(pixels.width());
  const uint64_t height = static_cast<uint64_t>(pixels.height());
  const uint64_t usedRowBytes = (width * form.BitCount + 7) / 8;
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits use 9 bytes and take 12.
  const uint64_t rowBytes = (width * form.BitCount + 31) / 32 * 4;
  const uint64_t imageSize = rowBytes * height;
  const uint64_t headerBlock = InfoHeaderSize + 4 * form.Masks.size() + 4 * form.Table.size();
  const uint64_t offset = FileHeaderSize + headerBlock;
  const uint64_t fileSize = offset + imageSize;
  // The sums are 64-bit so that an oversized picture is caught here, before the allocation,
  // instead of wrapping in the casts below.
  if (fileSize > std::numeric_limits<uint32_t>::max())
    throw std::length_error("image trop grande pour le format BMP");

  std::vector<uint8_t> file(static_cast<size_t>(fileSize));
  uint8_t* at = file.data();
  *at++ = 'B';
  *at++ = 'M';
  Put32(at, static_cast<uint32_t>(fileSize));
  Put16(at, 0);
  Put16(at, 0);
  Put32(at, static_cast<uint32_t>(offset));

  Put32(at, InfoHeaderSize);
  Put32(at, static_cast<uint32_t>(width));
  Put32(at, static_cast<uint32_t>(height)); // positive: rows stored bottom-up
  Put16(at, 1);
  Put16(at, form.BitCount);
  Put32(at, form.Compression);
  Put32(at, static_cast<uint32_t>(imageSize));
  Put32(at, 0);
  Put32(at, 0);
  Put32(at, static_cast<uint32_t>(form.Table.size()));
  Put32(at, 0);
  for (uint32_t mask : form.Masks)
    Put32(at, mask);
  for (QRgb colour : form.Table) {
    *at++ = static_cast<uint8_t>(qBlue(colour));
    *at++ = static_cast<uint8_t>(qGreen(colour));
    *at++ = static_cast<uint8_t>(qRed(colour));
    *at++ = 0;
  }

  // The buffer starts zeroed, so the padding at each row's end is already in place.
  for (uint64_t y = 0; y < height; ++y) {
    const uchar* source = pixels.constScanLine(static_cast<int>(height - 1 - y));
    uint8_t* row = at + y * rowBytes;
    if (form.ClearFourthByte) {
      for (uint64_t x = 0; x < width; ++x) {
        // Only blue, green and red are copied; the fourth byte stays 0 from the buffer's initial
        // fill.
        std::memcpy(row + 4 * x, source + 4 * x, 3);
      }
    } else {
      std::memcpy(row, source, static_cast<size_t>(usedRowBytes));
    }
  }
  return file;
}
