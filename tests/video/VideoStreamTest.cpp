// The video layer's own rules: empty handles, streams that are not video, the library's use count,
// closing, and the conversion of the service's bitmap into the frame bitmap.

#include <gtest/gtest.h>

#include <QDir>
#include <cstring>
#include <vector>

#include "fixtures/AviWriter.h"
#include "support/TestMain.h"
#include "video/DeviceBitmap.h"
#include "video/VideoStream.h"

namespace {

// Builds a new image on each call, so a comparison with Marker() holds even if an earlier copy was
// written over. The 5 by 4 size matches the bitmap in the sharing test at the end.
QImage Marker()
{
  QImage img(5, 4, QImage::Format_RGB32);
  img.fill(qRgb(1, 2, 3));
  return img;
}

TEST(VideoStream, EmptyHandleGivesFalseAndKeepsTheBitmap)
{
  QImage img = Marker();
  EXPECT_FALSE(GetVideoFrame(nullptr, img, 0));
  EXPECT_EQ(img, Marker());
  // A named variable, because CloseVideoStream sets the caller's handle to null.
  TVideoStream empty = nullptr;
  CloseVideoStream(empty);
  EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(AVIFileUseCount(), 0);
}

TEST(VideoStream, OpensTheFirstVideoStreamWhenTheSoundComesFirst)
{
  fixtures::AviOptions o;
  o.audioFirst = true;
  TVideoStream s = OpenVideoStream(fixtures::WriteAvi(TestTempDir(), "a.avi", o));
  ASSERT_NE(s, nullptr);
  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfoA(s, &info, sizeof info), AVIERR_OK);
  EXPECT_EQ(info.fccType, streamtypeVIDEO);
  EXPECT_EQ(info.dwLength, static_cast<DWORD>(o.frames));
  QImage img = Marker();
  // The marker goes in and has to be replaced in full: size, format and pixels are those of the
  // fixture's frame 2.
  EXPECT_TRUE(GetVideoFrame(s, img, 2));
  EXPECT_EQ(img, fixtures::ExpectedFrame(o, 2));
  CloseVideoStream(s);
  EXPECT_EQ(AVIFileUseCount(), 0);
}

TEST(VideoStream, AFileWithoutVideoGivesAnEmptyHandle)
{
  fixtures::AviOptions o;
  o.audioFirst = true;
  o.video = false;
  EXPECT_EQ(OpenVideoStream(fixtures::WriteAvi(TestTempDir(), "sound.avi", o)), nullptr);
  // An open that finds no video has to give back the use it took, as there is no handle left to
  // close.
  EXPECT_EQ(AVIFileUseCount(), 0);
}

TEST(VideoStream, UseCountFollowsOpenHandles)
{
  const QString dir = TestTempDir();
  const std::string good = fixtures::WriteAvi(dir, "good.avi", fixtures::AviOptions{});
  const std::string missing = QDir(dir).filePath("missing.avi").toStdString();
  // Four bytes only: the file starts like an AVI but ends before the size that follows the RIFF
  // tag.
  const std::string notAvi = fixtures::WriteBytes(dir, "x.avi", {'R', 'I', 'F', 'F'});
  // A file that opens but has no stream.
  fixtures::AviOptions none;
  std::vector<uint8_t> noStream = fixtures::MakeAvi(none);
  const uint8_t strl[] = {'s', 't', 'r', 'l'};
  // Finds the first stream list tag. Overwriting its four letters with four others keeps every
  // chunk size and offset valid, so only the recognition of the stream is lost.
  auto it = std::search(noStream.begin(), noStream.end(), strl, strl + 4);
  ASSERT_NE(it, noStream.end());
  std::memcpy(&*it, "xxxx", 4);
  const std::string streamless = fixtures::WriteBytes(dir, "nostream.avi", noStream);

  EXPECT_EQ(OpenVideoStream(missing), nullptr);
  EXPECT_EQ(OpenVideoStream(""), nullptr);
  EXPECT_EQ(OpenVideoStream(notAvi), nullptr);
  EXPECT_EQ(OpenVideoStream(streamless), nullptr);
  // Checked after all four failures together: a use kept by any one of them would show here.
  EXPECT_EQ(AVIFileUseCount(), 0);

  // Two handles on one file count as two uses, and the failed open that follows must leave that
  // count at 2.
  TVideoStream a = OpenVideoStream(good);
  TVideoStream b = OpenVideoStream(good);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(AVIFileUseCount(), 2);
  EXPECT_EQ(OpenVideoStream(missing), nullptr);
  EXPECT_EQ(AVIFileUseCount(), 2);
  CloseVideoStream(a);
  EXPECT_EQ(a, nullptr);
  CloseVideoStream(a); // closing twice releases once
  EXPECT_EQ(AVIFileUseCount(), 1);
  QImage img;
  EXPECT_TRUE(GetVideoFrame(b, img, 1)); // the other handle is untouched
  EXPECT_EQ(img, fixtures::ExpectedFrame(fixtures::AviOptions{}, 1));
  CloseVideoStream(b);
  EXPECT_EQ(AVIFileUseCount(), 0);
}

