// 4K and 8K H.264 streams, whose decoders run with fewer frame threads to bound their memory,
// open under the default memory budget and show every frame: as many as a plain decode gives, and
// in any order of requests exactly the pictures of the stream's own linear decode.
#include <gtest/gtest.h>

#include <QFile>

#include "fixtures/CodecAvi.h"
#include "fixtures/ReferenceDecode.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

TEST(LargePictures, FourKAndEightKOpenAndShowEveryFrame)
{
  if (!CodecAviEncoderAvailable(CodecAviCodec::H264))
    GTEST_SKIP() << "no H.264 encoder";
  for (const QSize size : {QSize(3840, 2160), QSize(7680, 4320)}) {
    SCOPED_TRACE(size.width());
    CodecAviOptions o;
    o.codec = CodecAviCodec::H264;
    o.width = size.width();
    o.height = size.height();
    o.frames = 3;
    const std::string path = QFile::encodeName(TestTempDir() + "/large.avi").toStdString();
    ASSERT_TRUE(WriteCodecAvi(path, o));
    const std::vector<QImage> reference = DecodeAllFramesWithFfmpeg(path);
    ASSERT_EQ(reference.size(), 3u);

    TVideoStream stream = OpenVideoStream(path);
    ASSERT_NE(stream, nullptr);
    std::vector<QImage> linear;
    QImage bitmap;
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(GetVideoFrame(stream, bitmap, i)) << i;
      EXPECT_EQ(bitmap.size(), size) << i;
      linear.push_back(bitmap.copy());
    }
    // Backwards, so that each request restarts the decode from the key frame.
    for (int i = 2; i >= 0; --i) {
      ASSERT_TRUE(GetVideoFrame(stream, bitmap, i)) << i;
      EXPECT_TRUE(bitmap == linear[static_cast<size_t>(i)]) << i;
    }
    CloseVideoStream(stream);
  }
}
