// What the frame engine does the same way whatever index feeds it (our AVI reader, or
// libavformat's packets for MP4 and Matroska): giving up a decode nobody wants, refusing a stream
// over the memory budget, a cancelled open, a second reader beside the first, one cache budget
// for every stream of the process, every decoder counted against the one memory budget, what the
// first decode after an open keeps, and frames timed by their own stamps.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QImage>

#include <string>
#include <vector>

#include "fixtures/CodecAvi.h"
#include "fixtures/MediaFile.h"
#include "avifile/AviFile.h"
#include "engine/memory/BackWindow.h"
#include "engine/memory/FrameCache.h"
#include "engine/memory/MemoryClaim.h"
#include "engine/OpenProgress.h"
#include "engine/memory/StreamMemory.h"
#include "support/TestMain.h"
#include "video/FrameTime.h"
#include "video/VideoStream.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

constexpr int kFrames = 300; // enough packets for a scan to report its progress
constexpr int kGop = 25;

enum class Kind
{
  Avi,
  Mp4,
  Mkv,
};

struct EngineCase
{
  const char* name;
  Kind kind;
};

const EngineCase kCases[] = {{"avi", Kind::Avi}, {"mp4", Kind::Mp4}, {"mkv", Kind::Mkv}};

QByteArray Checksum(const QImage& image)
{
  return QCryptographicHash::hash(QByteArrayView(image.constBits(), image.sizeInBytes()), QCryptographicHash::Md5);
}

// An H.264 file with B-frames and a keyframe every kGop frames, in the case's container; empty
// when this FFmpeg cannot write it.
std::string WriteCase(Kind kind, int frames = kFrames)
{
  const QString dir = TestTempDir();
  if (kind == Kind::Avi) {
    CodecAviOptions o;
    o.codec = CodecAviCodec::H264;
    o.frames = frames;
    o.gopSize = kGop;
    const std::string path = (dir + "/engine.avi").toStdString();
    return CodecAviEncoderAvailable(o.codec) && WriteCodecAvi(path, o) ? path : std::string();
  }
  MediaFileOptions o;
  o.container = kind == Kind::Mp4 ? "mp4" : "matroska";
  o.frames = frames;
  o.gopSize = kGop;
  const std::string path = (dir + (kind == Kind::Mp4 ? "/engine.mp4" : "/engine.mkv")).toStdString();
  return MediaFileAvailable(o) && WriteMediaFile(path, o) ? path : std::string();
}

// The first failure of opening the file's video stream, or AVIERR_OK with the stream.
HRESULT OpenStream(const std::string& path, PAVISTREAM& stream)
{
  stream = nullptr;
  AVIFileInit();
  PAVIFILE file = nullptr;
  HRESULT r = AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr);
  if (r == AVIERR_OK) {
    r = AVIFileGetStream(file, &stream, streamtypeVIDEO, 0);
    AVIFileRelease(file);
  }
  if (r != AVIERR_OK)
    AVIFileExit();
  return r;
}

class FrameEngineTest : public ::testing::TestWithParam<EngineCase>
{
protected:
  void SetUp() override
  {
    path_ = WriteCase(GetParam().kind);
    if (path_.empty())
      GTEST_SKIP() << "this FFmpeg cannot write H.264 in " << GetParam().name;
  }
  std::string path_;
};

TEST_P(FrameEngineTest, ADecodeNobodyWantsIsGivenUpAndTheNextRequestStillGetsItsFrame)
{
  TVideoStream stream = OpenVideoStream(path_);
  ASSERT_NE(stream, nullptr);
  QImage expected;
  ASSERT_TRUE(GetVideoFrame(stream, expected, kFrames - 2));
  CloseVideoStream(stream);

  stream = OpenVideoStream(path_);
  PGETFRAME getter = AVIStreamGetFrameOpen(stream, nullptr);
  ASSERT_NE(getter, nullptr);
  QImage image;
  int asked = 0;
  EXPECT_EQ(AVIStreamGetFrameImage(getter, kFrames - 2, &image, [&] { return ++asked > 3; }),
            FrameImageResult::Abandoned);
  EXPECT_TRUE(image.isNull()) << "an abandoned request leaves the picture as it was";
  EXPECT_EQ(AVIStreamGetFrameImage(getter, kFrames - 2, &image), FrameImageResult::Delivered);
  EXPECT_EQ(Checksum(image), Checksum(expected));
  AVIStreamGetFrameClose(getter);
  CloseVideoStream(stream);
}

