// The scrub bar's key frame previews: their decoder goes once nobody has asked for a preview for
// a while, and comes back with the next request.
#include <QFile>
#include <QObject>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

#include "app/KeyFramePreviews.h"
#include "engine/memory/MemoryClaim.h"
#include "fixtures/MediaFile.h"
#include "support/TestMain.h"
#include "video/KeyFrames.h"
#include "video/VideoStream.h"

namespace {

// Waits up to two seconds for Done; whether it came.
template <typename Done>
bool WaitFor(Done done)
{
  for (int i = 0; i < 200 && !done(); ++i)
    QTest::qWait(10);
  return done();
}

} // namespace

TEST(KeyFramePreviews, TheDecoderClosesWhenIdleAndOpensAgainForTheNextPreview)
{
  MediaFileOptions o;
  o.width = 320;
  o.height = 240;
  o.frames = 36;
  o.gopSize = 12;
  if (!MediaFileAvailable(o))
    GTEST_SKIP() << "this FFmpeg cannot write H.264 in MP4";
  const std::string video = QFile::encodeName(TestTempDir() + "/keys.mp4").toStdString();
  ASSERT_TRUE(WriteMediaFile(video, o));
  TVideoStream stream = OpenVideoStream(video);
  ASSERT_NE(stream, nullptr);
  const std::vector<int32_t> keys = GetKeyFrames(stream);
  ASSERT_GE(keys.size(), 3u);
  // The stream's own decoder first, as the window has it.
  QImage key;
  ASSERT_TRUE(GetVideoFrame(stream, key, keys[2]));
  const int64_t alone = ClaimedMemory();
  {
    QObject context;
    int ready = -1;
    TKeyFramePreviews previews(stream, &context, [&ready](int32_t key) { ready = key; }, 100);
    EXPECT_TRUE(previews.DecoderOpen());
    EXPECT_GT(ClaimedMemory(), alone) << "the decoder is counted against the budget";
    EXPECT_TRUE(previews.Preview(keys[0]).isNull());
    ASSERT_TRUE(WaitFor([&] { return ready == keys[0]; }));
    EXPECT_FALSE(previews.Preview(keys[0]).isNull());

    // Nobody asks: the decoder goes, and its claim with it; the previews made stay.
    ASSERT_TRUE(WaitFor([&] { return !previews.DecoderOpen(); }));
    EXPECT_EQ(ClaimedMemory(), alone);
    EXPECT_FALSE(previews.Preview(keys[0]).isNull());
    EXPECT_FALSE(previews.DecoderOpen()) << "a kept preview needs no decoder";

    // A preview not yet made opens it again.
    EXPECT_TRUE(previews.Preview(keys[2]).isNull());
    EXPECT_TRUE(previews.DecoderOpen());
    ASSERT_TRUE(WaitFor([&] { return ready == keys[2]; }));
    const QImage again = previews.Preview(keys[2]);
    ASSERT_FALSE(again.isNull());
    EXPECT_EQ(again.size(), key.scaledToWidth(TKeyFramePreviews::Width).size());
  }
  EXPECT_EQ(ClaimedMemory(), alone);
  CloseVideoStream(stream);
}
