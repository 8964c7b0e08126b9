// Work shared out in bands of rows covers every row once, whatever the bands and threads, also
// when several pictures are shared out at the same time from different threads.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/picture/RowBands.h"

namespace {

// How many times each row was worked on.
std::vector<int> Coverage(int rows, int bandRows, int threads)
{
  std::vector<std::atomic<int>> seen(static_cast<size_t>(rows));
  ForRowBands(rows, bandRows, threads, [&](int from, int to) {
    EXPECT_LT(from, to);
    for (int y = from; y < to; ++y)
      seen[static_cast<size_t>(y)].fetch_add(1);
  });
  std::vector<int> counts;
  for (const auto& s : seen)
    counts.push_back(s.load());
  return counts;
}

TEST(RowBands, EveryRowOnce)
{
  for (const int rows : {1, 2, 15, 16, 17, 1081})
    for (const int bandRows : {0, 1, 7, 16, 2000})
      for (const int threads : {0, 1, 2, 5, 40}) {
        SCOPED_TRACE(std::to_string(rows) + " rows in bands of " + std::to_string(bandRows) + " on " +
                     std::to_string(threads) + " threads");
        EXPECT_EQ(Coverage(rows, bandRows, threads), std::vector<int>(static_cast<size_t>(rows), 1));
      }
  EXPECT_TRUE(Coverage(0, 16, 4).empty());
}

TEST(RowBands, PicturesSharedOutAtOnceEachGetTheirRows)
{
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int c = 0; c < 6; ++c)
    callers.emplace_back([&, c] {
      for (int k = 0; k < 30; ++k)
        if (Coverage(200 + c, 3 + c, 4) != std::vector<int>(static_cast<size_t>(200 + c), 1))
          wrong.fetch_add(1);
    });
  for (std::thread& t : callers)
    t.join();
  EXPECT_EQ(wrong.load(), 0);
}

} // namespace