TEST_P(FrameEngineTest, AStreamOverTheMemoryBudgetIsRefusedAtOpen)
{
  const int64_t needs = EstimateStreamMemory(AV_CODEC_ID_H264, 64, 48);
  ASSERT_GT(needs, 0);
  const int64_t previous = SetStreamMemoryBudget(needs - 1);
  PAVISTREAM stream = nullptr;
  EXPECT_EQ(OpenStream(path_, stream), AVIERR_MEMORY);
  EXPECT_EQ(AVIFileUseCount(), 0);
  SetStreamMemoryBudget(needs);
  EXPECT_EQ(OpenStream(path_, stream), AVIERR_OK);
  CloseVideoStream(stream);
  SetStreamMemoryBudget(previous);
}

// A decode from a key frame keeps the few pictures right behind its target, the first one after an
// open too, while no picture has told its size yet: not every picture it passes on its way. path:
// a video with a key frame every kGop frames.
void ExpectTheFirstDecodeKeepsTheBackWindow(const std::string& path)
{
  ASSERT_EQ(FrameCache::SharedUsed(), 0);
  QImage img;
  // One picture's worth: a key frame asked for first is the only picture its decode keeps.
  TVideoStream stream = OpenVideoStream(path);
  ASSERT_TRUE(GetVideoFrame(stream, img, kGop));
  const int64_t picture = FrameCache::SharedUsed();
  ASSERT_GT(picture, 0);
  CloseVideoStream(stream);

  // Far into the group: 20 pictures from its key frame, of which the window behind the target.
  stream = OpenVideoStream(path);
  ASSERT_TRUE(GetVideoFrame(stream, img, kGop + 20));
  EXPECT_EQ(FrameCache::SharedUsed(), BackWindow::kFirst * picture);
  // Those behind it are the ones kept.
  QImage kept;
  ASSERT_TRUE(GetVideoFrame(stream, kept, kGop + 21 - static_cast<int>(BackWindow::kFirst)));
  EXPECT_EQ(FrameCache::SharedUsed(), BackWindow::kFirst * picture) << "served from the cache";
  CloseVideoStream(stream);
}

TEST_P(FrameEngineTest, TheFirstDecodeAfterAnOpenKeepsTheBackWindowNotEveryPictureItPasses)
{
  ExpectTheFirstDecodeKeepsTheBackWindow(path_);
}

// The same for a decoder that delivers a picture for each chunk in order (no B-frames to reorder).
TEST(FirstDecode, AnInOrderDecoderKeepsTheBackWindowToo)
{
  CodecAviOptions o;
  o.codec = CodecAviCodec::Cinepak;
  o.frames = 2 * kGop;
  o.gopSize = kGop;
  if (!CodecAviEncoderAvailable(o.codec))
    GTEST_SKIP() << "no Cinepak encoder";
  const std::string path = (TestTempDir() + "/inorder.avi").toStdString();
  ASSERT_TRUE(WriteCodecAvi(path, o));
  ExpectTheFirstDecodeKeepsTheBackWindow(path);
}

