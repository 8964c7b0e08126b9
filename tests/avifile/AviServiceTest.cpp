// The FFmpeg AVI service: the stream information record, reference counting, the library's use
// count, and damaged files.

#include <gtest/gtest.h>

#include <QDir>
#include <cstring>
#include <thread>
#include <vector>

#include "fixtures/AviWriter.h"
#include "avifile/AviFile.h"
#include "engine/index/AviHeaderReader.h"
#include "support/TestMain.h"

namespace {

using fixtures::AviOptions;

// Writes small AVI files with the fixture writer and checks what the AVIFile-style calls and
// ParseAviFileStart report about them. InfoOf makes the whole trip for the record tests: open,
// take stream 0 of the wanted type, read its record, release the stream and then the file. The
// reference tests hold the handles themselves, because the counts returned by each release are
// what they compare. Getters hold streams and streams hold files, so the order of releases decides
// when each object goes away.
AVISTREAMINFOA InfoOf(const std::string& path, DWORD type = 0)
{
  // Zeroed so that a failed open or lookup hands back zeros: the callers' checks on stream type
  // and length then fail plainly instead of comparing garbage.
  AVISTREAMINFOA info{};
  PAVIFILE file = nullptr;
  if (AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr) != AVIERR_OK)
    return info;
  PAVISTREAM stream = nullptr;
  // The index is 0 within the wanted type; type 0 stands for any type, so the file's first stream
  // is taken whatever it carries.
  if (AVIFileGetStream(file, &stream, type, 0) == AVIERR_OK) {
    EXPECT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
    AVIStreamRelease(stream);
  }
  AVIFileRelease(file);
  return info;
}

TEST(AviServiceRecord, FieldsAreTheStreamHeaders)
{
  AviOptions o;
  o.frames = 5;
  // 30000/1001 is about 29.97 frames a second. Both numbers must come back as written, since a
  // rounded or reduced rate would shift times in long videos.
  o.rate = 30000;
  o.scale = 1001;
  o.suggestedBufferSize = 12345;
  o.rcFrame = fixtures::AviRect{0, 0, 320, 240}; // the header's rectangle wins over the format
  o.handler = MakeFourCC('D', 'I', 'B', ' ');
  const AVISTREAMINFOA info = InfoOf(fixtures::WriteAvi(TestTempDir(), "a.avi", o));
  EXPECT_EQ(info.fccType, streamtypeVIDEO);
  EXPECT_EQ(info.fccHandler, MakeFourCC('D', 'I', 'B', ' '));
  EXPECT_EQ(info.dwRate, 30000u);
  EXPECT_EQ(info.dwScale, 1001u);
  EXPECT_EQ(info.dwSuggestedBufferSize, 12345u);
  EXPECT_EQ(info.dwLength, 5u);
  EXPECT_EQ(info.rcFrame.left, 0);
  EXPECT_EQ(info.rcFrame.right, 320);
  EXPECT_EQ(info.rcFrame.bottom, 240);
}

TEST(AviServiceRecord, EmptyRectangleFallsBackToTheFormatsSize)
{
  // A top-down DIB carries a negative height in its format, and the rectangle must show 9 for both
  // orientations, never -9.
  for (bool topDown : {false, true}) {
    AviOptions o;
    o.width = 21;
    o.height = 9;
    o.topDown = topDown;
    o.rcFrame = fixtures::AviRect{};
    const AVISTREAMINFOA info = InfoOf(fixtures::WriteAvi(TestTempDir(), "a.avi", o));
    EXPECT_EQ(info.rcFrame.right, 21);
    EXPECT_EQ(info.rcFrame.bottom, 9) << "top-down " << topDown;
  }
}

