// Files made to cost time and memory: a small valid file with a long tail that holds no frames
// opens with the small file's frames, its tail is not walked header by header, the open tells
// how far it has come and stops when asked, and a stream too large for the memory budget is
// refused.

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <vector>

#include "fixtures/AviWriter.h"
#include "fixtures/HostileAvi.h"
#include "avifile/AviFile.h"
#include "engine/OpenProgress.h"
#include "engine/memory/StreamMemory.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

using fixtures::HostileAviOptions;
using fixtures::HostileTail;

struct HostileCase
{
  const char* name;
  HostileAviOptions options;
  int32_t positions;  // what the stream must deliver
};

HostileAviOptions Tail(HostileTail tail, int64_t bytes, bool index = false)
{
  HostileAviOptions o;
  o.tail = tail;
  o.tailBytes = bytes;
  o.index = index;
  o.segmentBytes = 4 << 20;
  return o;
}

constexpr int64_t kTail = 64 << 20; // sparse: no disk space, 8 million 8-byte headers of zeros

// What a reporter saw during an open.
struct Reports
{
  int count = 0;
  int64_t lastTotal = 0;
};

} // namespace

TEST(HostileFiles, ATailWithoutFramesOpensAsTheSmallFileWithoutBeingWalked)
{
  const std::vector<HostileCase> cases = {
      {"zeros after the segment", Tail(HostileTail::Zeros, kTail), 4},
      {"zeros after an indexed segment", Tail(HostileTail::Zeros, kTail, true), 4},
      {"zeros in a movi of 0xFFFFFFFF bytes", Tail(HostileTail::ZerosInMovi, kTail), 4},
      {"AVIX segments of zeros", Tail(HostileTail::AvixSegments, kTail), 4},
      // A million drop chunks are a million positions, each the last frame again.
      {"drop chunks", Tail(HostileTail::DropChunks, 8 << 20), 4 + (1 << 20)},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        fixtures::WriteHostileAvi(QFile::encodeName(TestTempDir() + "/hostile.avi").toStdString(), c.options);
    Reports seen;
    TVideoStream stream = nullptr;
    {
      OpenProgressScope scope([&](int64_t, int64_t total) {
        ++seen.count;
        seen.lastTotal = total;
        return true;
      });
      stream = OpenVideoStream(path);
    }
    ASSERT_NE(stream, nullptr);
    AVISTREAMINFOA info{};
    ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
    EXPECT_EQ(static_cast<int32_t>(info.dwLength), c.positions);
    // The open told how far it came, in bytes of this file; a walk of the tail header by header
    // (a report every 65536 headers) or a read of it would have told far more often.
    EXPECT_GE(seen.count, 1);
    EXPECT_LT(seen.count, 100);
    EXPECT_EQ(seen.lastTotal, fixtures::HostileAviHeadBytes(c.options) + c.options.tailBytes / 8 * 8);

    fixtures::AviOptions small;
    small.frames = c.options.frames;
    QImage bitmap;
    for (int32_t p : {0, 3, c.positions - 1}) {
      ASSERT_TRUE(GetVideoFrame(stream, bitmap, p)) << p;
      EXPECT_EQ(bitmap, fixtures::ExpectedFrame(small, std::min(p, 3))) << p;
    }
    CloseVideoStream(stream);
  }
  EXPECT_EQ(AVIFileUseCount(), 0);
}

TEST(HostileFiles, AnOpenStopsWhenItsReporterSaysSoAndLeavesNothingOpen)
{
  // The reporter says stop at its first report, halfway, or at its last: in libavformat's reads,
  // in the walk of the chunks.
  const std::string walked = fixtures::WriteHostileAvi(
      QFile::encodeName(TestTempDir() + "/drops.avi").toStdString(), Tail(HostileTail::DropChunks, 8 << 20));
  fixtures::AviOptions o;
  o.index = false;
  const std::string plain = fixtures::WriteAvi(TestTempDir(), "plain.avi", o);
  for (const std::string& path : {plain, walked}) {
    int all = 0;
    {
      OpenProgressScope scope([&](int64_t, int64_t) { return ++all > 0; });
      TVideoStream stream = OpenVideoStream(path);
      ASSERT_NE(stream, nullptr);
      CloseVideoStream(stream);
    }
    ASSERT_GE(all, 1);
    for (int allowed : {0, all / 2, all - 1}) {
      SCOPED_TRACE(path + " after " + std::to_string(allowed) + " of " + std::to_string(all));
      int reports = 0;
      OpenProgressScope scope([&](int64_t, int64_t) { return reports++ < allowed; });
      TVideoStream stream = OpenVideoStream(path);
      EXPECT_EQ(stream, nullptr);
      CloseVideoStream(stream);
      EXPECT_EQ(AVIFileUseCount(), 0);
    }
  }
}

TEST(HostileFiles, AStreamBeyondTheMemoryBudgetIsRefusedAtOpen)
{
  fixtures::AviOptions o;
  o.width = 320;
  o.height = 240;
  const std::string path = fixtures::WriteAvi(TestTempDir(), "frames.avi", o);
  const int64_t previous = SetStreamMemoryBudget(EstimateStreamMemory(AV_CODEC_ID_RAWVIDEO, 320, 240) - 1);
  TVideoStream refused = OpenVideoStream(path);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(AVIFileUseCount(), 0);
  SetStreamMemoryBudget(EstimateStreamMemory(AV_CODEC_ID_RAWVIDEO, 320, 240));
  TVideoStream opened = OpenVideoStream(path);
  EXPECT_NE(opened, nullptr);
  CloseVideoStream(opened);
  SetStreamMemoryBudget(previous);
}

TEST(HostileFiles, LargePicturesGetFewerFrameThreadsAndEightKFitsTheSmallestBudget)
{
  // The budget is half the machine's memory: 8K H.264 opens on a machine of 4 GB.
  EXPECT_LT(EstimateStreamMemory(AV_CODEC_ID_H264, 7680, 4320), int64_t{2} << 30);
  EXPECT_LE(StreamMemoryBudget(), int64_t{4} << 30);
  EXPECT_GE(FrameThreadsFor(1920, 1080), FrameThreadsFor(3840, 2160));
  EXPECT_GE(FrameThreadsFor(3840, 2160), FrameThreadsFor(7680, 4320));
  EXPECT_EQ(FrameThreadsFor(8192, 8192), 1);
  EXPECT_EQ(EstimateStreamMemory(AV_CODEC_ID_H264, 0, 0), 0);
  EXPECT_EQ(EstimateStreamMemory(AV_CODEC_ID_H264, INT32_MAX, INT32_MAX), 0); // damage, never decoded
  EXPECT_EQ(FrameThreadsFor(INT32_MAX, 2), FrameThreadsFor(0, 0));
  // Memory grows with the picture and with what the codec keeps between pictures.
  EXPECT_LT(EstimateStreamMemory(AV_CODEC_ID_H264, 1920, 1080), EstimateStreamMemory(AV_CODEC_ID_H264, 3840, 2160));
  EXPECT_LT(EstimateStreamMemory(AV_CODEC_ID_MJPEG, 3840, 2160), EstimateStreamMemory(AV_CODEC_ID_H264, 3840, 2160));
}
