// What a PNG encoder holds at its peak beside the picture: every encoder of an export holds it at
// once, so at 4K each copy of the rows is tens of megabytes times the cores.
#include <QImage>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "export/PngWriter.h"
#include "memory/FailingAllocator.h"
#include "support/TestMain.h"

namespace {

// Pixels that no compressor packs: the compressed data is as large as the rows.
QImage Noise(int Width, int Height)
{
  QImage picture(Width, Height, QImage::Format_RGB32);
  uint32_t seed = 2463534242u;
  for (int y = 0; y < Height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(picture.scanLine(y));
    for (int x = 0; x < Width; ++x) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      row[x] = seed | 0xFF000000u;
    }
  }
  return picture;
}

} // namespace

// The filtered rows, the compressed data and the file are never all held at once: the rows go
// before the file is put together, and the file is never copied as it grows, with or without its
// texts.
TEST(EncoderMemory, APngEncoderHoldsAtMostTwiceItsRowsBesideThePicture)
{
  const QImage picture = Noise(1024, 512);
  const size_t rows = (3 * 1024 + 1) * 512;
  const std::vector<std::pair<std::string, std::string>> none;
  const std::vector<std::pair<std::string, std::string>> texts = {{"Title", "clip.mp4"}, {"Comment", "image 42"}};
  for (const auto* Texts : {&none, &texts}) {
    SCOPED_TRACE(Texts->empty() ? "no texts" : "with texts");
    std::vector<uint8_t> png;
    std::string failure;
    // Once first, so that what a thread sets up once is not counted.
    ASSERT_TRUE(EncodePng(picture, png, failure, *Texts));
    png = std::vector<uint8_t>();
    const size_t before = AllocatedBytes();
    ResetAllocatedPeak();
    ASSERT_TRUE(EncodePng(picture, png, failure, *Texts)) << failure;
    EXPECT_GT(png.size(), rows) << "the noise did not pack";
    EXPECT_LE(AllocatedPeak() - before, rows * 22 / 10);
  }
}