// A service that delivers a fixed packed bitmap for every frame.
class FixedFrameService final : public IAviService
{
public:
  // The header with the pixel rows straight after it. GetFrame hands out a pointer into this
  // vector, so it must not be resized while a caller reads the frame.
  std::vector<uint8_t> dib;
  // Getters open at the moment: GetFrameOpen adds one and GetFrameClose takes one off, so 0 after
  // a call means that they were paired.
  int getters = 0;

  void FileInit() override { ++uses; }
  void FileExit() override { --uses; }
  // The service's own address serves as file, stream and getter handle. It only has to be
  // non-null, as no method here looks behind a handle.
  HRESULT FileOpen(PAVIFILE* f, const char*, UINT, const void*) override
  {
    *f = reinterpret_cast<PAVIFILE>(this);
    return AVIERR_OK;
  }
  HRESULT FileGetStream(PAVIFILE, PAVISTREAM* s, DWORD, LONG) override
  {
    *s = reinterpret_cast<PAVISTREAM>(this);
    return AVIERR_OK;
  }
  ULONG FileRelease(PAVIFILE) override { return 0; }
  // Releasing frees nothing: the service belongs to the test, which must keep it alive until the
  // stream is closed.
  ULONG StreamRelease(PAVISTREAM) override { return 0; }
  // Reports success without filling the structure, so the caller sees whatever it put there
  // itself.
  HRESULT StreamInfo(PAVISTREAM, AVISTREAMINFOA*, LONG) override { return AVIERR_OK; }
  PGETFRAME GetFrameOpen(PAVISTREAM, const BITMAPINFOHEADER*) override
  {
    ++getters;
    return reinterpret_cast<PGETFRAME>(this);
  }
  void* GetFrame(PGETFRAME, LONG) override { return dib.data(); }
  HRESULT GetFrameClose(PGETFRAME) override
  {
    --getters;
    return AVIERR_OK;
  }
  int UseCount() const override { return uses; }
  int uses = 0;
};

// Adds neither row padding nor colour masks; the caller includes them in pixels. A negative height
// marks rows stored from the top down.
std::vector<uint8_t> PackedDib(int width, int height, int bits, DWORD compression,
                               const std::vector<uint8_t>& pixels)
{
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  h.biCompression = compression;
  std::vector<uint8_t> out(40);
  std::memcpy(out.data(), &h, 40);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

TEST(VideoStream, UnreadableBitmapGivesTrueAndAnEmptyBitmap)
{
  FixedFrameService service;
  // At 16 bits a row of 2 pixels takes 4 bytes, so two rows are 8; the other 12 are the three
  // colour masks that follow the header with BI_BITFIELDS.
  service.dib = PackedDib(2, 2, 16, BI_BITFIELDS, std::vector<uint8_t>(8 + 12));
  IAviService* previous = SetAviService(&service);
  TVideoStream s = OpenVideoStream("anything.avi");
  QImage img = Marker();
  // True with a null image means that the service gave a frame which CreateDeviceBitmap does not
  // convert; false would have left the marker in place.
  EXPECT_TRUE(GetVideoFrame(s, img, 0));
  EXPECT_TRUE(img.isNull());
  EXPECT_EQ(service.getters, 0); // the getter lives inside one call
  CloseVideoStream(s);
  EXPECT_EQ(service.uses, 0);
  // Restored after the stream is closed, so that the close still reaches the service that opened
  // it.
  SetAviService(previous);
}

TEST(DeviceBitmap, RowOrderAndPadding)
{
  // 3x2 at 24 bits: rows of 9 bytes padded to 12. Pixel (x, y) of the upright picture has
  // blue x, green y, red 200.
  auto rows24 = [](bool topDown) {
    // Two rows of 12 bytes. The filler stays in the 3 padding bytes of each row, so a conversion
    // that took rows as 9 bytes long would pick it up as colour.
    std::vector<uint8_t> px(24, 0xEE);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        // Bottom-up storage puts picture row 0 in stored row 1: pixel (2, 0) then starts at byte 1
        // * 12 + 2 * 3 = 18, but at byte 6 when top-down.
        const int stored = topDown ? y : 1 - y;
        uint8_t* p = &px[static_cast<size_t>(stored * 12 + x * 3)];
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = 200;
      }
    return px;
  };
  QImage want(3, 2, QImage::Format_RGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      want.setPixel(x, y, qRgb(200, y, x));
  for (bool topDown : {false, true}) {
    const std::vector<uint8_t> dib = PackedDib(3, topDown ? -2 : 2, 24, BI_RGB, rows24(topDown));
    BITMAPINFOHEADER h;
    // Copied out instead of cast, since a byte vector holds no header object to refer to.
    std::memcpy(&h, dib.data(), 40);
    const QImage got = CreateDeviceBitmap(h, dib.data() + 40);
    EXPECT_EQ(got.format(), QImage::Format_RGB32);
    EXPECT_EQ(got, want) << "top-down " << topDown;
  }
  // 32 bits: the fourth byte is not alpha; the result is opaque.
  const std::vector<uint8_t> px32 = {10, 20, 30, 0, 40, 50, 60, 0};
  const std::vector<uint8_t> dib = PackedDib(2, 1, 32, BI_RGB, px32);
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), 40);
  const QImage got = CreateDeviceBitmap(h, dib.data() + 40);
  ASSERT_EQ(got.size(), QSize(2, 1));
  // The bytes are stored blue, green, red, so 10, 20, 30 reads as red 30, green 20, blue 10.
  EXPECT_EQ(got.pixel(0, 0), qRgb(30, 20, 10));
  EXPECT_EQ(got.pixel(1, 0), qRgb(60, 50, 40));
}

