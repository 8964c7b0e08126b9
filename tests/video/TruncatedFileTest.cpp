// Files cut short in the middle of their data: the stream lists the frames whose data the file
// holds, as many as a plain FFmpeg decode of the file cut at the end of the last whole packet
// gives (an AVI: as many as FFmpeg decodes of the cut file itself), and delivers each of them
// exactly as the whole file does; a request past them fails and leaves the stream usable.

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fixtures/ContainerPatch.h"
#include "fixtures/FrameOrders.h"
#include "fixtures/MediaFile.h"
#include "fixtures/ReferenceDecode.h"
#include "fixtures/VideoLayer.h"
#include "avifile/AviFile.h"
#include "engine/FfmpegPtr.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

struct TruncatedCase
{
  const char* name;
  const char* extension;
  MediaFileOptions options;
};

MediaFileOptions Long(const char* container, int bframes, const char* muxerOptions = "")
{
  MediaFileOptions o;
  o.container = container;
  o.frames = 300;
  o.gopSize = 25;
  o.maxBFrames = bframes;
  o.width = 64;
  o.height = 48;
  o.muxerOptions = muxerOptions;
  return o;
}

std::string TempPath(const std::string& name)
{
  return QFile::encodeName(TestTempDir() + "/" + QString::fromStdString(name)).toStdString();
}

// Where each packet of the file's video stream starts and ends, in the order the file stores
// them (a Matroska packet starts with its block's header).
std::vector<std::pair<int64_t, int64_t>> PacketPlaces(const std::string& path)
{
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
    return {};
  FormatContextPtr in(raw);
  const int index = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0)
    return {};
  PacketPtr pkt(av_packet_alloc());
  std::vector<std::pair<int64_t, int64_t>> places;
  while (av_read_frame(in.get(), pkt.get()) >= 0) {
    if (pkt->stream_index == index && pkt->pos >= 0)
      places.emplace_back(pkt->pos, pkt->pos + pkt->size);
    av_packet_unref(pkt.get());
  }
  std::sort(places.begin(), places.end());
  return places;
}

void PrintTo(const TruncatedCase& c, std::ostream* os)
{
  *os << c.name;
}

class TruncatedFileTest : public ::testing::TestWithParam<TruncatedCase>
{
};

TEST_P(TruncatedFileTest, ListsAndDeliversExactlyTheFramesTheFileHolds)
{
  const TruncatedCase& c = GetParam();
  const MediaFileOptions& o = c.options;
  if (!MediaFileAvailable(o))
    GTEST_SKIP() << "this FFmpeg cannot write " << o.encoder << " in " << o.container;
  const std::string whole = TempPath(std::string(c.name) + "." + c.extension);
  ASSERT_TRUE(WriteMediaFile(whole, o));
  const auto places = PacketPlaces(whole);
  ASSERT_EQ(static_cast<int>(places.size()), o.frames) << "the fixture itself";

  // Cut halfway through packet 150, or at its start for FFmpeg's count.
  const std::string bytes = fixtures::ReadFileBytes(whole);
  const auto [start, end] = places[149];
  const std::string cut = TempPath(std::string(c.name) + "_cut." + c.extension);
  const std::string atPacket = TempPath(std::string(c.name) + "_at_packet." + c.extension);
  ASSERT_TRUE(fixtures::WriteFileBytes(cut, bytes.substr(0, static_cast<size_t>(start + (end - start) / 2))));
  ASSERT_TRUE(fixtures::WriteFileBytes(atPacket, bytes.substr(0, static_cast<size_t>(start))));
  const int held = static_cast<int>(DecodeAllFramesWithFfmpeg(atPacket).size());
  ASSERT_GE(held, 140) << "FFmpeg's own count";
  ASSERT_LE(held, 149);

  // The whole file's pictures, each the picture of one source frame.
  const std::vector<QImage> expected = VideoLayerFrames(whole, o.frames);
  ASSERT_EQ(static_cast<int>(expected.size()), o.frames);

  TVideoStream stream = OpenVideoStream(cut);
  QImage img;
  ASSERT_NE(stream, nullptr);
  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
  ASSERT_EQ(static_cast<int>(info.dwLength), held);
  // Backwards from the last, then forwards: each frame is one of the whole file's, in order
  // (without their missing B-pictures, the last pictures of a cut stream follow later ones).
  size_t previous = 0;
  std::vector<size_t> found(static_cast<size_t>(held));
  for (int i = held - 1; i >= 0; --i) {
    ASSERT_TRUE(GetVideoFrame(stream, img, i)) << i;
    const auto it = std::find(expected.begin(), expected.end(), img);
    ASSERT_NE(it, expected.end()) << "frame " << i << " is none of the whole file's";
    found[static_cast<size_t>(i)] = static_cast<size_t>(it - expected.begin());
  }
  for (int i = 0; i < held; ++i) {
    if (i > 0)
      EXPECT_GT(found[static_cast<size_t>(i)], previous) << i;
    previous = found[static_cast<size_t>(i)];
    if (c.options.maxBFrames == 0)
      EXPECT_EQ(found[static_cast<size_t>(i)], static_cast<size_t>(i));
  }
  // Past the data nothing is listed; the stream stays usable after such a request.
  QImage kept;
  EXPECT_FALSE(GetVideoFrame(stream, kept, held));
  for (int i : {held - 1, 0, held / 2, held - 1}) {
    ASSERT_TRUE(GetVideoFrame(stream, img, i)) << i;
    EXPECT_TRUE(img == expected[found[static_cast<size_t>(i)]]) << i;
  }
  CloseVideoStream(stream);
  EXPECT_EQ(AVIFileUseCount(), 0);
}

