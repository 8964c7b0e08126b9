// The frames a user has just walked through are kept, whatever index feeds the engine (our AVI
// reader, libavformat's packets for MP4 and Matroska): stepping back over them never decodes, a
// step back after a jump decodes once at most, and what is kept stays within the cache's budget
// whatever the pictures weigh. Decodes are counted by the requests that no cache could serve.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QImage>

#include <string>
#include <vector>

#include "avifile/AviFile.h"
#include "engine/memory/FrameCache.h"
#include "engine/memory/MemoryPolicy.h"
#include "fixtures/CodecAvi.h"
#include "fixtures/MediaFile.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

constexpr int kGop = 25;

enum class Kind
{
  Avi,
  Mp4,
  Mkv,
};

struct WalkCase
{
  const char* name;
  Kind kind;
};

const WalkCase kCases[] = {{"avi", Kind::Avi}, {"mp4", Kind::Mp4}, {"mkv", Kind::Mkv}};

QByteArray Checksum(const QImage& image)
{
  return QCryptographicHash::hash(QByteArrayView(image.constBits(), image.sizeInBytes()), QCryptographicHash::Md5);
}

// An H.264 file with B-frames and a key frame every gop frames, of frames pictures of width x
// height, in the case's container; empty when this FFmpeg cannot write it.
std::string WriteCase(Kind kind, int frames, int width = 64, int height = 48, int gop = kGop)
{
  const std::string stem = (TestTempDir() + "/walk_" + QString::number(width) + "x" + QString::number(height)).toStdString();
  if (kind == Kind::Avi) {
    CodecAviOptions o;
    o.codec = CodecAviCodec::H264;
    o.frames = frames;
    o.width = width;
    o.height = height;
    o.gopSize = gop;
    const std::string path = stem + ".avi";
    return CodecAviEncoderAvailable(o.codec) && WriteCodecAvi(path, o) ? path : std::string();
  }
  MediaFileOptions o;
  o.container = kind == Kind::Mp4 ? "mp4" : "matroska";
  o.frames = frames;
  o.width = width;
  o.height = height;
  o.gopSize = gop;
  const std::string path = stem + (kind == Kind::Mp4 ? ".mp4" : ".mkv");
  return MediaFileAvailable(o) && WriteMediaFile(path, o) ? path : std::string();
}

class WalkedFramesTest : public ::testing::TestWithParam<WalkCase>
{
};

TEST_P(WalkedFramesTest, SteppingBackOverTheFramesJustWalkedThroughNeverDecodes)
{
  constexpr int kWalk = 3 * kGop + 10; // across key frames
  const std::string path = WriteCase(GetParam().kind, kWalk + 5);
  if (path.empty())
    GTEST_SKIP() << "this FFmpeg cannot write H.264 in " << GetParam().name;
  TVideoStream stream = OpenVideoStream(path);
  ASSERT_NE(stream, nullptr);
  std::vector<QByteArray> walked;
  QImage frame;
  for (int i = 0; i <= kWalk; ++i) {
    ASSERT_TRUE(GetVideoFrame(stream, frame, i)) << i;
    walked.push_back(Checksum(frame));
  }
  const uint64_t decodes = FrameCache::Misses();
  for (int i = kWalk - 1; i >= 0; --i) {
    ASSERT_TRUE(GetVideoFrame(stream, frame, i)) << i;
    EXPECT_EQ(Checksum(frame), walked[static_cast<size_t>(i)]) << "frame " << i;
  }
  EXPECT_EQ(FrameCache::Misses(), decodes) << "no step back decoded";
  CloseVideoStream(stream);

  // What was walked is what a fresh stream gives, frame for frame from the end.
  stream = OpenVideoStream(path);
  for (int i = kWalk; i >= 0; i -= 7) {
    ASSERT_TRUE(GetVideoFrame(stream, frame, i)) << i;
    EXPECT_EQ(Checksum(frame), walked[static_cast<size_t>(i)]) << "frame " << i;
  }
  CloseVideoStream(stream);
}

TEST_P(WalkedFramesTest, AStepBackAfterAJumpDecodesOnceAtMost)
{
  const std::string path = WriteCase(GetParam().kind, 3 * kGop);
  if (path.empty())
    GTEST_SKIP() << "this FFmpeg cannot write H.264 in " << GetParam().name;
  std::vector<QByteArray> linear;
  TVideoStream stream = OpenVideoStream(path);
  ASSERT_NE(stream, nullptr);
  QImage frame;
  for (int i = 0; i < 3 * kGop; ++i) {
    ASSERT_TRUE(GetVideoFrame(stream, frame, i));
    linear.push_back(Checksum(frame));
  }
  CloseVideoStream(stream);

  // The end of the second group, reached at once (the End key), then back to its key frame.
  stream = OpenVideoStream(path);
  const int end = 2 * kGop - 1;
  ASSERT_TRUE(GetVideoFrame(stream, frame, end));
  const uint64_t decodes = FrameCache::Misses();
  for (int i = end - 1; i >= kGop; --i) {
    ASSERT_TRUE(GetVideoFrame(stream, frame, i)) << i;
    EXPECT_EQ(Checksum(frame), linear[static_cast<size_t>(i)]) << "frame " << i;
  }
  EXPECT_LE(FrameCache::Misses() - decodes, 1u);
  CloseVideoStream(stream);
}

