// Key frames as the index knows them, in every container, against the key pictures a plain
// decode presents; and the small brightness pictures that frame comparisons read.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/CodecAvi.h"
#include "fixtures/MediaFile.h"
#include "avifile/AviFile.h"
#include "engine/FfmpegPtr.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

// The presentation positions whose decoded picture is a key picture, from a plain decode.
std::vector<int32_t> DecodedKeyFrames(const std::string& path)
{
  AVFormatContext* raw = nullptr;
  // A failed open frees the context and leaves raw null, so ownership is taken only afterwards.
  // The empty list returned here fails the caller's check for more than one key.
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
    return {};
  FormatContextPtr fmt(raw);
  avformat_find_stream_info(raw, nullptr);
  const int index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0)
    return {};
  const AVCodec* codec = avcodec_find_decoder(raw->streams[index]->codecpar->codec_id);
  CodecContextPtr ctx(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(ctx.get(), raw->streams[index]->codecpar);
  ctx->thread_count = 1;
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
    return {};
  std::vector<std::pair<int64_t, bool>> shown; // in output order, which is presentation order
  PacketPtr pkt(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  // One packet may release no picture or several, because B-pictures are reordered. The receive
  // call is negative both when the decoder wants more input and at the end of the stream, so the
  // same loop serves both uses.
  const auto drain = [&] {
    while (avcodec_receive_frame(ctx.get(), frame.get()) >= 0) {
      shown.emplace_back(frame->best_effort_timestamp, frame->key_frame != 0);
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(raw, pkt.get()) >= 0) {
    if (pkt->stream_index == index && avcodec_send_packet(ctx.get(), pkt.get()) >= 0)
      drain();
    av_packet_unref(pkt.get());
  }
  // The null packet puts the decoder into draining, which hands out the pictures still held back
  // for reordering. Without it the last positions, and a key among them, would be missing.
  avcodec_send_packet(ctx.get(), nullptr);
  drain();
  std::vector<int32_t> keys;
  // The rank in output order is the position: marks of true, false, false, true give keys 0 and 3.
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i].second)
      keys.push_back(static_cast<int32_t>(i));
  return keys;
}

// Every key frame of the stream, walked with AVIStreamNextKeyFrame from the first frame.
std::vector<int32_t> KeyFramesOf(TVideoStream stream)
{
  std::vector<int32_t> keys;
  // The walk below looks strictly after the position it is given, so frame 0 needs a test of its
  // own. That same strictness moves k forward on each step until -1 ends the loop.
  if (AVIStreamIsKeyFrame(stream, 0))
    keys.push_back(0);
  for (LONG k = AVIStreamNextKeyFrame(stream, 0); k >= 0; k = AVIStreamNextKeyFrame(stream, k))
    keys.push_back(k);
  return keys;
}

// One container and codec to test. The name is both the file's name in the temporary folder and,
// with its dots replaced, the test's name, so it has to be unique; make returns false when the
// file could not be written.
struct KeyCase
{
  const char* name;
  std::string file; // written by the case's maker
  bool (*make)(const std::string& path);
};

// 40 frames in groups of at most 10 give at least four key pictures, with B-pictures making
// decoding order differ from presentation order.
bool Mp4ClosedGroups(const std::string& path)
{
  MediaFileOptions o;
  o.frames = 40;
  o.gopSize = 10;
  o.maxBFrames = 2;
  return WriteMediaFile(path, o);
}

// In an open group, B-pictures shown before the key picture may be decoded after it. A key's place
// among the packets is then earlier than its presentation position, so counting packets would give
// wrong rows.
bool MatroskaOpenGroups(const std::string& path)
{
  MediaFileOptions o;
  o.container = "matroska";
  o.frames = 40;
  o.gopSize = 8;
  o.maxBFrames = 3;
  o.openGop = true;
  return WriteMediaFile(path, o);
}

