// When frames start: the exact rate without drift, the stream's answer, and finding the frame on
// show at a time.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "fixtures/AviWriter.h"
#include "support/TestMain.h"
#include "video/FrameTime.h"

namespace {

TEST(FrameTimeTest, StartsComeFromTheExactRateRoundedUpToWholeMicroseconds)
{
  struct Case { uint32_t rate, scale; int64_t index, micro; };
  for (const Case& c : {Case{25, 1, 0, 0},
                        Case{25, 1, 250, 10000000},
                        Case{25, 1, 18850, 754000000},           // 12:34 exactly
                        Case{30000, 1001, 1, 33367},             // 33366.66... rounded up
                        Case{30000, 1001, 30, 1001000},          // exact, not 1000999 or 1001001
                        Case{30000, 1001, 1000000, 33366666667}, // no drift after a million frames
                        Case{30000, 1001, 45000, 1501500000},
                        Case{24000, 1001, 2147483647, 89567963776959},
                        Case{1, 2, 10, 20000000},                // half a frame per second
                        Case{3, 1, 1, 333334},
                        // The largest start the record allows still fits.
                        Case{1, 1, 4294967295, 4294967295000000}}) {
    SCOPED_TRACE(testing::Message() << c.rate << "/" << c.scale << " #" << c.index);
    EXPECT_EQ(FrameStartMicroseconds(c.rate, c.scale, c.index), c.micro);
  }
}

TEST(FrameTimeTest, NoTimeWithoutARateOrOutsideTheRange)
{
  EXPECT_EQ(FrameStartMicroseconds(0, 1, 5), -1);
  EXPECT_EQ(FrameStartMicroseconds(25, 0, 5), -1);
  EXPECT_EQ(FrameStartMicroseconds(25, 1, -1), -1);
  // Two billion frames of four billion seconds each: past what 64 bits of microseconds hold.
  EXPECT_EQ(FrameStartMicroseconds(1, 0xFFFFFFFFu, 0x7FFFFFFF), -1);
}

TEST(FrameTimeTest, StreamGivesItsFramesTimesAndNoneOutsideThem)
{
  const QString dir = TestTempDir();
  fixtures::AviOptions o;
  o.frames = 10;
  o.rate = 30000;
  o.scale = 1001;
  const std::string video = fixtures::WriteAvi(dir, "ntsc.avi", o);
  fixtures::AviOptions a = o;
  a.audioFirst = true;
  const std::string audio = fixtures::WriteAvi(dir, "audio.avi", a);

  TVideoStream stream = OpenVideoStream(video);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(GetVideoFrameTime(stream, 0), 0);
  EXPECT_EQ(GetVideoFrameTime(stream, 3), 100100);
  EXPECT_EQ(GetVideoFrameTime(stream, 9), 300300);
  EXPECT_EQ(GetVideoFrameTime(stream, 10), -1);
  EXPECT_EQ(GetVideoFrameTime(stream, -1), -1);
  CloseVideoStream(stream);
  EXPECT_EQ(GetVideoFrameTime(nullptr, 0), -1);

  // The first stream is sound: the video after it is the one opened and timed.
  TVideoStream sound = OpenVideoStream(audio);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(GetVideoFrameTime(sound, 0), 0);
  EXPECT_EQ(GetVideoFrameTime(sound, 3), 100100);
  CloseVideoStream(sound);
  EXPECT_EQ(AVIFileUseCount(), 0);
}

TEST(FrameTimeTest, FindsTheLastFrameThatStartsNotAfterTheTime)
{
  // Uneven starts, as a container with its own time stamps gives them, the first not at 0.
  const std::vector<int64_t> starts {100, 140, 180, 300, 340};
  const auto startOf = [&](int32_t i) { return starts.at(static_cast<size_t>(i)); };
  struct Case { int64_t time; int32_t row; };
  for (const Case& c : {Case{0, 0}, Case{99, 0}, Case{100, 0}, Case{139, 0}, Case{140, 1}, Case{299, 2},
                        Case{300, 3}, Case{340, 4}, Case{std::numeric_limits<int64_t>::max(), 4}}) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(FindFrameAt(5, c.time, startOf), c.row);
  }
  EXPECT_EQ(FindFrameAt(0, 10, startOf), -1);
  EXPECT_EQ(FindFrameAt(5, 10, [](int32_t) -> int64_t { return -1; }), -1);
}

TEST(FrameTimeTest, FindingAmongTwoBillionFramesAsksAFewTimes)
{
  int asked = 0;
  const int32_t row = FindFrameAt(std::numeric_limits<int32_t>::max(), 754000000, [&](int32_t i) {
    ++asked;
    return FrameStartMicroseconds(30000, 1001, i);
  });
  EXPECT_EQ(row, 22597); // 754 s x 29.97 = 22597.4
  EXPECT_LE(asked, 40);
}

} // namespace