// The stream's own decoder and every decoder of its own beside it claim what they may need of the
// process's one memory budget while they live; one that the work can go without (the scrub bar's
// previews) opens only where the budget has room for it beside the caches and an export.
TEST_P(FrameEngineTest, EveryDecoderIsCountedAgainstTheOneBudgetAndASpareOneOpensOnlyWhereItFits)
{
  const int64_t previous = SetStreamMemoryBudget(0);
  ASSERT_EQ(ClaimedMemory(), 0);
  TVideoStream stream = OpenVideoStream(path_);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ClaimedMemory(), 0) << "an open stream has no decoder yet";
  QImage img;
  ASSERT_TRUE(GetVideoFrame(stream, img, 0));
  const int64_t one = EstimateStreamMemory(AV_CODEC_ID_H264, 64, 48);
  EXPECT_EQ(ClaimedMemory(), one) << "the stream's decoder";

  // What a spare decoder must leave free beside itself: the caches' budget and an export's share
  // of frames in flight (a quarter of the budget).
  const int64_t spareNeeds = 2 * one + FrameCache::SharedUsed() + FrameCache::DefaultBudget();
  struct Room
  {
    const char* name;
    int64_t budget;
    bool spareOpens;
  };
  for (const Room& room : {Room {"room for both", spareNeeds * 2, true}, Room {"room for one", spareNeeds, false}}) {
    SCOPED_TRACE(room.name);
    SetStreamMemoryBudget(room.budget);
    PGETFRAME spare = AVIStreamGetFrameOpenSpare(stream);
    EXPECT_EQ(spare != nullptr, room.spareOpens);
    EXPECT_EQ(ClaimedMemory(), room.spareOpens ? 2 * one : one);
    if (spare) {
      QImage preview;
      EXPECT_EQ(GetGetterFrame(spare, preview, kGop), FrameImageResult::Delivered);
      AVIStreamGetFrameClose(spare);
    }
    // An export's decoder opens whatever is left, and is counted all the same.
    PGETFRAME own = AVIStreamGetFrameOpenOwn(stream);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(ClaimedMemory(), 2 * one);
    AVIStreamGetFrameClose(own);
    EXPECT_EQ(ClaimedMemory(), one);
  }
  CloseVideoStream(stream);
  EXPECT_EQ(ClaimedMemory(), 0) << "a closed stream claims nothing";
  SetStreamMemoryBudget(previous);
}

TEST_P(FrameEngineTest, AnOpenCancelledFromItsProgressIsReportedAsCancelled)
{
  int reports = 0;
  {
    OpenProgressScope counting([&](int64_t, int64_t) { return ++reports > 0; });
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(OpenStream(path_, stream), AVIERR_OK);
    CloseVideoStream(stream);
  }
  if (reports == 0)
    GTEST_SKIP() << "this file opens without reporting progress";
  OpenProgressScope stopping([](int64_t, int64_t) { return false; });
  PAVISTREAM stream = nullptr;
  EXPECT_EQ(OpenStream(path_, stream), AVIERR_USERABORT);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(AVIFileUseCount(), 0);
}

TEST_P(FrameEngineTest, AGetterWithItsOwnReaderDecodesBesideTheStreamsOwn)
{
  std::vector<QByteArray> linear;
  TVideoStream stream = OpenVideoStream(path_);
  ASSERT_NE(stream, nullptr);
  for (int i = 0; i < kFrames; i += 7) {
    QImage img;
    ASSERT_TRUE(GetVideoFrame(stream, img, i));
    linear.push_back(Checksum(img));
  }
  // The window's getter walks back while the export's walks forward, in turns.
  PGETFRAME window = AVIStreamGetFrameOpen(stream, nullptr);
  PGETFRAME exporter = AVIStreamGetFrameOpenOwn(stream);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(exporter, nullptr);
  const int n = static_cast<int>(linear.size());
  for (int k = 0; k < n; ++k) {
    QImage a, b;
    ASSERT_EQ(GetGetterFrame(exporter, a, k * 7), FrameImageResult::Delivered);
    ASSERT_EQ(GetGetterFrame(window, b, (n - 1 - k) * 7), FrameImageResult::Delivered);
    EXPECT_EQ(Checksum(a), linear[static_cast<size_t>(k)]) << "export, frame " << k * 7;
    EXPECT_EQ(Checksum(b), linear[static_cast<size_t>(n - 1 - k)]) << "window, frame " << (n - 1 - k) * 7;
  }
  AVIStreamGetFrameClose(exporter);
  AVIStreamGetFrameClose(window);
  CloseVideoStream(stream);
  EXPECT_EQ(AVIFileUseCount(), 0);
}