TEST_P(WalkedFramesTest, WhatIsKeptStaysWithinTheBudgetWhateverThePicturesWeigh)
{
  struct Size
  {
    int width;
    int height;
  };
  constexpr int kFrames = 40;
  for (const Size& size : {Size{64, 48}, Size{320, 240}, Size{1280, 720}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    // One group of pictures, every decode starting from the first frame, that goes on well past the
    // walk: at the stream's end a decoder gives out all it holds, which the cache keeps.
    const std::string path = WriteCase(GetParam().kind, 2 * kFrames, size.width, size.height, 2 * kFrames);
    if (path.empty())
      GTEST_SKIP() << "this FFmpeg cannot write H.264 in " << GetParam().name;
    // One picture's weight, as the cache counts it: a key frame asked for first is all it keeps.
    TVideoStream stream = OpenVideoStream(path);
    ASSERT_NE(stream, nullptr);
    QImage frame;
    ASSERT_EQ(FrameCache::SharedUsed(), 0);
    ASSERT_TRUE(GetVideoFrame(stream, frame, 0));
    const int64_t picture = FrameCache::SharedUsed();
    ASSERT_GT(picture, 0);
    CloseVideoStream(stream);

    // Room for twelve pictures and a half: a walk of forty keeps the last twelve.
    constexpr int kHeld = 12;
    const int64_t budget = picture * (2 * kHeld + 1) / 2;
    FrameCache::SetDefaultBudget(budget);
    stream = OpenVideoStream(path);
    for (int i = 0; i < kFrames; ++i) {
      ASSERT_TRUE(GetVideoFrame(stream, frame, i)) << i;
      ASSERT_LE(FrameCache::SharedUsed(), budget) << "frame " << i;
    }
    uint64_t decodes = FrameCache::Misses();
    for (int i = kFrames - 2; i >= kFrames - kHeld; --i)
      ASSERT_TRUE(GetVideoFrame(stream, frame, i)) << i;
    EXPECT_EQ(FrameCache::Misses(), decodes) << "the frames the budget held cost no decode";
    // Right past them, a step back decodes once and keeps all the budget holds, within it.
    decodes = FrameCache::Misses();
    for (int i = kFrames - kHeld - 1; i >= kFrames - 2 * kHeld; --i) {
      ASSERT_TRUE(GetVideoFrame(stream, frame, i)) << i;
      ASSERT_LE(FrameCache::SharedUsed(), budget) << "frame " << i;
    }
    EXPECT_EQ(FrameCache::Misses() - decodes, 1u);
    CloseVideoStream(stream);
    FrameCache::SetDefaultBudget(-1);
  }
}

// Work going forward beside the window (an export, a scan) keeps a few of the pictures it passes,
// not all that the budget holds.
TEST_P(WalkedFramesTest, AGetterOfItsOwnKeepsOnlyAFewOfThePicturesItWalksThrough)
{
  // Far from the stream's end, where a decoder gives out all it holds.
  constexpr int kWalk = 2 * kGop + kGop / 2;
  const std::string path = WriteCase(GetParam().kind, kWalk + 2 * kGop);
  if (path.empty())
    GTEST_SKIP() << "this FFmpeg cannot write H.264 in " << GetParam().name;
  // One picture's weight as the decoder holds it: the window's cache keeps the decoder's pictures.
  QImage frame;
  TVideoStream stream = OpenVideoStream(path);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(GetVideoFrame(stream, frame, kGop));
  const int64_t picture = FrameCache::SharedUsed();
  ASSERT_GT(picture, 0);
  CloseVideoStream(stream);

  stream = OpenVideoStream(path);
  PGETFRAME own = AVIStreamGetFrameOpenOwn(stream);
  ASSERT_NE(own, nullptr);
  for (int i = kGop; i < kWalk; ++i)
    ASSERT_EQ(GetGetterFrame(own, frame, i), FrameImageResult::Delivered) << i;
  EXPECT_LE(FrameCache::SharedUsed(), (kBackWindowPictures + kPassingPictures) * picture);
  AVIStreamGetFrameClose(own);
  CloseVideoStream(stream);
}

std::string CaseName(const ::testing::TestParamInfo<WalkCase>& info)
{
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Containers, WalkedFramesTest, ::testing::ValuesIn(kCases), CaseName);

} // namespace
