// How many frames an export keeps in flight: as many as the cores the process may use keep busy,
// no more than its share of the process's memory budget holds at what one frame weighs, and
// claimed of that budget while the export runs.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "export/ExportFlight.h"
#include "export/ExportFrames.h"
#include "fixtures/CoreMask.h"
#include "fixtures/MediaFile.h"
#include "engine/memory/FrameCache.h"
#include "engine/memory/MemoryClaim.h"
#include "engine/memory/StreamMemory.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

constexpr int64_t MiB = int64_t {1} << 20;

} // namespace

TEST(ExportFlight, FramesFollowTheCoresAndWhatTheRoomHoldsAtAFramesWeight)
{
  struct Case
  {
    const char* name;
    int cores;
    int64_t weight;
    int64_t room;
    int frames;
    int encoders;
  };
  const Case cases[] = {
    {"four cores, room for all", 4, 10 * MiB, 1024 * MiB, 5, 4},
    {"one core", 1, 10 * MiB, 1024 * MiB, 2, 1},
    {"two cores", 2, 10 * MiB, 1024 * MiB, 3, 2},
    {"cores unknown: one", 0, 10 * MiB, 1024 * MiB, 2, 1},
    {"sixteen cores", 16, MiB, 1024 * MiB, 17, 16},
    {"room for three", 4, 300 * MiB, 1024 * MiB, 3, 3},
    {"room for exactly what four cores keep busy", 4, 200 * MiB, 1000 * MiB, 5, 4},
    {"4K PNG frames on four cores, 256 MiB of room: three", 4,
     ExportFrameWeight({3840, 2160, false, false}, TPictureKind::Png, {}), 256 * MiB, 3, 3},
    {"room for less than one: one all the same", 4, 2048 * MiB, 1024 * MiB, 1, 1},
    {"no room", 4, 10 * MiB, 0, 1, 1},
    {"weight unknown", 4, 0, 1024 * MiB, 5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TExportFlight flight = ExportFlightFor(c.cores, c.weight, c.room);
    EXPECT_EQ(flight.Frames, c.frames);
    EXPECT_EQ(flight.Encoders, c.encoders);
  }
}

TEST(ExportFlight, AFrameWeighsItsPictureAndWhatItsEncoderHoldsBesideIt)
{
  const int64_t k8 = int64_t {8192} * 8192;
  struct Case
  {
    const char* name;
    TFrameShape frame;
    TPictureKind kind;
    TMaxSize maxSize;
    int64_t weight;
  };
  const Case cases[] = {
    // The picture, then the rows with their filter bytes and as much again compressed.
    {"PNG of 8K", {8192, 8192, false, false}, TPictureKind::Png, {}, 4 * k8 + 2 * (3 * 8192 + 1) * 8192},
    {"PNG with alpha", {8192, 8192, false, true}, TPictureKind::Png, {}, 4 * k8 + 2 * (4 * 8192 + 1) * 8192},
    {"PNG of 16 bits", {8192, 8192, true, false}, TPictureKind::Png16, {}, 8 * k8 + 2 * (6 * 8192 + 1) * 8192},
    // The picture, then the whole file.
    {"BMP", {8192, 8192, false, false}, TPictureKind::Bmp, {}, 4 * k8 + 54 + 4 * k8},
    {"BMP of a picture with alpha", {8192, 8192, false, true}, TPictureKind::Bmp, {}, 4 * k8 + 54 + 8 * k8},
    {"JPEG", {8192, 8192, false, false}, TPictureKind::Jpeg, {}, 4 * k8 + 2 * k8},
    // The picture, its copy at the file's size, and the encoder at that size.
    {"JPEG at most 1024 wide", {8192, 8192, false, false}, TPictureKind::Jpeg, {1024, 0},
     4 * k8 + 4 * 1024 * 1024 + 2 * 1024 * 1024},
    {"a picture smaller than the box keeps its size", {640, 480, false, false}, TPictureKind::Jpeg, {1024, 0},
     4 * 640 * 480 + 2 * 640 * 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExportFrameWeight(c.frame, c.kind, c.maxSize), c.weight);
  }
}

// An export of a stream already open, from a thread bound to one core: the frames it keeps in
// flight are claimed of the budget while it runs, as many as one core keeps busy where the budget
// has room for them, one where it has not, and given back when it ends.
TEST(ExportFlight, AnExportClaimsItsFramesInFlightWhileItRunsAndGivesThemBack)
{
  MediaFileOptions o;
  o.width = 256;
  o.height = 256;
  o.frames = 12;
  if (!MediaFileAvailable(o))
    GTEST_SKIP() << "this FFmpeg cannot write H.264 in MP4";
  const QString folder = TestTempDir();
  const std::string video = QFile::encodeName(folder + "/flight.mp4").toStdString();
  ASSERT_TRUE(WriteMediaFile(video, o));
  const int64_t weight = ExportFrameWeight({256, 256, false, false}, TPictureKind::Png, {});

  struct Case
  {
    const char* name;
    int64_t budget; // 0: of the process's memory
    int frames;     // claimed at once; 0: whatever a quarter of the budget holds, at least one
    int cores = 1;  // the cores the export's thread may run on
  };
  const Case cases[] = {
    {"room for what the core keeps busy", int64_t {1} << 40, 2},
    {"two cores: an encoder each and the frame being decoded", int64_t {1} << 40, 3, 2},
    {"room for less than one frame", 2 * weight, 1},
    {"the process's own budget", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (MaskCores() < c.cores)
      continue; // this machine lets the tests use fewer
    TVideoStream stream = OpenVideoStream(video);
    ASSERT_NE(stream, nullptr);
    QImage first;
    ASSERT_TRUE(GetVideoFrame(stream, first, 0));
    const int64_t decoder = ClaimedMemory();
    EXPECT_GT(decoder, 0);
    // Set once the stream is open: a budget this small would refuse it.
    const int64_t previous = SetStreamMemoryBudget(c.budget);

    const QString out = folder + "/" + c.name;
    TExportRequest request;
    request.VideoFileName = video;
    request.Stream = stream;
    request.Folder = QFile::encodeName(out).toStdString();
    request.Kind = TPictureKind::Png;
    for (int32_t row = 0; row < o.frames; ++row)
      request.Rows.push_back(row);
    int64_t most = 0;
    TExportResult result;
    ASSERT_TRUE(RunOnCores(c.cores, [&] {
      result = ExportFrames(request, [&](int32_t, int32_t) {
        most = std::max(most, ClaimedMemory() - decoder);
        return true;
      });
    }));
    EXPECT_EQ(result.Failure, "");
    EXPECT_EQ(result.Written, o.frames);
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), o.frames);
    ASSERT_EQ(most % weight, 0) << "whole frames are claimed";
    if (c.frames > 0) {
      EXPECT_EQ(most, c.frames * weight);
    } else {
      EXPECT_GE(most, weight);
      EXPECT_LE(most, std::max(weight, FramesInFlightShare()));
      EXPECT_LE(most, 2 * weight) << "no more than one core keeps busy";
    }
    EXPECT_EQ(ClaimedMemory(), decoder) << "given back when the export ends";
    SetStreamMemoryBudget(previous);
    CloseVideoStream(stream);
    EXPECT_EQ(ClaimedMemory(), 0);
  }
}