// The length is the lesser of what the header declares and what the file really holds, with
// dropped frames counted as positions.
TEST(AviServiceRecord, LengthCountsPositionsTheFileHolds)
{
  struct LengthCase
  {
    const char* name;
    AviOptions o;
    DWORD want;
  };
  std::vector<LengthCase> cases;
  AviOptions drops;
  drops.frames = 8;
  drops.dropFrames = {2, 5};
  cases.push_back({"drops in the middle", drops, 8});
  AviOptions noIndexDrops = drops;
  noIndexDrops.index = false;
  // Position 7 is the last of 8. A length taken from the last real picture would give 7, so the
  // drop chunk itself has to be counted.
  noIndexDrops.dropFrames = {2, 7};
  cases.push_back({"no index, drop at the end", noIndexDrops, 8});
  AviOptions odml;
  odml.frames = 11;
  odml.openDml = true;
  cases.push_back({"OpenDML, two segments", odml, 11});
  AviOptions absurd;
  absurd.frames = 4;
  // The declared length is far above the 4 frames present, so the count found in the file wins.
  absurd.lengthOverride = 0xFFFFFFF0u;
  cases.push_back({"absurd declared length", absurd, 4});
  AviOptions shorter;
  shorter.frames = 6;
  // The other way round: 6 frames are present but 3 are declared, and here the declared length
  // wins.
  shorter.lengthOverride = 3;
  cases.push_back({"declared length shorter than the file", shorter, 3});
  AviOptions cut;
  cut.frames = 6;
  cut.index = false;
  // MakeAvi runs before truncateAt is set, so the size is that of the whole file. With no index
  // written, losing the last 20 bytes damages the sixth chunk and leaves 5 positions.
  cut.truncateAt = static_cast<int64_t>(fixtures::MakeAvi(cut).size()) - 20;
  cases.push_back({"last chunk cut short", cut, 5});
  for (const LengthCase& c : cases)
    EXPECT_EQ(InfoOf(fixtures::WriteAvi(TestTempDir(), "a.avi", c.o)).dwLength, c.want) << c.name;
}

TEST(AviServiceRecord, ShortRecordSizeFillsOnlyThatMuch)
{
  const std::string path = fixtures::WriteAvi(TestTempDir(), "a.avi", AviOptions{});
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &stream, 0, 0), AVIERR_OK);
  AVISTREAMINFOA info;
  // A recognisable fill, so that bytes the call did not write can be told from bytes it set to
  // zero.
  std::memset(&info, 0xAB, sizeof info);
  // Four bytes cover fccType and nothing more; the next field, fccHandler, must keep its fill.
  EXPECT_EQ(AVIStreamInfoA(stream, &info, 4), AVIERR_OK);
  EXPECT_EQ(info.fccType, streamtypeVIDEO);
  EXPECT_EQ(info.fccHandler, 0xABABABABu);
  EXPECT_NE(AVIStreamInfoA(stream, nullptr, 140), AVIERR_OK);
  AVIStreamRelease(stream);
  AVIFileRelease(file);
}

TEST(AviServiceStreams, AudioFirstStreamAndTypedLookup)
{
  AviOptions o;
  o.audioFirst = true;
  const std::string path = fixtures::WriteAvi(TestTempDir(), "a.avi", o);
  EXPECT_EQ(InfoOf(path).fccType, streamtypeAUDIO);
  EXPECT_EQ(InfoOf(path, streamtypeVIDEO).fccType, streamtypeVIDEO);

  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
  PAVISTREAM audio = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &audio, 0, 0), AVIERR_OK);
  EXPECT_EQ(AVIStreamGetFrameOpen(audio, nullptr), nullptr);
  // Starts as a non-null value, so that finding null afterwards proves the failing call cleared
  // it.
  PAVISTREAM none = reinterpret_cast<PAVISTREAM>(1);
  // The file has two streams, 0 and 1, so index 2 is the first one out of range.
  EXPECT_NE(AVIFileGetStream(file, &none, 0, 2), AVIERR_OK);
  EXPECT_EQ(none, nullptr);
  // With a type given, the index counts only streams of that type: video 0 exists and video 1 does
  // not, although the file does have a stream at position 1.
  EXPECT_NE(AVIFileGetStream(file, &none, streamtypeVIDEO, 1), AVIERR_OK);
  AVIStreamRelease(audio);
  AVIFileRelease(file);
}

