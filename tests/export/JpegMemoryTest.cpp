// The JPEG writer's output buffer when memory runs out: at every allocation, the encoder stops
// with "Mémoire insuffisante", frees what it took once, and keeps nothing.
#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "export/JpegWriter.h"

namespace {

// Memory that fails the n-th request (counted from 1; 0: never) and tracks the blocks it gave.
class TFailingMemory final : public IJpegBufferMemory
{
public:
  explicit TFailingMemory(int failAt) : FFailAt(failAt) {}
  ~TFailingMemory() override
  {
    for (void* block : Live)
      std::free(block);
  }

  void* Reallocate(void* Block, size_t Size) override
  {
    if (++Calls == FFailAt)
      return nullptr;
    EXPECT_TRUE(!Block || Live.count(Block)) << "a block that is not live was grown";
    void* moved = std::realloc(Block, Size);
    if (moved) {
      Live.erase(Block);
      Live.insert(moved);
    }
    return moved;
  }

  void Free(void* Block) override
  {
    if (!Block)
      return;
    ++Frees;
    EXPECT_EQ(Live.erase(Block), 1u) << "a block was freed that is not live";
    std::free(Block);
  }

  int Calls = 0;
  int Frees = 0;
  std::set<void*> Live;

private:
  int FFailAt;
};

// Noise compresses badly: at quality 100 its file is many times the first buffer's 64 KiB.
QImage Noise(int width, int height)
{
  QImage image(width, height, QImage::Format_RGB32);
  uint32_t state = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      image.setPixel(x, y, 0xFF000000u | (state >> 8));
    }
  return image;
}

TEST(JpegMemory, RunningOutAtAnyRequestFailsCleanly)
{
  const QImage picture = Noise(400, 300);
  std::vector<uint8_t> expected;
  std::string failure;
  ASSERT_TRUE(EncodeJpeg(picture, expected, failure));

  TFailingMemory counting(0);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(EncodeJpeg(picture, bytes, failure, counting));
  EXPECT_EQ(bytes, expected);
  EXPECT_TRUE(counting.Live.empty());
  // The buffer grew several times: the failures below come before and after growths.
  ASSERT_GE(counting.Calls, 3);

  for (int n = 1; n <= counting.Calls; ++n) {
    SCOPED_TRACE("request " + std::to_string(n) + " fails");
    TFailingMemory memory(n);
    bytes.assign(3, 7);
    EXPECT_FALSE(EncodeJpeg(picture, bytes, failure, memory));
    EXPECT_EQ(failure, "Mémoire insuffisante");
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(memory.Live.empty()) << "the buffer leaked";
    EXPECT_LE(memory.Frees, 1);
  }
}

} // namespace