// A "bomb": a few kilobytes that decode to pictures of 8192 x 8192. Under a budget of 4 GiB its
// decoder claims most of it: the scrub bar's previews get no decoder of their own, an export keeps
// one frame in flight, and the caches keep nothing beside it.
TEST(ExportFlight, ABombOfEightKPicturesKeepsOneFrameInFlightAndNoSpareDecoder)
{
  MediaFileOptions o;
  o.width = 8192;
  o.height = 8192;
  o.frames = 3;
  o.gopSize = 3;
  o.source = [](int) {
    QImage black(8192, 8192, QImage::Format_RGB32);
    black.fill(Qt::black);
    return black;
  };
  if (!MediaFileAvailable(o))
    GTEST_SKIP() << "this FFmpeg cannot write H.264 in MP4";
  const QString folder = TestTempDir();
  const std::string video = QFile::encodeName(folder + "/bomb.mp4").toStdString();
  ASSERT_TRUE(WriteMediaFile(video, o));
  ASSERT_LT(QFileInfo(QString::fromStdString(video)).size(), 64 * 1024);

  const int64_t budget = int64_t {4} << 30;
  const int64_t previous = SetStreamMemoryBudget(budget);
  TVideoStream stream = OpenVideoStream(video);
  ASSERT_NE(stream, nullptr);
  QImage first;
  ASSERT_TRUE(GetVideoFrame(stream, first, 0));
  const int64_t decoder = EstimateStreamMemory(AV_CODEC_ID_H264, 8192, 8192);
  EXPECT_EQ(ClaimedMemory(), decoder);
  EXPECT_EQ(AVIStreamGetFrameOpenSpare(stream), nullptr) << "no room for the previews' decoder";

  TExportRequest request;
  request.VideoFileName = video;
  request.Stream = stream;
  request.Folder = QFile::encodeName(folder + "/bomb").toStdString();
  request.Kind = TPictureKind::Png;
  request.Rows = {0, 1, 2};
  const int64_t weight = ExportFrameWeight({8192, 8192, false, false}, TPictureKind::Png, {});
  ASSERT_GT(2 * weight, FramesInFlightShare());
  int64_t most = 0;
  int64_t cachedPastRoom = 0;
  int calls = 0;
  const TExportResult result = ExportFrames(request, [&](int32_t, int32_t) {
    most = std::max(most, ClaimedMemory() - decoder);
    // From the second frame on, the caches have made room for the frames in flight.
    if (++calls > 2)
      cachedPastRoom = std::max(cachedPastRoom, FrameCache::SharedUsed() - std::max<int64_t>(0, MemoryLeftToCaches()));
    return true;
  });
  EXPECT_EQ(result.Failure, "");
  EXPECT_EQ(result.Written, 3);
  EXPECT_EQ(most, weight) << "one frame in flight";
  EXPECT_LE(cachedPastRoom, 0);
  EXPECT_EQ(ClaimedMemory(), decoder);
  CloseVideoStream(stream);
  EXPECT_EQ(ClaimedMemory(), 0);
  SetStreamMemoryBudget(previous);
}