bool AviMpeg4(const std::string& path)
{
  CodecAviOptions o;
  o.codec = CodecAviCodec::Mpeg4;
  o.frames = 30;
  o.gopSize = 6;
  return WriteCodecAvi(path, o);
}

// Groups of 7 do not divide 30 frames evenly: keys at 0, 7, 14, 21 and 28 would leave a last group
// of two.
bool AviH264(const std::string& path)
{
  CodecAviOptions o;
  o.codec = CodecAviCodec::H264;
  o.frames = 30;
  o.gopSize = 7;
  return WriteCodecAvi(path, o);
}

// Motion JPEG codes each picture by itself, so all six frames are keys and the second key is at
// position 1.
bool AviMjpeg(const std::string& path)
{
  CodecAviOptions o;
  o.codec = CodecAviCodec::Mjpeg;
  o.frames = 6;
  return WriteCodecAvi(path, o);
}

class KeyFrames : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(KeyFrames, AreTheKeyPicturesOfAPlainDecode)
{
  const std::string path = QDir(TestTempDir()).filePath(GetParam().name).toStdString();
  ASSERT_TRUE(GetParam().make(path));
  const std::vector<int32_t> expected = DecodedKeyFrames(path);
  // expected[1] is read below, and a reference decode that failed returns an empty list, so both
  // need this stop.
  ASSERT_GT(expected.size(), 1u);
  TVideoStream stream = OpenVideoStream(path);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(KeyFramesOf(stream), expected);

  // Both ways, and from positions between them.
  const LONG second = expected[1];
  EXPECT_EQ(AVIStreamPrevKeyFrame(stream, second), expected[0]);
  EXPECT_EQ(AVIStreamPrevKeyFrame(stream, 0), -1);
  EXPECT_EQ(AVIStreamNearestKeyFrame(stream, second), second);
  // With adjacent keys, as in Motion JPEG, the position before the second key is itself a key and
  // these checks would not hold. Nearest means the key at or before the position, not the closest:
  // with keys at 0 and 10, position 9 gives 0.
  if (second > 1) {
    EXPECT_FALSE(AVIStreamIsKeyFrame(stream, second - 1));
    EXPECT_EQ(AVIStreamNearestKeyFrame(stream, second - 1), expected[0]);
    EXPECT_EQ(AVIStreamFindSample(stream, 1, FIND_NEXT | FIND_KEY), second);
  }
  EXPECT_EQ(AVIStreamNextKeyFrame(stream, expected.back()), -1);
  // A backward search from beyond the end finds the last key, while a forward search from before
  // the start finds nothing instead of beginning at 0.
  EXPECT_EQ(AVIStreamFindSample(stream, 1000000, FIND_PREV | FIND_KEY), expected.back());
  EXPECT_EQ(AVIStreamFindSample(stream, -1, FIND_NEXT | FIND_KEY), -1);
  CloseVideoStream(stream);
}

