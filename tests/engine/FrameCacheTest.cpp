// The cache of decoded pictures: what it gives back is the very picture put in, and it never
// holds more than its budget, letting the least recently used pictures go first; the window's
// cache keeps the pictures walked through by reference up to its budget, a cache of work going
// forward a few of them; the caches of the shared budget keep no more than the decoders and frames
// in flight leave of the process's memory budget.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/FfmpegPtr.h"
#include "engine/memory/FrameCache.h"
#include "engine/memory/MemoryClaim.h"
#include "engine/memory/StreamMemory.h"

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
  cache.KeepWalks(false); // work's cache: a copy of its own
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

TEST(FrameCacheTest, WorksPicturesPassedOnTheWayForwardShareASmallPartOfTheBudget)
{
  FramePtr one = Picture(1);
  FrameCache probe(int64_t{1} << 20);
  probe.Put(0, one.get());
  const int64_t size = probe.Used();
  ASSERT_GT(size, 0);
  const int n = FrameCache::kPassingPictures;
  FrameCache cache(size * 200); // its share holds kPassingPictures
  cache.KeepWalks(false);
  for (int32_t p = 100; p < 110; ++p)
    cache.Put(p, one.get()); // decoded on the way to a target behind: kept in full
  std::vector<FramePtr> passed;
  for (int32_t p = 0; p < 3 * n; ++p) {
    passed.push_back(Picture(static_cast<uint8_t>(p)));
    cache.Put(p, passed.back().get(), true);
  }
  // The last ones passed are kept, by reference: the very memory the decoder gave.
  std::vector<int32_t> want;
  for (int32_t p = 2 * n; p < 3 * n; ++p)
    want.push_back(p);
  EXPECT_EQ(Kept(cache, 3 * n), want);
  FramePtr out(av_frame_alloc());
  ASSERT_TRUE(cache.Get(3 * n - 1, out.get()));
  EXPECT_EQ(out->data[0], passed.back()->data[0]);
  // What was kept in full stays, and is kept as a copy.
  for (int32_t p = 100; p < 110; ++p)
    EXPECT_TRUE(cache.Contains(p)) << p;
  ASSERT_TRUE(cache.Get(100, out.get()));
  EXPECT_NE(out->data[0], one->data[0]);
  EXPECT_EQ(cache.Count(), 10 + n);

  // A position decoded again in full is no longer a passing picture.
  cache.Put(3 * n - 1, passed.back().get());
  ASSERT_TRUE(cache.Get(3 * n - 1, out.get()));
  EXPECT_NE(out->data[0], passed.back()->data[0]);
  EXPECT_EQ(out->data[0][0], static_cast<uint8_t>(3 * n - 1));
  for (int32_t p = 3 * n; p < 3 * n + n - 1; ++p) {
    passed.push_back(Picture(static_cast<uint8_t>(p)));
    cache.Put(p, passed.back().get(), true);
  }
  EXPECT_TRUE(cache.Contains(3 * n - 1));

  // A budget too small for the share still keeps the last picture passed.
  FrameCache small(size * 2);
  small.KeepWalks(false);
  for (int32_t p = 0; p < 4; ++p)
    small.Put(p, passed[static_cast<size_t>(p)].get(), true);
  EXPECT_EQ(Kept(small, 4), (std::vector<int32_t>{3}));
}

// A picture of width x height in the decoder's format of 8-bit 4:2:0, its first byte mark.
FramePtr YuvPicture(int width, int height, uint8_t mark)
{
  FramePtr f(av_frame_alloc());
  f->format = AV_PIX_FMT_YUV420P;
  f->width = width;
  f->height = height;
  if (av_frame_get_buffer(f.get(), 0) < 0)
    return nullptr;
  f->data[0][0] = mark;
  return f;
}

