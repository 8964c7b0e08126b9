// The one watch over libavformat's reads while a file opens, for every container: it reports how
// far the reads have come, stops them all once the reporter asks, and, while armed, stops the
// reads that begin where the caller said nothing worth reading lies; disarmed, it lets every read be.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
}

#include "engine/MediaOpenWatch.h"
#include "engine/OpenProgress.h"

namespace {

constexpr int64_t kSize = 1 << 20;

class MediaOpenWatchTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    path_ = ::testing::TempDir() + "media_open_watch.bin";
    FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_TRUE(f);
    const std::vector<char> bytes(static_cast<size_t>(kSize), 'x');
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    const AVIOInterruptCB callback = watch_.Callback();
    ASSERT_GE(avio_open2(&pb_, ("file:" + path_).c_str(), AVIO_FLAG_READ, &callback, nullptr), 0);
  }
  void TearDown() override
  {
    avio_closep(&pb_);
    std::remove(path_.c_str());
  }
  // Whether 16 bytes can be read at at, from a fresh buffer.
  bool ReadsAt(int64_t at)
  {
    unsigned char bytes[16];
    pb_->error = 0;
    pb_->eof_reached = 0;
    return avio_seek(pb_, at, SEEK_SET) == at && avio_read(pb_, bytes, sizeof bytes) == int{sizeof bytes};
  }

  std::string path_;
  MediaOpenWatch watch_;
  AVIOContext* pb_ = nullptr;
};

TEST_F(MediaOpenWatchTest, StopsReadsThatBeginInARangeOnlyWhileArmed)
{
  watch_.StopReadsIn({{kSize / 2, kSize}});
  watch_.Arm(&pb_, kSize);
  EXPECT_TRUE(ReadsAt(0));
  EXPECT_FALSE(ReadsAt(kSize / 2 + 4096));
  EXPECT_FALSE(watch_.Cancelled()); // stopped, not cancelled
  watch_.Disarm();
  EXPECT_TRUE(ReadsAt(kSize / 2 + 8192));
}

TEST_F(MediaOpenWatchTest, ReportsHowFarTheReadsCameAndStopsThemWhenAsked)
{
  std::vector<int64_t> reported;
  bool stop = false;
  OpenProgressScope scope([&](int64_t done, int64_t total) {
    EXPECT_EQ(total, kSize);
    reported.push_back(done);
    return !stop;
  });
  watch_.Arm(&pb_, kSize);
  EXPECT_TRUE(ReadsAt(kSize / 4));
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), kSize / 4);
  stop = true;
  EXPECT_FALSE(ReadsAt(kSize / 2));
  EXPECT_TRUE(watch_.Cancelled());
  // Once cancelled, every read stops, whatever the reporter says now.
  stop = false;
  EXPECT_FALSE(ReadsAt(0));
  watch_.Disarm();
  EXPECT_TRUE(ReadsAt(0));
}

} // namespace