INSTANTIATE_TEST_SUITE_P(Containers, KeyFrames,
                         ::testing::Values(KeyCase {"mp4_closed.mp4", {}, Mp4ClosedGroups},
                                           KeyCase {"mkv_open.mkv", {}, MatroskaOpenGroups},
                                           KeyCase {"mpeg4.avi", {}, AviMpeg4}, KeyCase {"h264.avi", {}, AviH264},
                                           KeyCase {"mjpeg.avi", {}, AviMjpeg}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // mjpeg.avi becomes mjpeg_avi.
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

TEST(KeyFramesOfAHandle, NoStreamHasNone)
{
  EXPECT_EQ(AVIStreamFindSample(nullptr, 0, FIND_NEXT | FIND_KEY), -1);
  EXPECT_FALSE(AVIStreamIsKeyFrame(nullptr, 0));
}

// The small brightness of every frame through a getter of its own, rough or exact.
std::vector<std::vector<uint8_t>> LumaOf(const std::string& path, int width, int height, bool rough = false)
{
  // A failure ends the list early rather than reporting an error, so callers must check the number
  // of frames before indexing. Each frame holds width * height cells, row by row.
  std::vector<std::vector<uint8_t>> frames;
  TVideoStream stream = OpenVideoStream(path);
  if (!stream)
    return frames;
  AVISTREAMINFOA info {};
  AVIStreamInfoA(stream, &info, sizeof info);
  PGETFRAME getter = rough ? AVIStreamGetFrameOpenRough(stream) : AVIStreamGetFrameOpenOwn(stream);
  for (LONG p = 0; getter && p < static_cast<LONG>(info.dwLength); ++p) {
    std::vector<uint8_t> cells(static_cast<size_t>(width * height));
    if (AVIStreamGetFrameLuma(getter, p, width, height, cells.data()) != FrameImageResult::Delivered)
      break;
    frames.push_back(std::move(cells));
  }
  // The getter reads from the stream, so it is closed first.
  if (getter)
    AVIStreamGetFrameClose(getter);
  CloseVideoStream(stream);
  return frames;
}

TEST(SmallLuma, CellsAreTheMeanBrightnessBeneathThem)
{
  // Left half black, right half white, with a grey band at the bottom.
  MediaFileOptions o;
  o.frames = 3;
  o.width = 64;
  o.height = 48;
  o.source = [](int) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::black);
    // Each of the 8 x 6 cells covers 8 x 8 pixels. The edge at x = 32 and the band from y = 40
    // both fall on cell borders, so no cell mixes two shades.
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        picture.setPixel(x, y, y >= 40 ? qRgb(128, 128, 128) : x >= 32 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return picture;
  };
  const std::string path = QDir(TestTempDir()).filePath("halves.mp4").toStdString();
  ASSERT_TRUE(WriteMediaFile(path, o));
  const auto frames = LumaOf(path, 8, 6);
  ASSERT_EQ(frames.size(), 3u);
  for (int x = 0; x < 8; ++x) {
    const uint8_t top = frames[1][static_cast<size_t>(x)];
    // Studio range puts black at 16 and white at 235; the limits leave room for compression loss.
    if (x < 4)
      EXPECT_LT(top, 30) << x;
    else
      EXPECT_GT(top, 220) << x;
    // Studio-range grey: 16 + 128 * 219 / 255.
    EXPECT_NEAR(frames[1][static_cast<size_t>(5 * 8 + x)], 126, 6) << x;
  }
}

TEST(SmallLuma, PicturesWithoutALumaPlaneReadTheSame)
{
  // The same pictures stored as RGB (read through libswscale) and as YUV (the luma plane).
  CodecAviOptions raw;
  raw.codec = CodecAviCodec::RawBgr24;
  raw.frames = 4;
  // Copied after the frame count is set, so that the two files differ only in codec and pixel
  // format.
  CodecAviOptions yuv = raw;
  yuv.codec = CodecAviCodec::FfvHuff;
  yuv.pixelFormat = "yuv420p";
  const QDir dir(TestTempDir());
  const std::string rawPath = dir.filePath("raw.avi").toStdString(), yuvPath = dir.filePath("yuv.avi").toStdString();
  ASSERT_TRUE(WriteCodecAvi(rawPath, raw));
  ASSERT_TRUE(WriteCodecAvi(yuvPath, yuv));
  const auto a = LumaOf(rawPath, 16, 12), b = LumaOf(yuvPath, 16, 12);
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), 4u);
  // FFVHUFF is lossless, so the tolerance is for colour conversion and averaging, not for
  // compression.
  for (size_t f = 0; f < a.size(); ++f)
    for (size_t c = 0; c < a[f].size(); ++c)
      ASSERT_NEAR(a[f][c], b[f][c], 12) << "frame " << f << " cell " << c;
}