TEST_P(FrameEngineTest, EveryStreamOfTheProcessSharesOneCacheBudget)
{
  // Room for about twenty of these small pictures, for all the streams together.
  const int64_t budget = int64_t{20} * 64 * 48 * 3 / 2;
  FrameCache::SetDefaultBudget(budget);
  TVideoStream first = OpenVideoStream(path_);
  TVideoStream second = OpenVideoStream(path_);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Stepping back keeps more and more pictures behind each step, up to the whole budget.
  for (TVideoStream stream : {first, second}) {
    QImage img;
    for (int i = 3 * kGop - 1; i >= 2 * kGop; --i) {
      ASSERT_TRUE(GetVideoFrame(stream, img, i));
      EXPECT_LE(FrameCache::SharedUsed(), budget) << "frame " << i;
    }
  }
  EXPECT_GT(FrameCache::SharedUsed(), 0);
  CloseVideoStream(first);
  CloseVideoStream(second);
  EXPECT_EQ(FrameCache::SharedUsed(), 0) << "closed streams keep nothing";
  FrameCache::SetDefaultBudget(-1);
}

std::string CaseName(const ::testing::TestParamInfo<EngineCase>& info)
{
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Indexes, FrameEngineTest, ::testing::ValuesIn(kCases), CaseName);

// A variable rate: the frames' own times, not the average rate, place them; "Aller à" finds a
// frame by them. A constant rate keeps the times the rate gives.
TEST(FrameTimes, AVariableRateFileTimesEachFrameByItsOwnStamp)
{
  MediaFileOptions o;
  o.container = "matroska";
  o.frames = 24;
  o.gopSize = 8;
  o.rateNum = 1000; // milliseconds
  long long t = 0;
  for (int i = 0; i < o.frames; ++i) {
    o.ticks.push_back(t);
    t += i % 3 == 0 ? 80 : 20; // bursts and pauses
  }
  if (!MediaFileAvailable(o))
    GTEST_SKIP();
  const std::string path = (TestTempDir() + "/vfr.mkv").toStdString();
  ASSERT_TRUE(WriteMediaFile(path, o));
  TVideoStream stream = OpenVideoStream(path);
  ASSERT_NE(stream, nullptr);
  for (int i = 0; i < o.frames; ++i)
    EXPECT_EQ(GetVideoFrameTime(stream, i), o.ticks[static_cast<size_t>(i)] * 1000) << "frame " << i;
  const auto startOf = [&](int32_t i) { return GetVideoFrameTime(stream, i); };
  // 0.5 s falls in the pause after frame 12 (0.48 s); 0.1 s is frame 2 (0.1 s) exactly.
  EXPECT_EQ(FindFrameAt(o.frames, 500000, startOf), 12);
  EXPECT_EQ(FindFrameAt(o.frames, 100000, startOf), 2);
  // The whole length: the last frame's start and as long again as the step before it.
  const long long lastStep = o.ticks.back() - o.ticks[o.ticks.size() - 2];
  EXPECT_EQ(GetVideoDuration(stream), (o.ticks.back() + lastStep) * 1000);
  CloseVideoStream(stream);

  MediaFileOptions constant;
  constant.container = "matroska";
  constant.frames = 24;
  const std::string plain = (TestTempDir() + "/cfr.mkv").toStdString();
  ASSERT_TRUE(WriteMediaFile(plain, constant));
  stream = OpenVideoStream(plain);
  ASSERT_NE(stream, nullptr);
  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
  for (int i : {0, 1, 13, 23})
    EXPECT_EQ(GetVideoFrameTime(stream, i), FrameStartMicroseconds(info.dwRate, info.dwScale, i)) << "frame " << i;
  CloseVideoStream(stream);
}

} // namespace