// The frame bitmap takes the place of the previous picture: in its memory when no other image
// shares it, never by writing over an image someone else still holds.
TEST(DeviceBitmap, WritesIntoThePreviousPictureOnlyWhenNoOneSharesIt)
{
  // The unused fourth bytes differ, 0 and 7, yet both pixels have to come out opaque.
  const std::vector<uint8_t> px32 = {10, 20, 30, 0, 40, 50, 60, 7};
  const std::vector<uint8_t> dib = PackedDib(2, 1, 32, BI_RGB, px32);
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), 40);
  auto expectFrame = [](const QImage& img) {
    ASSERT_EQ(img.size(), QSize(2, 1));
    EXPECT_EQ(img.format(), QImage::Format_RGB32);
    EXPECT_EQ(img.pixel(0, 0), qRgb(30, 20, 10));
    EXPECT_EQ(img.pixel(1, 0), qRgb(60, 50, 40));
  };

  QImage alone(2, 1, QImage::Format_RGB32);
  alone.fill(qRgb(1, 2, 3));
  // Taken with constBits, which never detaches, and before the move, so that it can be compared
  // with the result's memory.
  const uchar* memory = alone.constBits();
  const QImage reused = CreateDeviceBitmap(h, dib.data() + 40, std::move(alone));
  expectFrame(reused);
  EXPECT_EQ(reused.constBits(), memory);

  QImage shared(2, 1, QImage::Format_RGB32);
  shared.fill(qRgb(1, 2, 3));
  // A second owner of the pixels: isDetached is now false for shared, and the conversion has to
  // allocate.
  const QImage holder = shared;
  expectFrame(CreateDeviceBitmap(h, dib.data() + 40, std::move(shared)));
  EXPECT_EQ(holder.pixel(0, 0), qRgb(1, 2, 3));
  EXPECT_EQ(holder.pixel(1, 0), qRgb(1, 2, 3));

  // Another width, another format and no pixels at all: each leads to a new image with the same
  // result.
  for (const QImage& other : {QImage(3, 1, QImage::Format_RGB32), QImage(2, 1, QImage::Format_ARGB32), QImage()})
    expectFrame(CreateDeviceBitmap(h, dib.data() + 40, QImage(other)));
}

TEST(VideoStream, BitmapSharedWithAnotherImageLeavesThatImageAlone)
{
  FixedFrameService service;
  // 5 * 4 pixels of 4 bytes, the marker's own size and format, so only the sharing with shown
  // speaks against writing into its memory.
  service.dib = PackedDib(5, 4, 32, BI_RGB, std::vector<uint8_t>(5 * 4 * 4, 0x80));
  IAviService* previous = SetAviService(&service);
  TVideoStream s = OpenVideoStream("anything.avi");
  QImage img = Marker();
  const QImage shown = img; // the picture on show holds the same pixels
  EXPECT_TRUE(GetVideoFrame(s, img, 0));
  EXPECT_EQ(img.pixel(0, 0), qRgb(0x80, 0x80, 0x80));
  EXPECT_EQ(shown, Marker());
  CloseVideoStream(s);
  SetAviService(previous);
}

} // namespace