std::string CaseName(const ::testing::TestParamInfo<TruncatedCase>& info)
{
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Containers, TruncatedFileTest,
                         // The MP4 index first, so that a file cut short keeps it; or in fragments.
                         ::testing::Values(
                           TruncatedCase{"mp4_keys_every_25", "mp4", Long("mp4", 0, "movflags=faststart")},
                           TruncatedCase{"mp4_bframes", "mp4", Long("mp4", 2, "movflags=faststart")},
                           TruncatedCase{"mp4_fragments", "mp4", Long("mp4", 2, "movflags=frag_keyframe+empty_moov")},
                           TruncatedCase{"mkv_bframes", "mkv", Long("matroska", 2)}),
                         CaseName);

} // namespace

namespace {

// AVI files cut short at a tenth, half and nine tenths of their length: the stream lists the
// frames a plain FFmpeg decode of the cut file gives, the last picture, whose chunk the cut
// leaves partial, included where FFmpeg decodes it, and delivers each exactly as that decode.
struct CutAviCase
{
  const char* name;
  MediaFileOptions options;
  bool decodesCut = true; // FFmpeg makes a picture of the part of a chunk the file holds
};

MediaFileOptions AviOf(const char* encoder, int bframes, const char* pixelFormat = "yuv420p")
{
  MediaFileOptions o;
  o.container = "avi";
  o.encoder = encoder;
  o.pixelFormat = pixelFormat;
  o.frames = 40;
  o.gopSize = 12;
  o.maxBFrames = bframes;
  o.width = 160;
  o.height = 120;
  // Noise, which no encoder makes small: even a tenth of the file reaches well past its headers.
  o.source = [](int i) {
    QImage img(160, 120, QImage::Format_RGB32);
    std::mt19937 noise(static_cast<unsigned>(i));
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        img.setPixel(x, y, noise() | 0xff000000u);
    return img;
  };
  return o;
}

void PrintTo(const CutAviCase& c, std::ostream* os)
{
  *os << c.name;
}

class CutAviTest : public ::testing::TestWithParam<CutAviCase>
{
};

TEST_P(CutAviTest, ListsAndDeliversEveryFrameFfmpegDecodesOfTheCutFile)
{
  const CutAviCase& c = GetParam();
  if (!MediaFileAvailable(c.options))
    GTEST_SKIP() << "this FFmpeg cannot write " << c.options.encoder;
  const std::string whole = TempPath(std::string("cut_avi_") + c.name + ".avi");
  ASSERT_TRUE(WriteMediaFile(whole, c.options));
  const std::string bytes = fixtures::ReadFileBytes(whole);
  for (int tenths : {1, 5, 9}) {
    SCOPED_TRACE(testing::Message() << "cut at " << tenths << "0 %");
    const std::string cut = TempPath(std::string("cut_avi_") + c.name + "_" + std::to_string(tenths) + ".avi");
    ASSERT_TRUE(fixtures::WriteFileBytes(cut, bytes.substr(0, bytes.size() * static_cast<size_t>(tenths) / 10)));
    const std::vector<QImage> linear = DecodeAllFramesAsTheServiceConverts(cut);
    ASSERT_GE(linear.size(), 1u) << "the fixture itself";

    TVideoStream stream = OpenVideoStream(cut);
    ASSERT_NE(stream, nullptr);
    [&] {
      AVISTREAMINFOA info{};
      ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
      const int rows = static_cast<int>(linear.size());
      ASSERT_EQ(info.dwLength, static_cast<DWORD>(rows));
      QImage img;
      for (int r : FrameRequestOrder(rows)) {
        ASSERT_TRUE(GetVideoFrame(stream, img, r)) << "row " << r;
        ASSERT_EQ(img.size(), linear[static_cast<size_t>(r)].size()) << "row " << r;
        // What a picture cut short leaves out, FFmpeg fills from memory that differs from one
        // decode to the next (and with the number of threads): that one picture is shown, not
        // compared.
        if (r < rows - 1 || !c.decodesCut)
          EXPECT_EQ(PictureChecksum(img), PictureChecksum(linear[static_cast<size_t>(r)])) << "row " << r << " differs";
      }
    }();
    CloseVideoStream(stream);
  }
  EXPECT_EQ(AVIFileUseCount(), 0);
}

std::string CutCaseName(const ::testing::TestParamInfo<CutAviCase>& info)
{
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Codecs, CutAviTest,
                         ::testing::Values(CutAviCase{"h264_bframes", AviOf("libx264", 2)},
                                           CutAviCase{"h264", AviOf("libx264", 0)},
                                           CutAviCase{"mpeg4", AviOf("mpeg4", 0)},
                                           CutAviCase{"mpeg4_bframes", AviOf("mpeg4", 2)},
                                           CutAviCase{"mjpeg", AviOf("mjpeg", 0, "yuvj420p")},
                                           // FFmpeg refuses a picture cut short: the last whole one ends the stream.
                                           CutAviCase{"raw", AviOf("rawvideo", 0), false}),
                         CutCaseName);

} // namespace
