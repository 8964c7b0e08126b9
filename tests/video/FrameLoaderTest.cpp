// Frames decoded off the window's thread: whatever the order and pace of requests, the frame
// taken last is the latest request's, bit for bit the one a plain request gives.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fixtures/CodecAvi.h"
#include "fixtures/FakeAviService.h"
#include "support/TestMain.h"
#include "video/FrameLoader.h"
#include "video/VideoStream.h"

namespace {

constexpr int kFrames = 48;

// An H.264 file with B-frames and one keyframe, and every frame as a plain request gives it.
class FrameLoaderTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    if (!CodecAviEncoderAvailable(CodecAviCodec::H264))
      return;
    CodecAviOptions o;
    o.codec = CodecAviCodec::H264;
    o.frames = kFrames;
    o.gopSize = kFrames;
    path_ = (TestTempDir() + "/loader.avi").toStdString();
    if (!WriteCodecAvi(path_, o)) {
      path_.clear();
      return;
    }
    TVideoStream stream = OpenVideoStream(path_);
    for (int i = 0; i < kFrames; ++i) {
      QImage img;
      GetVideoFrame(stream, img, i);
      linear_.push_back(img);
    }
    CloseVideoStream(stream);
  }

  void SetUp() override
  {
    if (path_.empty() || linear_.size() != kFrames)
      GTEST_SKIP() << "no H.264 file";
    stream_ = OpenVideoStream(path_);
    ASSERT_NE(stream_, nullptr);
  }
  void TearDown() override { CloseVideoStream(stream_); }

  static std::string path_;
  static std::vector<QImage> linear_;
  TVideoStream stream_ = nullptr;
};
std::string FrameLoaderTest::path_;
std::vector<QImage> FrameLoaderTest::linear_;

TEST_F(FrameLoaderTest, EachRequestWaitedForGivesItsFrame)
{
  std::vector<int> order;
  for (int i = kFrames - 1; i >= 0; --i)
    order.push_back(i);
  std::vector<int> shuffled(order);
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  order.insert(order.end(), shuffled.begin(), shuffled.end());
  FrameLoader loader(stream_, nullptr, {});
  for (int i : order) {
    loader.Request(i);
    std::optional<FrameLoader::Frame> frame = loader.Take(true);
    ASSERT_TRUE(frame.has_value()) << i;
    EXPECT_EQ(frame->Index, i);
    ASSERT_TRUE(frame->Delivered) << i;
    EXPECT_EQ(frame->Bitmap, linear_[static_cast<size_t>(i)]) << "frame " << i;
    // The bitmap goes back for the next frame to be written into, as the window does.
    loader.Recycle(std::move(frame->Bitmap));
  }
}

TEST_F(FrameLoaderTest, LatestOfARunOfRequestsWins)
{
  FrameLoader loader(stream_, nullptr, {});
  // A key held down from the end towards the start, then one more press forward.
  for (int i = kFrames - 1; i >= 3; --i)
    loader.Request(i);
  loader.Request(4);
  std::optional<FrameLoader::Frame> frame = loader.Take(true);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->Index, 4);
  EXPECT_EQ(frame->Bitmap, linear_[4]);
  EXPECT_FALSE(loader.Take(true).has_value()) << "a frame is taken once";

  // Requests far apart in both directions, a frame already decoded ahead between them.
  for (int i : {kFrames - 1, 0, kFrames / 2, kFrames / 2 - 1, kFrames / 2 - 2}) {
    loader.Request(i);
    QCoreApplication::processEvents();
  }
  frame = loader.Take(true);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->Index, kFrames / 2 - 2);
  EXPECT_EQ(frame->Bitmap, linear_[kFrames / 2 - 2]);
}

TEST_F(FrameLoaderTest, ReadyRunsOnTheContextThreadOncePerRequestDone)
{
  QObject context;
  int ready = 0;
  FrameLoader loader(stream_, &context, [&] { ++ready; });
  loader.Request(10);
  QElapsedTimer timer;
  timer.start();
  while (ready == 0 && timer.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(ready, 1);
  std::optional<FrameLoader::Frame> frame = loader.Take(false);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->Bitmap, linear_[10]);
}

TEST_F(FrameLoaderTest, PositionOutsideTheStreamDeliversNothing)
{
  FrameLoader loader(stream_, nullptr, {});
  for (int i : {-1, kFrames}) {
    loader.Request(i);
    std::optional<FrameLoader::Frame> frame = loader.Take(true);
    ASSERT_TRUE(frame.has_value());
    EXPECT_FALSE(frame->Delivered) << i;
    EXPECT_TRUE(frame->Bitmap.isNull());
  }
}

TEST(FrameLoaderErrorTest, WhatTheServiceRaisesComesBackWithTheFrame)
{
  FakeAviService avi;
  FakeAviFile file;
  file.info = FakeVideoInfo(8, 8, 4);
  file.frames = FakeFrames(8, 8, 4);
  file.frameRaises = true;
  avi.files["/v/raising.avi"] = file;
  TVideoStream stream = OpenVideoStream("/v/raising.avi");
  ASSERT_NE(stream, nullptr);
  {
    FrameLoader loader(stream, nullptr, {});
    loader.Request(1);
    std::optional<FrameLoader::Frame> frame = loader.Take(true);
    ASSERT_TRUE(frame.has_value());
    EXPECT_TRUE(frame->Error);
    EXPECT_FALSE(frame->Delivered);
  }
  CloseVideoStream(stream);
}

} // namespace