TEST(AviServiceReferences, StreamKeepsFileAndGetterKeepsStream)
{
  AviOptions o;
  o.frames = 3;
  const std::string path = fixtures::WriteAvi(TestTempDir(), "a.avi", o);
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &stream, 0, 0), AVIERR_OK);
  PAVISTREAM again = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &again, 0, 0), AVIERR_OK);
  // A second lookup gives the same object with one more reference, so releasing it brings the
  // count back to 1.
  EXPECT_EQ(again, stream);
  EXPECT_EQ(AVIStreamRelease(again), 1u);
  EXPECT_EQ(AVIFileRelease(file), 1u); // the stream still holds it

  PGETFRAME getter = AVIStreamGetFrameOpen(stream, nullptr);
  ASSERT_NE(getter, nullptr);
  EXPECT_EQ(AVIStreamRelease(stream), 1u); // the getter still holds it
  const auto* bih = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(getter, 2));
  ASSERT_NE(bih, nullptr);
  EXPECT_EQ(bih->biSize, 40u);
  EXPECT_EQ(bih->biWidth, o.width);
  EXPECT_EQ(bih->biHeight, o.height); // bottom-up
  EXPECT_EQ(bih->biBitCount, 32);
  EXPECT_EQ(bih->biCompression, BI_RGB);
  // Bottom-up: the file's top-left pixel is in the last row.
  const auto* px = reinterpret_cast<const uint8_t*>(bih + 1) + size_t(o.height - 1) * o.width * 4;
  const QRgb want = fixtures::FixtureColor(2, 0, 0);
  // DIB pixels lie in memory as blue, green, red, which is why byte 0 is compared with blue.
  EXPECT_EQ(px[0], qBlue(want));
  EXPECT_EQ(px[1], qGreen(want));
  EXPECT_EQ(px[2], qRed(want));
  // This one close undoes the whole chain: the getter had the last reference to the stream, and
  // the stream the last one to the file.
  EXPECT_EQ(AVIStreamGetFrameClose(getter), AVIERR_OK);
  // Every object is gone: their handles are refused rather than followed.
  EXPECT_EQ(AVIStreamRelease(stream), 0u);
  EXPECT_EQ(AVIFileRelease(file), 0u);
  EXPECT_NE(AVIStreamGetFrameClose(getter), AVIERR_OK);
}

// Getters of their own opened and closed on several threads at once, as an export's and the
// scrub bar's beside the window's: each keeps the stream, and the stream's count comes back to
// the caller's one whatever the order.
TEST(AviServiceReferences, GettersOpenedAndClosedOnSeveralThreadsKeepTheCount)
{
  AviOptions o;
  o.frames = 3;
  const std::string path = fixtures::WriteAvi(TestTempDir(), "a.avi", o);
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &stream, 0, 0), AVIERR_OK);
  // From here the stream alone keeps the file open, so the threads below rely on nothing but the
  // stream's count.
  EXPECT_EQ(AVIFileRelease(file), 1u);
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([stream] {
      for (int i = 0; i < 100; ++i)
        if (PGETFRAME own = AVIStreamGetFrameOpenOwn(stream))
          AVIStreamGetFrameClose(own);
    });
  // The window's own getter meanwhile, on this thread alone.
  for (int i = 0; i < 100; ++i)
    if (PGETFRAME shared = AVIStreamGetFrameOpen(stream, nullptr))
      AVIStreamGetFrameClose(shared);
  // The joins must come before the release: a thread still running would use a stream that is
  // going away, and its getter would disturb the count.
  for (std::thread& thread : threads)
    thread.join();
  // A getter that failed to give back its reference would leave more than 0 here.
  EXPECT_EQ(AVIStreamRelease(stream), 0u) << "the getters left the stream's count as it was";
  EXPECT_EQ(AVIFileRelease(file), 0u);
}

