// Frames of uncompressed files made by the tests' own writer: every position, in every order,
// gives the written picture, and positions outside the stream give nothing.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <numeric>
#include <random>

#include "fixtures/AviWriter.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

// The name also becomes the test's own name in the suite, so each one must be unique and hold
// letters, digits and underscores alone, as GoogleTest requires.
struct Case
{
  const char* name;
  fixtures::AviOptions options;
};

// A case prints as its name in test listings and failures.
void PrintTo(const Case& c, std::ostream* os)
{
  *os << c.name;
}

// Sets the frame count before the edit runs, so a case that needs another length can override it.
// The plain function pointer accepts lambdas without captures only.
fixtures::AviOptions With(void (*edit)(fixtures::AviOptions&))
{
  fixtures::AviOptions o;
  o.frames = 7;
  edit(o);
  return o;
}

// Positions count from 0, so the usual 7 frames end at 6; the cases that drop 6 and 7 ask for 8
// frames to make those the last two. Width 13 at 24 bits gives rows of 39 bytes padded to 40, and
// width 7 at 8 bits gives 7 padded to 8. Every case needs at least 4 frames, because the order
// test asks for position 3.
const Case kCases[] = {
    {"bgr24_bottom_up", With([](fixtures::AviOptions&) {})},
    {"bgr24_top_down", With([](fixtures::AviOptions& o) { o.topDown = true; })},
    {"bgrx32_bottom_up", With([](fixtures::AviOptions& o) { o.bitCount = 32; })},
    {"bgrx32_top_down", With([](fixtures::AviOptions& o) { o.bitCount = 32; o.topDown = true; })},
    {"pal8_bottom_up", With([](fixtures::AviOptions& o) { o.bitCount = 8; })},
    {"pal8_top_down", With([](fixtures::AviOptions& o) { o.bitCount = 8; o.topDown = true; })},
    {"odd_width_rows_padded", With([](fixtures::AviOptions& o) { o.width = 13; o.height = 5; })},
    {"pal8_odd_width", With([](fixtures::AviOptions& o) { o.bitCount = 8; o.width = 7; })},
    {"drops", With([](fixtures::AviOptions& o) { o.dropFrames = {2, 3, 5}; })},
    {"drops_pal8", With([](fixtures::AviOptions& o) { o.bitCount = 8; o.dropFrames = {1}; })},
    {"drops_at_the_end", With([](fixtures::AviOptions& o) { o.frames = 8; o.dropFrames = {6, 7}; })},
    {"drops_at_the_end_opendml",
     With([](fixtures::AviOptions& o) { o.frames = 8; o.openDml = true; o.dropFrames = {3, 6, 7}; })},
    {"drops_at_the_end_no_index",
     With([](fixtures::AviOptions& o) { o.frames = 8; o.index = false; o.dropFrames = {6, 7}; })},
    {"palette_changes",
     With([](fixtures::AviOptions& o) { o.bitCount = 8; o.paletteChanges = {2, 4, 5}; })},
    {"palette_changes_no_index",
     With([](fixtures::AviOptions& o) { o.bitCount = 8; o.index = false; o.paletteChanges = {1, 4, 6}; })},
    {"palette_changes_and_drops",
     With([](fixtures::AviOptions& o) { o.bitCount = 8; o.paletteChanges = {0, 3}; o.dropFrames = {3, 6}; })},
    {"palette_change_after_audio",
     With([](fixtures::AviOptions& o) { o.bitCount = 8; o.audioFirst = true; o.paletteChanges = {3}; })},
    {"video_after_audio", With([](fixtures::AviOptions& o) { o.audioFirst = true; })},
    {"no_index", With([](fixtures::AviOptions& o) { o.index = false; o.dropFrames = {4}; })},
    {"no_index_audio", With([](fixtures::AviOptions& o) { o.index = false; o.audioFirst = true; })},
    {"opendml_two_segments", With([](fixtures::AviOptions& o) { o.openDml = true; o.frames = 9; })},
    {"opendml_no_idx1", With([](fixtures::AviOptions& o) { o.openDml = true; o.index = false; })},
    {"junk_chunks", With([](fixtures::AviOptions& o) { o.junk = true; })},
    {"rate_zero", With([](fixtures::AviOptions& o) { o.rate = 0; })},
};

