// The rules of the engine's memory, each held by a table whose rows a change of the rule breaks:
// the budgets' fractions of the process's memory, what a decode from a key frame keeps behind its
// target (the first one after an open included), and the share of a cache that the pictures passed
// on the way forward may hold. The caches and the back window apply those rules.

#include <gtest/gtest.h>

#include <vector>

#include "engine/FfmpegPtr.h"
#include "engine/memory/BackWindow.h"
#include "engine/memory/FrameCache.h"
#include "engine/memory/MemoryPolicy.h"
#include "engine/memory/ProcessMemory.h"
#include "engine/memory/StreamMemory.h"

namespace {

// Pins the memory rules as plain arithmetic on byte counts, then checks that the objects using
// them give the same numbers. Budgets come from the process's memory, and each budget with a
// picture size gives how many pictures to keep and how much passing ones may hold. FrameCache is
// compared with the rule functions directly, while BackWindow is checked through the lowest
// picture number it returns. BackWindow carries state between requests, so the order of its calls
// is part of what those tests check.
constexpr int64_t MiB = int64_t{1} << 20;
constexpr int64_t GiB = int64_t{1} << 30;

struct BudgetRow
{
  // Both fields are in bytes. A memory of zero or less means unknown, and then the budget is the
  // full ceiling.
  int64_t memory;
  int64_t budget;
};

TEST(MemoryPolicy, TheCachesTakeAnEighthOfTheProcessMemoryUpTo512MiB)
{
  // The 4 GiB - 8 row is exact: an eighth of it is 512 MiB - 1, so a wrong divisor or a ceiling
  // applied too early shows up by a single byte.
  const BudgetRow rows[] = {
    {0, 512 * MiB},              // not known
    {-1, 512 * MiB},             // not known
    {64 * MiB, 8 * MiB},         // a small cgroup
    {1 * GiB, 128 * MiB},
    {4 * GiB - 8, 512 * MiB - 1}, // just below the ceiling
    {4 * GiB, 512 * MiB},
    {24 * GiB, 512 * MiB},
    {int64_t{1} << 50, 512 * MiB},
  };
  for (const BudgetRow& row : rows)
    EXPECT_EQ(CacheBudgetFor(row.memory), row.budget) << row.memory;
}

TEST(MemoryPolicy, TheStreamsTakeHalfTheProcessMemoryUpTo4GiB)
{
  const BudgetRow rows[] = {
    {0, 4 * GiB},
    {-1, 4 * GiB},
    {64 * MiB, 32 * MiB},
    {2 * GiB, 1 * GiB},
    {8 * GiB - 2, 4 * GiB - 1},
    {8 * GiB, 4 * GiB},
    {64 * GiB, 4 * GiB},
  };
  for (const BudgetRow& row : rows)
    EXPECT_EQ(StreamBudgetFor(row.memory), row.budget) << row.memory;
}

TEST(MemoryPolicy, TheBudgetsAreThoseOfTheProcessMemory)
{
  const int64_t memory = ProcessMemoryBytes();
  EXPECT_EQ(FrameCache::DefaultBudget(), CacheBudgetFor(memory));
  // Setting 0 selects the budget derived from the process's memory. The setting outlives this
  // test, so the previous value is put back below; the check between is an EXPECT, which lets the
  // restore run even when it fails.
  const int64_t previous = SetStreamMemoryBudget(0);
  EXPECT_EQ(StreamMemoryBudget(), StreamBudgetFor(memory));
  SetStreamMemoryBudget(previous);
}

TEST(MemoryPolicy, ADecodeKeepsTheBackWindowUnlessTheUserStepsBackPastIt)
{
  struct Row
  {
    const char* name;
    int64_t picture;
    int64_t budget;
    bool back;
    // Counts the target itself, so it is never below 1.
    int64_t kept;
  };
  // A picture size of 0 means not yet known and gives the window of 8, since there is nothing to
  // divide the budget by. Otherwise stepping back keeps budget / picture rounded down: 512 / 3
  // gives 170. A jump keeps the smaller of that and 8, so 100 MiB pictures give 5 either way.
  const Row rows[] = {
    {"first decode after an open", 0, 512 * MiB, false, 8},
    {"first decode, even stepping back", 0, 512 * MiB, true, 8},
    {"a jump, 1080p", 3 * MiB, 512 * MiB, false, 8},
    {"a step back past the window, 1080p: all the budget holds", 3 * MiB, 512 * MiB, true, 170},
    {"a step back, 720p", 1 * MiB + MiB / 3, 512 * MiB, true, 384},
    {"a jump, pictures of which the budget holds five", 100 * MiB, 512 * MiB, false, 5},
    {"a step back, pictures of which the budget holds five", 100 * MiB, 512 * MiB, true, 5},
    {"pictures larger than the budget: the target alone", 1 * GiB, 512 * MiB, true, 1},
    {"no budget: the target alone", 3 * MiB, 0, false, 1},
  };
  for (const Row& row : rows)
    EXPECT_EQ(PicturesKeptBehind(row.picture, row.budget, row.back), row.kept) << row.name;
}

TEST(MemoryPolicy, WalkingForwardMayFillTheWindowsCacheAndASmallShareOfAnotherOne)
{
  struct Row
  {
    const char* name;
    int64_t picture;
    int64_t budget;
    bool keepsWalks;
    int64_t share;
  };
  // A cache that doesn't keep walks gets the smaller of eight pictures and an eighth of the
  // budget, but at least one picture. With 512 MiB the eighth is 64 MiB: 3 MiB pictures take 24,
  // 16 MiB ones are cut from 128 to 64, and a 100 MiB one still gets its 100.
  const Row rows[] = {
    {"the window's: the whole budget", 3 * MiB, 512 * MiB, true, 512 * MiB},
    {"the window's, pictures larger than the budget: one", 600 * MiB, 512 * MiB, true, 600 * MiB},
    {"the window's, no budget: one picture", 3 * MiB, 0, true, 3 * MiB},
    {"work's: eight pictures", 3 * MiB, 512 * MiB, false, 24 * MiB},
    {"work's: an eighth of the budget", 16 * MiB, 512 * MiB, false, 64 * MiB},
    {"work's, pictures larger than an eighth: one", 100 * MiB, 512 * MiB, false, 100 * MiB},
    {"work's, no budget: one picture", 3 * MiB, 0, false, 3 * MiB},
  };
  for (const Row& row : rows)
    EXPECT_EQ(PassingShareFor(row.picture, row.budget, row.keepsWalks), row.share) << row.name;
}

TEST(MemoryPolicy, TheCachesShareIsTheRuleForTheirBudgetAndWay)
{
  for (bool walks : {true, false}) {
    FrameCache cache(100 * MiB);
    cache.KeepWalks(walks);
    // With walks off, these sizes reach each branch of the rule: eight pictures for the first two,
    // an eighth of the budget (12.5 MiB) for 3 MiB, and a single picture for 200 MiB.
    for (int64_t picture : {int64_t{1}, MiB, 3 * MiB, 200 * MiB})
      EXPECT_EQ(cache.PassingShare(picture), PassingShareFor(picture, 100 * MiB, walks)) << walks << " " << picture;
  }
  EXPECT_TRUE(FrameCache(MiB).KeepsWalks()) << "caches keep what the user walks through unless told";
}

TEST(BackWindow, KeepsAFewThenAllTheBudgetHoldsWhileTheUserStepsBack)
{
  struct Request
  {
    const char* name;
    int32_t p;
    int64_t picture;
    // The lowest number kept, target included: p - kept + 1, so 100 with a window of 8 gives 93.
    // It isn't clamped at 0, hence the -35 from 28 - 64 + 1.
    int32_t firstKept;
  };
  // A cache of 64 pictures of one MiB.
  const Request requests[] = {
    {"the first decode after an open: the window", 100, 0, 93},
    {"a step back past it: all the budget holds", 92, MiB, 29},
    {"and past those", 28, MiB, -35},
    {"a jump elsewhere: the window again", 500, MiB, 493},
    {"a jump forward, not a step back", 600, MiB, 593},
    {"back past the window, but far from it", 400, MiB, 393},
    {"a step back past it", 392, MiB, 329},
  };
  // One window serves all the rows, so they can't be reordered. A row counts as a step back when
  // it asks for the picture just below the previous row's firstKept: 92 after 93, 28 after 29, 392
  // after 393.
  BackWindow window;
  for (const Request& r : requests)
    EXPECT_EQ(window.FirstKept(r.p, r.picture, 64 * MiB), r.firstKept) << r.name;
}

TEST(BackWindow, AStepBackPastTheFramesJustWalkedThroughKeepsAllTheBudgetHolds)
{
  // The cache holds 200 to 260, walked through; the window's last decode was far behind.
  FrameCache cache(64 * MiB);
  FramePtr picture(av_frame_alloc());
  // Format and size must be set before av_frame_get_buffer, which works out the planes from them.
  // One small frame can stand for all 61 positions, because FirstKept is told the picture size
  // separately.
  picture->format = AV_PIX_FMT_GRAY8;
  picture->width = 16;
  picture->height = 16;
  ASSERT_EQ(av_frame_get_buffer(picture.get(), 0), 0);
  for (int32_t p = 200; p <= 260; ++p)
    cache.Put(p, picture.get(), true);
  BackWindow window(cache);
  EXPECT_EQ(window.FirstKept(0, MiB, 64 * MiB), -7) << "the first decode, where the walk began";
  // The previous request left -7 as its first kept, so only the cache's oldest picture, 200, makes
  // 199 a step back: 199 - 64 + 1 = 136.
  EXPECT_EQ(window.FirstKept(199, MiB, 64 * MiB), 136) << "right behind the frames walked: all the budget holds";
  EXPECT_EQ(window.FirstKept(500, MiB, 64 * MiB), 493) << "a jump elsewhere";
  EXPECT_EQ(window.FirstKept(150, MiB, 64 * MiB), 143) << "behind, but not right behind what is kept";
}

} // namespace