TEST(AviServiceUseCount, CountsBeginsAndEnds)
{
  // The count belongs to the whole process, so an unmatched AVIFileInit earlier in the same run
  // would show up here.
  EXPECT_EQ(AVIFileUseCount(), 0);
  AVIFileInit();
  AVIFileInit();
  EXPECT_EQ(AVIFileUseCount(), 2);
  AVIFileExit();
  AVIFileExit();
  AVIFileExit(); // one end too many changes nothing
  EXPECT_EQ(AVIFileUseCount(), 0);
}

TEST(AviServiceOpen, FailuresGiveNoHandle)
{
  const QString dir = TestTempDir();
  std::vector<std::string> paths = {
      "", QDir(dir).filePath("missing.avi").toStdString(), dir.toStdString(),
      fixtures::WriteBytes(dir, "empty.avi", {}),
      fixtures::WriteBytes(dir, "text.avi", {'h', 'e', 'l', 'l', 'o', '\n'}),
  };
  // A RIFF file of another form (WAVE).
  std::vector<uint8_t> wave = fixtures::MakeAvi(AviOptions{});
  // In a RIFF file the form type follows the four letters and the 4-byte size, hence offset 8.
  std::memcpy(wave.data() + 8, "WAVE", 4);
  paths.push_back(fixtures::WriteBytes(dir, "wave.avi", wave));
  for (const std::string& p : paths) {
    // Non-null on entry, so the check for null below shows that each failure resets the caller's
    // handle.
    PAVIFILE file = reinterpret_cast<PAVIFILE>(1);
    EXPECT_NE(AVIFileOpenA(&file, p.c_str(), OF_READ, nullptr), AVIERR_OK) << p;
    EXPECT_EQ(file, nullptr);
  }
  EXPECT_NE(AVIFileOpenA(nullptr, paths[1].c_str(), OF_READ, nullptr), AVIERR_OK);
}

TEST(AviServiceOpen, ColonInTheNameIsAnOrdinaryCharacter)
{
  const std::string path = fixtures::WriteAvi(TestTempDir(), "http:clip.avi", AviOptions{});
  EXPECT_EQ(InfoOf(path).fccType, streamtypeVIDEO);
}

TEST(AviHeaderReader, ReadsStreamHeadersAndPalette)
{
  AviOptions o;
  o.audioFirst = true;
  o.bitCount = 8;
  o.rate = 12;
  const std::vector<uint8_t> bytes = fixtures::MakeAvi(o);
  AviHeader h;
  ASSERT_TRUE(ParseAviFileStart(bytes.data(), bytes.size(), h));
  ASSERT_EQ(h.streams.size(), 2u);
  EXPECT_EQ(h.streams[0].fccType, streamtypeAUDIO);
  // Audio was written first, so the video header is the second entry.
  const AviStreamHeader& v = h.streams[1];
  EXPECT_EQ(v.fccType, streamtypeVIDEO);
  EXPECT_EQ(v.dwRate, 12u);
  EXPECT_EQ(v.biWidth, o.width);
  EXPECT_EQ(v.biBitCount, 8);
  ASSERT_EQ(v.palette.size(), 256u);
  EXPECT_EQ(v.palette[77], fixtures::FixturePaletteColor(77));

  AviOptions d;
  d.openDml = true;
  d.frames = 9;
  const std::vector<uint8_t> odml = fixtures::MakeAvi(d);
  // The same header object is filled a second time, now from the OpenDML file.
  ASSERT_TRUE(ParseAviFileStart(odml.data(), odml.size(), h));
  EXPECT_TRUE(h.hasOdml);
  // OpenDML keeps a total over all segments beside the main header's count, which covers the first
  // segment; 9 is that total.
  EXPECT_EQ(h.odmlTotalFrames, 9u);
}

} // namespace