TEST(FrameCacheTest, TheWindowsCacheKeepsWhatIsWalkedThroughByReferenceWithinItsBudget)
{
  struct Size
  {
    int width;
    int height;
  };
  for (const Size& size : {Size{64, 48}, Size{352, 288}, Size{1280, 720}, Size{1920, 1080}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const int64_t bytes = FrameCache::SizeOf(YuvPicture(size.width, size.height, 0).get());
    ASSERT_GT(bytes, 0);
    // Room for 20 pictures and a half: a walk of 30 keeps the last 20.
    FrameCache cache(bytes * 41 / 2);
    ASSERT_TRUE(cache.KeepsWalks());
    std::vector<FramePtr> walked;
    for (int32_t p = 0; p < 30; ++p) {
      walked.push_back(YuvPicture(size.width, size.height, static_cast<uint8_t>(p)));
      cache.Put(p, walked.back().get(), p > 0); // the first, a decode from the key frame
      ASSERT_LE(cache.Used(), cache.Budget()) << p;
    }
    std::vector<int32_t> want;
    for (int32_t p = 10; p < 30; ++p)
      want.push_back(p);
    EXPECT_EQ(Kept(cache, 30), want);
    FramePtr out(av_frame_alloc());
    for (int32_t p = 10; p < 30; ++p) {
      ASSERT_TRUE(cache.Get(p, out.get()));
      EXPECT_EQ(out->data[0], walked[static_cast<size_t>(p)]->data[0]) << "the decoder's very picture, " << p;
    }
    // A picture decoded from a key frame is shared as well, not copied.
    FramePtr decoded = YuvPicture(size.width, size.height, 99);
    cache.Put(5, decoded.get());
    ASSERT_TRUE(cache.Get(5, out.get()));
    EXPECT_EQ(out->data[0], decoded->data[0]);
    EXPECT_LE(cache.Used(), cache.Budget());
    // A writer that takes its picture back first makes it its own: what is kept stays.
    ASSERT_EQ(av_frame_make_writable(decoded.get()), 0);
    decoded->data[0][0] = 7;
    ASSERT_TRUE(cache.Get(5, out.get()));
    EXPECT_EQ(out->data[0][0], 99);
  }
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

TEST(FrameCacheTest, SharedCachesKeepTheirPicturesInWhatTheClaimsLeave)
{
  FramePtr one = Picture(1);
  // What a kept copy of it holds.
  FrameCache measure(int64_t{1} << 20);
  measure.Put(0, one.get());
  const int64_t size = measure.Used();
  // A budget whose caches could hold ten pictures once an export's share is set aside.
  const int64_t budget = 40 * size;
  const int64_t previous = SetStreamMemoryBudget(budget);
  FrameCache::SetDefaultBudget(budget);
  ASSERT_EQ(budget - FramesInFlightShare(), 30 * size);
  {
    FrameCache cache;
    const auto fill = [&] {
      for (int32_t p = 0; p < 40; ++p)
        cache.Put(p, one.get());
    };
    fill();
    EXPECT_EQ(cache.Used(), 30 * size);
    struct Claimed
    {
      const char* name;
      int64_t bytes;
      int64_t kept; // bytes the cache keeps beside the claim
    };
    for (const Claimed& c : {Claimed {"a decoder", 20 * size, 10 * size}, Claimed {"past the budget", 50 * size, 0}}) {
      SCOPED_TRACE(c.name);
      MemoryClaim claim = MemoryClaim::Take(c.bytes);
      // The next picture put makes the room the claim took back.
      cache.Put(40, one.get());
      EXPECT_EQ(cache.Used(), c.kept);
      EXPECT_EQ(FrameCache::SharedUsed(), c.kept);
      EXPECT_EQ(UnclaimedMemory(), std::max<int64_t>(0, budget - c.bytes - c.kept));
      claim.Release();
      fill();
      EXPECT_EQ(cache.Used(), 30 * size) << "given back, the room serves the cache again";
    }
    // A cache of a budget of its own is no part of the process's.
    FrameCache own(4 * size);
    MemoryClaim all = MemoryClaim::Take(budget);
    own.Put(0, one.get());
    EXPECT_TRUE(own.Contains(0));
  }
  EXPECT_EQ(ClaimedMemory(), 0);
  FrameCache::SetDefaultBudget(-1);
  SetStreamMemoryBudget(previous);
}

TEST(MemoryClaim, AClaimThatNeedNotBeMadeTakesOnlyTheRoomLeft)
{
  const int64_t previous = SetStreamMemoryBudget(1000);
  {
    MemoryClaim first = MemoryClaim::TakeIfRoom(600);
    EXPECT_EQ(first.Bytes(), 600);
    EXPECT_EQ(MemoryClaim::TakeIfRoom(500).Bytes(), 0) << "no room left for it";
    EXPECT_EQ(MemoryClaim::TakeIfRoom(300, 200).Bytes(), 0) << "it must leave the reserve free";
    MemoryClaim second = MemoryClaim::TakeIfRoom(300, 100);
    EXPECT_EQ(second.Bytes(), 300);
    EXPECT_EQ(UnclaimedMemory(), 100);
    // What must run is counted even past the budget.
    MemoryClaim forced = MemoryClaim::Take(400);
    EXPECT_EQ(ClaimedMemory(), 1300);
    EXPECT_EQ(UnclaimedMemory(), 0);
    MemoryClaim moved = std::move(forced);
    EXPECT_EQ(forced.Bytes(), 0);
    EXPECT_EQ(ClaimedMemory(), 1300) << "a claim moved is not counted twice";
  }
  EXPECT_EQ(ClaimedMemory(), 0) << "claims give their bytes back as they go";
  SetStreamMemoryBudget(previous);
}

} // namespace