class UncompressedFrames : public ::testing::TestWithParam<Case>
{
};

// Opens the fixture's stream; for a first audio stream that is not the video, so this suite
// reaches the video through the service directly.
PAVISTREAM OpenVideo(const std::string& path)
{
  // This use of the library passes to the returned stream and ends in CloseVideoStream; the
  // failure paths below have to give it back themselves.
  AVIFileInit();
  PAVIFILE file = nullptr;
  if (AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr) != AVIERR_OK) {
    AVIFileExit();
    return nullptr;
  }
  PAVISTREAM stream = nullptr;
  // The result is not looked at: stream starts out null, and the check below decides whether there
  // is one.
  AVIFileGetStream(file, &stream, streamtypeVIDEO, 0);
  // The file handle goes before any frame is read, so the tests also rely on the stream outliving
  // it.
  AVIFileRelease(file);
  if (!stream)
    AVIFileExit();
  return stream;
}

TEST_P(UncompressedFrames, EveryOrderGivesTheWrittenPicture)
{
  const fixtures::AviOptions& o = GetParam().options;
  const std::string path = fixtures::WriteAvi(TestTempDir(), "f.avi", o);
  TVideoStream s = OpenVideo(path);
  ASSERT_NE(s, nullptr);

  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfoA(s, &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.fccType, streamtypeVIDEO);
  // Has to hold before going on, since the positions below are built from o.frames.
  ASSERT_EQ(info.dwLength, static_cast<DWORD>(o.frames));

  std::vector<int> order(static_cast<size_t>(o.frames));
  std::iota(order.begin(), order.end(), 0);
  // The forward and reverse runs are copied out before order itself is shuffled. With 7 frames the
  // list comes to 7 + 7 + 7 + 6 = 27 requests.
  std::vector<int> all = order;                    // linear
  all.insert(all.end(), order.rbegin(), order.rend()); // reverse
  // A fixed seed repeats the same shuffle on every run, so a failure can be reproduced.
  std::mt19937 rng(7);
  std::shuffle(order.begin(), order.end(), rng);
  all.insert(all.end(), order.begin(), order.end()); // random
  // Asks twice running for the same frame, then jumps to the last one and back near the start.
  all.insert(all.end(), {3, 3, 0, 0, o.frames - 1, 1});  // repeated

  for (int i : all) {
    // A new null image for each request, so a picture left from the previous one cannot pass the
    // comparison.
    QImage img;
    ASSERT_TRUE(GetVideoFrame(s, img, i)) << "position " << i;
    EXPECT_EQ(img.format(), QImage::Format_RGB32);
    EXPECT_EQ(img, fixtures::ExpectedFrame(o, i)) << "position " << i;
  }
  CloseVideoStream(s);
  EXPECT_EQ(AVIFileUseCount(), 0);
}

TEST_P(UncompressedFrames, PositionsOutsideTheStreamLeaveTheBitmapAlone)
{
  const fixtures::AviOptions& o = GetParam().options;
  const std::string path = fixtures::WriteAvi(TestTempDir(), "f.avi", o);
  TVideoStream s = OpenVideo(path);
  ASSERT_NE(s, nullptr);
  QImage img(3, 2, QImage::Format_RGB32);
  img.fill(Qt::green);
  // Shares pixels with img until one of them is written through QImage, which then detaches it; a
  // change to img therefore shows as a difference.
  const QImage before = img;
  // With 7 frames these are -1, 7, 8 and both ends of the 32-bit range: 7 is the first position
  // past the end.
  for (int32_t bad : {-1, o.frames, o.frames + 1, INT32_MIN, INT32_MAX}) {
    EXPECT_FALSE(GetVideoFrame(s, img, bad)) << bad;
    EXPECT_EQ(img, before);
  }
  CloseVideoStream(s);
}

INSTANTIATE_TEST_SUITE_P(Table, UncompressedFrames, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
