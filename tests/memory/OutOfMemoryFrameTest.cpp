// Memory running out while a frame is decoded and converted: the frame is not delivered, nothing
// escapes the frame call, and the stream gives frames again once memory is back.
#include <QImage>
#include <gtest/gtest.h>

#include "fixtures/AviWriter.h"
#include "memory/FailingAllocator.h"
#include "avifile/AviFile.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

std::string FramesFile(fixtures::AviOptions& o)
{
  o.frames = 3;
  o.width = 320;
  o.height = 240; // a bitmap of 300 KB
  return fixtures::WriteAvi(TestTempDir(), "frames.avi", o);
}

constexpr size_t kFailFrom = 100000;

} // namespace

TEST(OutOfMemoryFrame, TheServiceDeliversNoFrameAndRaisesNothing)
{
  fixtures::AviOptions o;
  TVideoStream stream = OpenVideoStream(FramesFile(o));
  ASSERT_NE(stream, nullptr);
  PGETFRAME getter = AVIStreamGetFrameOpen(stream, nullptr);
  ASSERT_NE(getter, nullptr);
  {
    AllocationFailure failure(kFailFrom);
    void* frame = &failure;
    EXPECT_NO_THROW(frame = AVIStreamGetFrame(getter, 1));
    EXPECT_EQ(frame, nullptr);
  }
  EXPECT_NE(AVIStreamGetFrame(getter, 1), nullptr);
  AVIStreamGetFrameClose(getter);
  CloseVideoStream(stream);
}

TEST(OutOfMemoryFrame, TheWindowKeepsItsPictureAndGetsFramesOnceMemoryIsBack)
{
  fixtures::AviOptions o;
  TVideoStream stream = OpenVideoStream(FramesFile(o));
  ASSERT_NE(stream, nullptr);
  QImage bitmap(8, 8, QImage::Format_RGB32);
  bitmap.fill(Qt::red);
  const QImage shown = bitmap.copy();
  {
    AllocationFailure failure(kFailFrom);
    bool delivered = true;
    EXPECT_NO_THROW(delivered = GetVideoFrame(stream, bitmap, 2));
    EXPECT_FALSE(delivered);
  }
  EXPECT_EQ(bitmap, shown);
  ASSERT_TRUE(GetVideoFrame(stream, bitmap, 2));
  EXPECT_EQ(bitmap, fixtures::ExpectedFrame(o, 2));
  CloseVideoStream(stream);
}
