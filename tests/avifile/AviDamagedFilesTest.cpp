// Damaged and hostile files: the service refuses them or fails a frame, and never crashes, hangs
// or allocates beyond the file's own size (the sanitizers watch over the last part).

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "fixtures/AviWriter.h"
#include "avifile/AviFile.h"
#include "engine/index/AviHeaderReader.h"
#include "support/TestMain.h"

namespace {

using fixtures::AviOptions;

// Opens the file's video stream and asks for every frame it claims plus one; returns how many
// were delivered, or -1 when the file did not open or had no video stream.
int DecodeEverything(const std::string& path)
{
  PAVIFILE file = nullptr;
  if (AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr) != AVIERR_OK)
    return -1;
  PAVISTREAM stream = nullptr;
  const HRESULT r = AVIFileGetStream(file, &stream, streamtypeVIDEO, 0);
  AVIFileRelease(file);
  if (r != AVIERR_OK)
    return -1;
  AVISTREAMINFOA info{};
  AVIStreamInfoA(stream, &info, sizeof info);
  int delivered = 0;
  if (PGETFRAME g = AVIStreamGetFrameOpen(stream, nullptr)) {
    const LONG n = static_cast<LONG>(std::min<DWORD>(info.dwLength, 64));
    for (LONG i = n; i >= 0; --i)
      if (const auto* bih = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(g, i))) {
        EXPECT_GT(bih->biWidth, 0);
        EXPECT_GT(bih->biHeight, 0);
        ++delivered;
      }
    AVIStreamGetFrameClose(g);
  }
  AVIStreamRelease(stream);
  return delivered;
}

TEST(AviDamagedFiles, TruncatedAtEveryLength)
{
  for (bool audio : {false, true}) {
    AviOptions o;
    o.frames = 3;
    o.width = 3;
    o.height = 2;
    o.audioFirst = audio;
    o.dropFrames = {1};
    const std::vector<uint8_t> whole = fixtures::MakeAvi(o);
    const QString dir = TestTempDir();
    // Every length through the header list, then a sample of the rest.
    for (size_t n = 0; n < whole.size(); n += n < 400 ? 1 : 5) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
      const int got = DecodeEverything(fixtures::WriteBytes(dir, "cut.avi", cut));
      EXPECT_LE(got, 3) << "cut at " << n;
    }
  }
}

TEST(AviDamagedFiles, OpenDmlTruncatedInTheSecondSegment)
{
  AviOptions o;
  o.openDml = true;
  o.frames = 6;
  o.width = 2;
  o.height = 2;
  const std::vector<uint8_t> whole = fixtures::MakeAvi(o);
  const QString dir = TestTempDir();
  for (size_t n = whole.size() / 2; n < whole.size(); n += 3) {
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
    EXPECT_LE(DecodeEverything(fixtures::WriteBytes(dir, "cut.avi", cut)), 6) << n;
  }
}

TEST(AviDamagedFiles, RandomBytesOverwritten)
{
  AviOptions o;
  o.frames = 4;
  o.width = 4;
  o.height = 3;
  o.bitCount = 8;
  const std::vector<uint8_t> whole = fixtures::MakeAvi(o);
  const QString dir = TestTempDir();
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bad = whole;
    const int hits = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < hits; ++k)
      bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
    EXPECT_LE(DecodeEverything(fixtures::WriteBytes(dir, "bad.avi", bad)), 64) << round;
  }
}

// Patches the video format's width and height in a fixture file.
std::vector<uint8_t> WithFormatSize(int32_t width, int32_t height)
{
  AviOptions o;
  o.frames = 2;
  std::vector<uint8_t> bytes = fixtures::MakeAvi(o);
  const uint8_t strf[] = {'s', 't', 'r', 'f'};
  auto it = std::search(bytes.begin(), bytes.end(), strf, strf + 4);
  EXPECT_NE(it, bytes.end());
  const size_t at = static_cast<size_t>(it - bytes.begin()) + 8;
  std::memcpy(&bytes[at + 4], &width, 4);
  std::memcpy(&bytes[at + 8], &height, 4);
  return bytes;
}

TEST(AviDamagedFiles, AbsurdDimensionsDeliverNothing)
{
  const QString dir = TestTempDir();
  const std::pair<int32_t, int32_t> sizes[] = {
      {0, 12}, {16, 0}, {-16, 12}, {100000, 100000}, {30000, 8000}, {16, INT32_MIN}, {INT32_MAX, 1}};
  for (auto [w, h] : sizes)
    EXPECT_LE(DecodeEverything(fixtures::WriteBytes(dir, "big.avi", WithFormatSize(w, h))), 0)
        << w << "x" << h;
}

TEST(AviDamagedFiles, ZeroWidthFramesDeliverNothing)
{
  AviOptions o;
  o.width = 0;
  o.rcFrame = fixtures::AviRect{};
  EXPECT_LE(DecodeEverything(fixtures::WriteAvi(TestTempDir(), "w0.avi", o)), 0);
}

TEST(AviDamagedFiles, IndexPointingPastTheEndOrElsewhere)
{
  AviOptions o;
  o.frames = 4;
  std::vector<uint8_t> bytes = fixtures::MakeAvi(o);
  const uint8_t idx1[] = {'i', 'd', 'x', '1'};
  auto it = std::search(bytes.begin(), bytes.end(), idx1, idx1 + 4);
  ASSERT_NE(it, bytes.end());
  const size_t first = static_cast<size_t>(it - bytes.begin()) + 8;
  const uint32_t far = 0x7FFFFFF0u, huge = 0xFFFFFFF0u, wrong = 4;
  std::memcpy(&bytes[first + 8], &far, 4);        // entry 0: offset past the end
  std::memcpy(&bytes[first + 16 + 12], &huge, 4); // entry 1: size past the end
  std::memcpy(&bytes[first + 32 + 8], &wrong, 4); // entry 2: points into the header list
  const int got = DecodeEverything(fixtures::WriteBytes(TestTempDir(), "idx.avi", bytes));
  EXPECT_GE(got, 0);
  EXPECT_LE(got, 4);
}

TEST(AviDamagedFiles, HeaderListSizesPastTheEnd)
{
  const std::vector<uint8_t> good = fixtures::MakeAvi(AviOptions{});
  // Every 32-bit field of the first 300 bytes set to a size far past the end, one at a time.
  for (size_t at = 4; at + 4 <= 300 && at + 4 <= good.size(); at += 4) {
    std::vector<uint8_t> bad = good;
    const uint32_t huge = 0xFFFFFFF7u;
    std::memcpy(&bad[at], &huge, 4);
    AviHeader h;
    ParseAviFileStart(bad.data(), bad.size(), h);
    EXPECT_LE(h.streams.size(), 1u);
  }
}

} // namespace