TEST(SmallLuma, ARoughDecoderGivesAlmostTheSameBrightness)
{
  // H.264 with a group of 30 frames, over which a rough decode drifts most.
  MediaFileOptions o;
  o.frames = 30;
  o.gopSize = 30;
  o.width = 160;
  o.height = 96;
  const std::string path = QDir(TestTempDir()).filePath("rough.mp4").toStdString();
  ASSERT_TRUE(WriteMediaFile(path, o));
  const auto exact = LumaOf(path, 32, 18), rough = LumaOf(path, 32, 18, true);
  ASSERT_EQ(exact.size(), 30u);
  ASSERT_EQ(rough.size(), 30u);
  // Far below the least change of a cell that tells two pictures apart at the default sensitivity
  // of distinct pictures (17 levels).
  int most = 0;
  double sum = 0;
  for (size_t f = 0; f < exact.size(); ++f)
    for (size_t c = 0; c < exact[f].size(); ++c) {
      const int d = std::abs(int {exact[f][c]} - int {rough[f][c]});
      most = std::max(most, d);
      sum += d;
    }
  // The mean is over 30 * 32 * 18 = 17280 cells and bounds the overall drift; the limit on the
  // largest difference catches a single bad cell that the mean would hide.
  EXPECT_LE(sum / (30.0 * 32 * 18), 1.0);
  EXPECT_LE(most, 6);
  // The stream's own getter still gives the exact frames after a rough one has read them all.
  TVideoStream stream = OpenVideoStream(path);
  PGETFRAME own = AVIStreamGetFrameOpenOwn(stream);
  std::vector<uint8_t> cells(32 * 18);
  // Frame 29 is the last of the group, where drift has had longest to build up, and it must match
  // exactly, without a tolerance.
  ASSERT_EQ(AVIStreamGetFrameLuma(own, 29, 32, 18, cells.data()), FrameImageResult::Delivered);
  EXPECT_EQ(cells, exact[29]);
  AVIStreamGetFrameClose(own);
  CloseVideoStream(stream);
}

TEST(SmallLuma, RefusesWhatItCannotWrite)
{
  MediaFileOptions o;
  o.frames = 2;
  const std::string path = QDir(TestTempDir()).filePath("refuse.mp4").toStdString();
  ASSERT_TRUE(WriteMediaFile(path, o));
  TVideoStream stream = OpenVideoStream(path);
  ASSERT_NE(stream, nullptr);
  PGETFRAME getter = AVIStreamGetFrameOpenOwn(stream);
  ASSERT_NE(getter, nullptr);
  // Room for exactly the 2 x 2 cells requested below.
  uint8_t cells[4] = {};
  // Refused in turn: a width of zero, no buffer, and position 2 in a stream whose frames are 0 and
  // 1. The same getter must still deliver the last frame afterwards.
  EXPECT_EQ(AVIStreamGetFrameLuma(getter, 0, 0, 2, cells), FrameImageResult::Failed);
  EXPECT_EQ(AVIStreamGetFrameLuma(getter, 0, 2, 2, nullptr), FrameImageResult::Failed);
  EXPECT_EQ(AVIStreamGetFrameLuma(getter, 2, 2, 2, cells), FrameImageResult::Failed);
  EXPECT_EQ(AVIStreamGetFrameLuma(getter, 1, 2, 2, cells), FrameImageResult::Delivered);
  AVIStreamGetFrameClose(getter);
  // A fresh decoder has read nothing yet: abandon is asked before its first packet.
  getter = AVIStreamGetFrameOpenOwn(stream);
  // The callback gives up at once, and the result must be told apart from a failure. An abandoned
  // getter still has to be closed.
  EXPECT_EQ(AVIStreamGetFrameLuma(getter, 1, 2, 2, cells, [] { return true; }), FrameImageResult::Abandoned);
  AVIStreamGetFrameClose(getter);
  CloseVideoStream(stream);
}

} // namespace
