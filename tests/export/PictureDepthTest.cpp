// Pictures with transparency and with 16 bits a channel in each kind of file: PNG keeps both,
// JPEG and BMP get the picture over black at 8 bits. Read back by Qt's own readers.
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "export/OverBlack.h"
#include "export/PngWriter.h"
#include "export/SaveBitmapAs.h"
#include "fixtures/TestPictures.h"
#include "support/TestMain.h"

namespace {

std::string Std(const QString& path)
{
  return QFile::encodeName(path).toStdString();
}

// 16 x 16 blocks of one colour and one opacity each (the JPEG coder's blocks, so that its
// rounding stays small), bright colours under every opacity from clear to opaque: colour left
// under a transparent area shows in a file that ignores the alpha.
QImage AlphaBlocks(int Width, int Height)
{
  QImage picture(Width, Height, QImage::Format_ARGB32);
  const int alphas[] = {0, 255, 128, 1, 64, 254, 200, 30};
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      const int block = x / 16 + 3 * (y / 16);
      picture.setPixel(x, y, qRgba((block * 97 + 200) % 256, (block * 53 + 90) % 256, (block * 31 + 240) % 256,
                                   alphas[block % 8]));
    }
  return picture;
}

// A picture of 16 bits a channel whose low bytes vary from pixel to pixel (an 8-bit file loses
// them), over the blocks above; Alpha false leaves it opaque.
QImage DeepBlocks(int Width, int Height, bool Alpha)
{
  const QImage blocks = AlphaBlocks(Width, Height);
  QImage picture(Width, Height, QImage::Format_RGBA64);
  for (int y = 0; y < Height; ++y) {
    QRgba64* row = reinterpret_cast<QRgba64*>(picture.scanLine(y));
    for (int x = 0; x < Width; ++x) {
      const QRgb c = blocks.pixel(x, y);
      const auto deep = [&](int eight, int salt) {
        return static_cast<quint16>(eight * 256 + ((x * 7 + y * 13 + salt) & 0x7F));
      };
      row[x] = QRgba64::fromRgba64(deep(qRed(c), 0), deep(qGreen(c), 40), deep(qBlue(c), 80),
                                   Alpha ? deep(qAlpha(c), 120) : 0xFFFF);
    }
  }
  return picture;
}

// What a viewer shows of Picture on black: Qt's own compositing, at 8 bits.
QImage ShownOverBlack(const QImage& Picture)
{
  QImage shown(Picture.size(), QImage::Format_RGB32);
  shown.fill(Qt::black);
  QPainter painter(&shown);
  painter.drawImage(0, 0, Picture);
  return shown;
}

struct PngHeader
{
  int depth = 0;
  int colourType = 0;
};

PngHeader ReadPngHeader(const std::vector<uint8_t>& Bytes)
{
  // Signature (8), IHDR length and type (8), width and height (8): depth and colour type follow.
  if (Bytes.size() < 26)
    return {};
  return {Bytes[24], Bytes[25]};
}

// The largest difference of one channel between two 8-bit pictures of the same size; Inside
// leaves out the edges of the 16 x 16 blocks, where the JPEG decoder blends the colours of
// neighbouring blocks.
int LargestDifference(const QImage& A, const QImage& B, bool Inside)
{
  int largest = 0;
  for (int y = 0; y < A.height(); ++y)
    for (int x = 0; x < A.width(); ++x) {
      if (Inside && (x % 16 < 2 || x % 16 > 13 || y % 16 < 2 || y % 16 > 13))
        continue;
      const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))});
    }
  return largest;
}

struct DepthCase
{
  const char* what;
  QImage picture;
  const char* extension;
  // PNG: the header's depth and colour type, and the kind of picture Qt reads back.
  int depth;
  int colourType;
  QImage::Format readBack;
};

