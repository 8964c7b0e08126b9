// The cache of decoded pictures: what it gives back is the very picture put in, and it never
// holds more than its budget, letting the least recently used pictures go first.

#include <gtest/gtest.h>

#include <vector>

#include "platform/avifile/FfmpegPtr.h"
#include "platform/avifile/FrameCache.h"

namespace {

// A gray picture of 64 x 64 whose first byte is mark.
FramePtr Picture(uint8_t mark)
{
  FramePtr f(av_frame_alloc());
  f->format = AV_PIX_FMT_GRAY8;
  f->width = 64;
  f->height = 64;
  if (av_frame_get_buffer(f.get(), 0) < 0)
    return nullptr;
  f->data[0][0] = mark;
  return f;
}

std::vector<int32_t> Kept(const FrameCache& cache, int upTo)
{
  std::vector<int32_t> kept;
  for (int32_t p = 0; p < upTo; ++p)
    if (cache.Contains(p))
      kept.push_back(p);
  return kept;
}

TEST(FrameCacheTest, GivesBackThePictureAsItWentIn)
{
  FramePtr in = Picture(7);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      in->data[0][y * in->linesize[0] + x] = static_cast<uint8_t>(x * 3 + y);
  in->color_range = AVCOL_RANGE_JPEG;
  FrameCache cache(int64_t{1} << 20);
  cache.Put(3, in.get());
  in->data[0][0] = 99; // what the decoder does with its buffer afterwards changes nothing kept
  FramePtr out(av_frame_alloc());
  ASSERT_TRUE(cache.Get(3, out.get()));
  ASSERT_EQ(out->width, 64);
  ASSERT_EQ(out->height, 64);
  EXPECT_EQ(out->format, AV_PIX_FMT_GRAY8);
  EXPECT_EQ(out->color_range, AVCOL_RANGE_JPEG);
  EXPECT_EQ(out->data[0][0], 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 1; x < 64; ++x)
      ASSERT_EQ(out->data[0][y * out->linesize[0] + x], static_cast<uint8_t>(x * 3 + y)) << x << "," << y;
  EXPECT_FALSE(cache.Get(4, out.get()));
  EXPECT_EQ(cache.Count(), 1);
  EXPECT_GT(cache.Used(), 0);

  // A second picture for the same position takes the first one's place.
  FramePtr again = Picture(9);
  cache.Put(3, again.get());
  ASSERT_TRUE(cache.Get(3, out.get()));
  EXPECT_EQ(out->data[0][0], 9);
  EXPECT_EQ(cache.Count(), 1);
}

TEST(FrameCacheTest, KeepsWithinTheBudgetDroppingTheLeastRecentlyUsed)
{
  FramePtr one = Picture(1);
  FrameCache probe(int64_t{1} << 20);
  probe.Put(0, one.get());
  const int64_t size = probe.Used(); // what one kept picture holds
  ASSERT_GT(size, 0);
  FrameCache cache(size * 3);
  for (int32_t p = 0; p < 3; ++p)
    cache.Put(p, one.get());
  FramePtr out(av_frame_alloc());
  ASSERT_TRUE(cache.Get(0, out.get())); // 0 is now the most recently used
  cache.Put(3, one.get());
  EXPECT_EQ(Kept(cache, 10), (std::vector<int32_t>{0, 2, 3}));
  EXPECT_LE(cache.Used(), cache.Budget());

  cache.SetBudget(size);
  EXPECT_EQ(Kept(cache, 10), (std::vector<int32_t>{3}));
  cache.SetBudget(size / 2); // smaller than one picture: nothing fits
  EXPECT_EQ(cache.Count(), 0);
  cache.Put(5, one.get());
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_EQ(cache.Used(), 0);
}

TEST(FrameCacheTest, DefaultBudgetIsSetForNewCaches)
{
  const int64_t machine = FrameCache::DefaultBudget();
  EXPECT_GT(machine, 0);
  EXPECT_LE(machine, int64_t{512} << 20);
  FrameCache::SetDefaultBudget(0);
  FrameCache none;
  FramePtr one = Picture(1);
  none.Put(0, one.get());
  EXPECT_FALSE(none.Contains(0));
  FrameCache::SetDefaultBudget(-1);
  EXPECT_EQ(FrameCache::DefaultBudget(), machine);
}

} // namespace
