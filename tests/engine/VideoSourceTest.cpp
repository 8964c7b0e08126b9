// The one source of a stream, whatever its container: its own reader and readers of their own
// beside it give the linear decode's frames in any order, interleaved; the pictures for comparing
// frames come from a rough reader; streams that are not video have no reader.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "engine/picture/PictureOptions.h"
#include "engine/source/VideoSource.h"
#include "fixtures/FrameOrders.h"
#include "fixtures/MediaFile.h"
#include "fixtures/ReferenceDecode.h"
#include "support/TestMain.h"

namespace {

struct SourceCase
{
  const char* name;
  // The container is the name the file is written under and the extension only ends its path; they
  // differ for Matroska.
  const char* container;
  const char* extension;
  bool audio; // a silent audio stream before the video
};

class VideoSourceTest : public ::testing::TestWithParam<SourceCase>
{
protected:
  // A skip or a failed assertion here keeps the test body from running, so the tests can rely on
  // file_ being open.
  void SetUp() override
  {
    options_.container = GetParam().container;
    options_.audioFirst = GetParam().audio;
    if (!MediaFileAvailable(options_))
      GTEST_SKIP() << "this FFmpeg cannot write " << options_.container;
    path_ = (TestTempDir() + "/source." + GetParam().extension).toStdString();
    ASSERT_TRUE(WriteMediaFile(path_, options_));
    FrameError error = FrameError::None;
    file_ = OpenVideoFile(path_, error);
    ASSERT_TRUE(file_) << static_cast<int>(error);
  }
  // The source of the file's stream of type type.
  std::unique_ptr<VideoSource> SourceOf(uint32_t type)
  {
    // The search goes by type because the video is not the first stream when audio is written
    // before it. The first match is taken; a stream that does not open and a type the file lacks
    // both give null.
    for (size_t k = 0; k < file_->StreamCount(); ++k) {
      if (file_->StreamType(k) != type)
        continue;
      std::unique_ptr<StreamSource> stream;
      if (file_->OpenStream(k, stream) != FrameError::None)
        return nullptr;
      return std::make_unique<VideoSource>(std::move(stream));
    }
    return nullptr;
  }

  MediaFileOptions options_;
  std::string path_;
  std::unique_ptr<VideoFile> file_;
};

TEST_P(VideoSourceTest, ItsReadersGiveTheLinearFramesInAnyOrderInterleaved)
{
  const std::vector<QImage> linear = DecodeAllFramesAsTheServiceConverts(path_);
  // The loop below indexes linear by frame number, so the count must be right before it starts.
  ASSERT_EQ(static_cast<int>(linear.size()), options_.frames);
  std::unique_ptr<VideoSource> source = SourceOf(kVideoStream);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->Record().length, static_cast<uint32_t>(options_.frames));
  // The source keeps this reader and hands out a plain pointer, while a reader from NewReader
  // belongs to the caller.
  FrameReader* own = source->OwnReader();
  ASSERT_TRUE(own);
  EXPECT_EQ(source->OwnReader(), own); // one, made with the first call
  std::unique_ptr<FrameReader> apart = source->NewReader(VideoSource::ReaderKind::Apart);
  ASSERT_TRUE(apart);

  const std::vector<int> order = FrameRequestOrder(options_.frames);
  const TPictureOptions options;
  QImage a, b;
  for (size_t k = 0; k < order.size(); ++k) {
    const int p = order[k];
    // The second reader walks the same order from its end, so the two stand at different places in
    // the file while their requests alternate; a position shared between them would give wrong
    // frames.
    const int q = order[order.size() - 1 - k];
    ASSERT_EQ(source->Image(*own, p, options, {}, &a), FrameOutcome::Made) << p;
    ASSERT_EQ(source->Image(*apart, q, options, {}, &b), FrameOutcome::Made) << q;
    EXPECT_EQ(PictureChecksum(a), PictureChecksum(linear[static_cast<size_t>(p)])) << "own reader, frame " << p;
    EXPECT_EQ(PictureChecksum(b), PictureChecksum(linear[static_cast<size_t>(q)])) << "reader apart, frame " << q;
  }
  // Frames count from 0, so this number is one past the last.
  EXPECT_EQ(source->Image(*own, options_.frames, options, {}, &a), FrameOutcome::Failed);
  // The callback gives up as soon as it is asked, so the frame can only be made if nothing has to
  // be decoded for it.
  EXPECT_EQ(source->Image(*own, 3, options, [] { return true; }, &a), FrameOutcome::Made) << "kept, no decode";
  EXPECT_EQ(source->Describe().StoredWidth, options_.width);
}

TEST_P(VideoSourceTest, ARoughReaderGivesPicturesForComparingAndOnlyVideoHasReaders)
{
  std::unique_ptr<VideoSource> source = SourceOf(kVideoStream);
  ASSERT_TRUE(source);
  std::unique_ptr<FrameReader> rough = source->NewReader(VideoSource::ReaderKind::Rough);
  ASSERT_TRUE(rough);
  // One byte for each of 16 x 12 luma points, and two for each of 8 x 6 colour points.
  std::vector<uint8_t> luma(16 * 12), colour(2 * 8 * 6);
  EXPECT_EQ(source->Luma(*rough, 5, 16, 12, luma.data(), 8, 6, colour.data(), {}), FrameOutcome::Made);
  // No colour is wanted here, hence the zero size and null buffer. Frame 7 was not requested
  // before, so a decode is needed, the callback is asked, and the outcome is Abandoned, not
  // Failed.
  EXPECT_EQ(source->Luma(*rough, 7, 16, 12, luma.data(), 0, 0, nullptr, [] { return true; }),
            FrameOutcome::Abandoned);

  // The rest needs an audio stream, which the mp4 case is written without.
  if (!GetParam().audio)
    return;
  std::unique_ptr<VideoSource> audio = SourceOf(kAudioStream);
  ASSERT_TRUE(audio);
  // An audio stream still gets a source; it is the request for a reader that gives null, for its
  // own and for one apart.
  EXPECT_FALSE(audio->OwnReader());
  EXPECT_FALSE(audio->NewReader(VideoSource::ReaderKind::Apart));
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoSourceTest,
                         ::testing::Values(SourceCase{"avi", "avi", "avi", true},
                                           SourceCase{"mp4", "mp4", "mp4", false},
                                           SourceCase{"matroska", "matroska", "mkv", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