TEST(PictureDepth, PngKeepsAlphaAndSixteenBitsJpegAndBmpGetThePictureOverBlack)
{
  // Odd sizes: rows whose bytes are no multiple of 4 or 8, blocks cut at the right and bottom.
  const QImage opaque = MakeTestFrame(37, 21, 5);
  const QImage opaqueBlocks = AlphaBlocks(47, 33).convertToFormat(QImage::Format_RGB32);
  const QImage alpha = AlphaBlocks(47, 33);
  const QImage deep = DeepBlocks(47, 33, false);
  const QImage deepAlpha = DeepBlocks(47, 33, true);
  const DepthCase cases[] = {
    {"8 bits opaque, PNG", opaque, ".png", 8, 2, QImage::Format_RGB32},
    {"8 bits with alpha, PNG", alpha, ".png", 8, 6, QImage::Format_ARGB32},
    {"16 bits opaque, PNG", deep, ".png", 16, 2, QImage::Format_RGBX64},
    {"16 bits with alpha, PNG", deepAlpha, ".png", 16, 6, QImage::Format_RGBA64},
    {"16 bits without alpha channel, PNG", deep.convertToFormat(QImage::Format_RGBX64), ".png", 16, 2,
     QImage::Format_RGBX64},
    {"8 bits premultiplied, PNG", alpha.convertToFormat(QImage::Format_ARGB32_Premultiplied), ".png", 8, 6,
     QImage::Format_ARGB32},
    {"8 bits opaque, JPEG", opaqueBlocks, ".jpg", 0, 0, QImage::Format_Invalid},
    {"8 bits with alpha, JPEG", alpha, ".jpg", 0, 0, QImage::Format_Invalid},
    {"16 bits opaque, JPEG", deep, ".jpg", 0, 0, QImage::Format_Invalid},
    {"16 bits with alpha, JPEG", deepAlpha, ".jpg", 0, 0, QImage::Format_Invalid},
    {"8 bits with alpha, BMP", alpha, ".bmp", 0, 0, QImage::Format_Invalid},
    {"16 bits opaque, BMP", deep, ".bmp", 0, 0, QImage::Format_Invalid},
    {"16 bits with alpha, BMP", deepAlpha, ".bmp", 0, 0, QImage::Format_Invalid},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = TestTempDir() + "/picture" + c.extension;
    std::string failure;
    ASSERT_TRUE(SaveBitmapAs(Std(path), c.picture, &failure)) << failure;
    QImageReader reader(path);
    const QImage back = reader.read();
    ASSERT_FALSE(back.isNull()) << reader.errorString().toStdString();
    ASSERT_EQ(back.size(), c.picture.size());
    if (std::string(c.extension) == ".png") {
      const PngHeader header = ReadPngHeader(ReadFileBytes(path));
      EXPECT_EQ(header.depth, c.depth);
      EXPECT_EQ(header.colourType, c.colourType);
      ASSERT_EQ(back.format(), c.readBack);
      // Every sample as it was, the colour under a transparent pixel included.
      const QImage want = c.picture.convertToFormat(c.readBack);
      for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x)
          ASSERT_EQ(back.pixelColor(x, y).rgba64(), want.pixelColor(x, y).rgba64()) << x << "," << y;
      continue;
    }
    // Opaque, at 8 bits, the picture as it shows over black: within the JPEG coder's rounding.
    EXPECT_FALSE(back.hasAlphaChannel());
    const bool bmp = std::string(c.extension) == ".bmp";
    EXPECT_LE(LargestDifference(back, ShownOverBlack(c.picture), !bmp), bmp ? 1 : 3);
  }
}

TEST(PictureDepth, OverBlackIsThePremultipliedColourAndLeavesOpaquePicturesAlone)
{
  const QImage opaque = MakeTestFrame(9, 5, 3);
  const QImage same = OverBlack(opaque);
  EXPECT_EQ(same.cacheKey(), opaque.cacheKey()) << "no copy of an opaque picture";

  QImage picture(4, 1, QImage::Format_ARGB32);
  picture.setPixel(0, 0, qRgba(255, 128, 10, 0));
  picture.setPixel(1, 0, qRgba(255, 128, 10, 255));
  picture.setPixel(2, 0, qRgba(200, 100, 50, 128));
  picture.setPixel(3, 0, qRgba(255, 255, 255, 1));
  const QImage flat = OverBlack(picture);
  ASSERT_EQ(flat.format(), QImage::Format_RGB32);
  EXPECT_EQ(flat.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(flat.pixel(1, 0), qRgb(255, 128, 10));
  EXPECT_EQ(flat.pixel(2, 0), qRgb(100, 50, 25));
  EXPECT_EQ(flat.pixel(3, 0), qRgb(1, 1, 1));
}

TEST(PictureDepth, OpaqueSixteenBitPictureBecomesRgbOnlyWhenEveryPixelIsOpaque)
{
  // One pixel of a large picture is barely transparent: the file keeps an alpha channel.
  QImage picture = DeepBlocks(64, 64, false);
  std::vector<uint8_t> png;
  std::string failure;
  ASSERT_TRUE(EncodePng(picture, png, failure)) << failure;
  EXPECT_EQ(ReadPngHeader(png).colourType, 2);
  picture.setPixelColor(63, 63, QColor::fromRgba64(1000, 2000, 3000, 0xFFFE));
  ASSERT_TRUE(EncodePng(picture, png, failure)) << failure;
  EXPECT_EQ(ReadPngHeader(png).colourType, 6);
  QImage back;
  ASSERT_TRUE(back.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
  EXPECT_EQ(back.pixelColor(63, 63).rgba64(), QRgba64::fromRgba64(1000, 2000, 3000, 0xFFFE));
}

} // namespace
