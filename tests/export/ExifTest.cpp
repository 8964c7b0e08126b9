// The EXIF every kind of file carries, as exiftool reads it: the capture time moved on by the
// frame's time, the place, the camera, the program and the provenance; none when asked for none;
// and where in each file it sits.
#include <QFile>
#include <gtest/gtest.h>

#include <libdeflate.h>

#include "export/ExifBlock.h"
#include "export/PictureFile.h"
#include "fixtures/ForeignReaders.h"
#include "fixtures/PhoneVideo.h"
#include "fixtures/TestPictures.h"
#include "support/ProcessLocale.h"
#include "support/TestMain.h"

namespace {

std::string Std(const QString& path)
{
  return QFile::encodeName(path).toStdString();
}

// Reads four bytes, most significant first, as PNG stores lengths and checksums. The caller must
// make sure that at + 3 is inside the vector. The first byte is cast before its shift because a
// value of 0x80 or more would not fit a signed int.
uint32_t Big32(const std::vector<uint8_t>& b, size_t at)
{
  return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// Row 41 of an iPhone's "été.mov", 1.64 s into it.
TPictureMetadata PhoneFrame()
{
  TPictureMetadata metadata {"été.mov", 41, 1'640'000, {}};
  TCaptureTime time;
  TCapturePlace place;
  // EXPECT and not ASSERT: gtest's fatal checks need a function that returns void.
  EXPECT_TRUE(ParseCaptureTime("2023-06-14T18:22:05+0200", time));
  EXPECT_TRUE(ParseIso6709("+48.8577+002.2950+035.000/", place));
  metadata.Capture = {time, place, "Apple", "iPhone 12"};
  return metadata;
}

struct ExifTest : ::testing::Test
{
  void SetUp() override
  {
    // A skip in SetUp keeps the test's body from running, so the tests of this fixture can call
    // the readers without checking again.
    if (!ForeignReadersAvailable())
      GTEST_SKIP() << "exiftool, dwebp, avifdec or djxl missing (scripts/deps.sh installs them)";
  }
  QString work = TestTempDir();
};

TEST_F(ExifTest, EveryKindButBmpCarriesTheCaptureTheCameraAndTheProvenance)
{
  // Each pass writes the same five paths again, so the checks after the loop read the files of the
  // last pass. An ASSERT in here leaves only the lambda, not the whole test.
  ForEachTextLocale([this] {
    for (const char* name : {"a.jpg", "a.png", "a.webp", "a.avif", "a.jxl"}) {
      SCOPED_TRACE(name);
      const QString path = work + "/" + name;
      TWriteOptions options;
      options.Metadata = PhoneFrame();
      std::string failure;
      ASSERT_TRUE(WritePictureFile(Std(path), MakeTestFrame(48, 32), options, failure)) << failure;
      const QJsonObject tags = ExiftoolTags(path);
      // 18:22:05 plus 1.640 s gives 18:22:06 here and 640 in the sub-second tag. The hour stays
      // the local one of the video; the +02:00 is stated beside it, not subtracted.
      EXPECT_EQ(TagText(tags, "ExifIFD:DateTimeOriginal"), "2023:06:14 18:22:06");
      EXPECT_EQ(TagText(tags, "ExifIFD:SubSecTimeOriginal"), "640");
      EXPECT_EQ(TagText(tags, "ExifIFD:OffsetTimeOriginal"), "+02:00");
      ExpectIphoneExif(tags, "2023:06:14 18:22:06.640+02:00", "Video: été.mov; Frame: 42; Time: 00:00:01.640");
    }
  });
  // The provenance of before is there too.
  EXPECT_NE(ExiftoolTags(work + "/a.jpg")["File:Comment"].toString().indexOf("Frame: 42"), -1);
  EXPECT_EQ(TagText(ExiftoolTags(work + "/a.png"), "PNG:Frame"), "42");
}

TEST_F(ExifTest, WhatTheVideoDoesNotSayIsLeftOutAndNoMetadataMeansNoExif)
{
  // The southern and western hemispheres, below sea level; no offset known; no camera.
  TPictureMetadata metadata {"clip.mp4", 0, 0, {}};
  TCaptureTime time;
  TCapturePlace place;
  ASSERT_TRUE(ParseCaptureTime("2021-03-04T05:06:07", time));
  ASSERT_TRUE(ParseIso6709("-33.8688-070.6693-012.5/", place));
  metadata.Capture.Time = time;
  metadata.Capture.Place = place;
  // A time of -1 means unknown, unlike the 0 above, which is a real position. The description
  // expected below therefore ends at the frame, with no time after it.
  TPictureMetadata bare {"clip.mp4", 0, -1, {}};
  for (const char* name : {"a.jpg", "a.png", "a.webp", "a.avif", "a.jxl"}) {
    SCOPED_TRACE(name);
    TWriteOptions options;
    options.Metadata = metadata;
    std::string failure;
    ASSERT_TRUE(WritePictureFile(Std(work + "/south-" + name), MakeTestFrame(16, 8), options, failure)) << failure;
    QJsonObject tags = ExiftoolTags(work + "/south-" + name);
    EXPECT_EQ(TagText(tags, "ExifIFD:DateTimeOriginal"), "2021:03:04 05:06:07");
    // The fraction is written even when it is zero, with its three digits.
    EXPECT_EQ(TagText(tags, "ExifIFD:SubSecTimeOriginal"), "000");
    EXPECT_FALSE(tags.contains("ExifIFD:OffsetTimeOriginal"));
    // EXIF keeps coordinates as magnitudes with a separate hemisphere or sea level reference. The
    // composite tags join the two, so a wrong reference shows up here as a wrong sign.
    EXPECT_NEAR(tags["Composite:GPSLatitude"].toDouble(), -33.8688, 1e-6);
    EXPECT_NEAR(tags["Composite:GPSLongitude"].toDouble(), -70.6693, 1e-6);
    EXPECT_NEAR(tags["Composite:GPSAltitude"].toDouble(), -12.5, 1e-6);
    EXPECT_FALSE(tags.contains("IFD0:Make") || tags.contains("IFD0:Model"));

    // A video that says nothing: the program and the provenance only, never the export's date.
    options.Metadata = bare;
    ASSERT_TRUE(WritePictureFile(Std(work + "/bare-" + name), MakeTestFrame(16, 8), options, failure)) << failure;
    tags = ExiftoolTags(work + "/bare-" + name);
    EXPECT_EQ(TagText(tags, "IFD0:ImageDescription"), "Video: clip.mp4; Frame: 1");
    EXPECT_EQ(TagText(tags, "IFD0:Orientation"), "1");
    for (const char* absent : {"ExifIFD:DateTimeOriginal", "ExifIFD:CreateDate", "IFD0:ModifyDate", "GPS:GPSLatitude"})
      EXPECT_FALSE(tags.contains(absent)) << absent;

    // No metadata at all: no EXIF.
    options.Metadata.reset();
    ASSERT_TRUE(WritePictureFile(Std(work + "/none-" + name), MakeTestFrame(16, 8), options, failure)) << failure;
    tags = ExiftoolTags(work + "/none-" + name);
    // Without this check, a file that exiftool could not read would pass for one without EXIF.
    ASSERT_FALSE(tags.isEmpty());
    EXPECT_EQ(ExifKeys(tags), QStringList());
  }
}

// Needs no fixture: the bytes are walked here, so this test runs even where the foreign readers
// are missing.
TEST(ExifPlacement, JpegHasItsApp1AfterJfifAndPngItsExifChunkBeforeThePixels)
{
  const QString work = TestTempDir();
  TWriteOptions options;
  options.Metadata = PhoneFrame();
  std::vector<uint8_t> tiff;
  std::string failure;
  // The block is built apart from the files and then looked for in both, so building it twice from
  // the same metadata must give the same bytes.
  ASSERT_TRUE(BuildExifBlock(*options.Metadata, tiff, failure)) << failure;
  ASSERT_GT(tiff.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(tiff.begin(), tiff.begin() + 4), std::vector<uint8_t>({'I', 'I', 42, 0}));

  ASSERT_TRUE(WritePictureFile(Std(work + "/a.jpg"), MakeTestFrame(8, 8), options, failure)) << failure;
  const std::vector<uint8_t> jpeg = ReadFileBytes(work + "/a.jpg");
  // SOI, APP0 JFIF (16 + 2 bytes), then APP1: "Exif\0\0" and the block.
  ASSERT_GT(jpeg.size(), 30 + tiff.size());
  // 2 bytes of SOI and 18 of APP0 put the next marker at offset 20.
  EXPECT_EQ(jpeg[20], 0xFF);
  EXPECT_EQ(jpeg[21], 0xE1);
  // The segment's length counts its own 2 bytes and the 6 of the prefix, but not the marker. It is
  // big-endian even though the block inside is little-endian.
  EXPECT_EQ(static_cast<size_t>(jpeg[22] << 8 | jpeg[23]), 2 + 6 + tiff.size());
  // The explicit 6 keeps both null bytes, where a plain literal would end at the first.
  EXPECT_EQ(std::string(jpeg.begin() + 24, jpeg.begin() + 30), std::string("Exif\0\0", 6));
  EXPECT_EQ(std::vector<uint8_t>(jpeg.begin() + 30, jpeg.begin() + 30 + static_cast<long>(tiff.size())), tiff);

  ASSERT_TRUE(WritePictureFile(Std(work + "/a.png"), MakeTestFrame(8, 8), options, failure)) << failure;
  const std::vector<uint8_t> png = ReadFileBytes(work + "/a.png");
  std::vector<std::string> chunks;
  // Chunks start after the 8-byte signature. Each takes 12 bytes (length, type, checksum) plus its
  // data: IHDR at 8 holds 13 bytes, so the next chunk is at 8 + 12 + 13 = 33.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = Big32(png, at);
    chunks.emplace_back(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8);
    // Must come before the checksum is read, or a wrong length would send the reads past the end.
    ASSERT_LE(at + 12 + length, png.size());
    // The checksum covers the type and the data but not the length field, hence the start at + 4
    // and the size length + 4.
    EXPECT_EQ(Big32(png, at + 8 + length), libdeflate_crc32(0, png.data() + at + 4, length + 4)) << chunks.back();
    // Here the block stands bare, without the "Exif" prefix that JPEG needs. A file lacking the
    // chunk would skip this comparison; the list below catches that.
    if (chunks.back() == "eXIf")
      EXPECT_EQ(std::vector<uint8_t>(png.begin() + static_cast<long>(at) + 8,
                                     png.begin() + static_cast<long>(at + 8 + length)),
                tiff);
    at += 12 + length;
  }
  // The whole list is compared, so a chunk that is added, repeated or moved fails the test, as
  // would pixels split over two IDAT chunks.
  EXPECT_EQ(chunks, std::vector<std::string>({"IHDR", "eXIf", "sRGB", "iTXt", "iTXt", "iTXt", "iTXt", "IDAT", "IEND"}));
}

} // namespace
