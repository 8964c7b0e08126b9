// The JPEG files: their markers and tables read from the bytes, their colours, and the match
// with libjpeg-turbo's own command-line encoder.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include "export/SaveBitmapAs.h"
#include "fixtures/TestPictures.h"
#include "support/TestMain.h"

namespace {

// These tests save generated pictures as JPEG files through SaveBitmapAs and examine the bytes in
// three ways. WriteJpeg hands the file's bytes to ParseSegments, which cuts them into markers and
// bodies for a check of the headers and tables, and to DecodeJpeg, which has libjpeg turn them
// back into RGB pixels. The last test gives the same pixels to cjpeg and wants an identical file,
// so its command-line options and the writer's settings must agree.
std::string Std(const QString& path)
{
  return QFile::encodeName(path).toStdString();
}

struct Segment
{
  uint8_t marker;
  std::vector<uint8_t> body; // without the length field
};

// The segments of a JPEG file in order, the entropy-coded data skipped; EOI last.
std::vector<Segment> ParseSegments(const std::vector<uint8_t>& b)
{
  // Malformed input is reported only by a short list: without the opening FF D8 it is empty, and a
  // bad segment ends it early, so the tests see missing markers.
  std::vector<Segment> segments;
  size_t at = 0;
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
    return segments;
  segments.push_back({0xD8, {}});
  at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF)
      return segments;
    const uint8_t marker = b[at + 1];
    // The big-endian length counts its own two bytes but not the marker. A length of 67 means 65
    // body bytes, from at + 4 up to at + 69.
    const size_t length = static_cast<size_t>(b[at + 2] << 8 | b[at + 3]);
    // A length below 2 would put the body's end before its start, and the second test keeps the
    // copy inside the file.
    if (length < 2 || at + 2 + length > b.size())
      return segments;
    segments.push_back({marker, std::vector<uint8_t>(b.begin() + static_cast<long>(at + 4),
                                                     b.begin() + static_cast<long>(at + 2 + length))});
    at += 2 + length;
    if (marker == 0xDA) {
      // Entropy-coded data: a 0xFF is followed by a stuffed 0 or, at the end, by EOI.
      while (at + 1 < b.size() && !(b[at] == 0xFF && b[at + 1] != 0x00))
        ++at;
      // EOI counts only as the very last two bytes. A scan cut short leaves at on the last byte,
      // so the size test fails before b[at + 1] is read.
      if (at + 2 == b.size() && b[at + 1] == 0xD9)
        segments.push_back({0xD9, {}});
      return segments;
    }
  }
  return segments;
}

struct Decoded
{
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

Decoded DecodeJpeg(const std::vector<uint8_t>& bytes)
{
  Decoded out;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  // The error handler must be in place before jpeg_create_decompress, which may already report
  // through it.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  // jpeg_read_header sets a default colour space, so this choice must follow it, and it must
  // precede jpeg_start_decompress, which acts on it.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    // jpeg_read_scanlines advances output_scanline, which moves both the loop and this pointer. At
    // width 37, row 2 starts at byte 2 * 37 * 3 = 222.
    JSAMPROW row = out.rgb.data() + static_cast<size_t>(cinfo.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

std::vector<uint8_t> WriteJpeg(const QImage& picture)
{
  const QString path = TestTempDir() + "/picture.jpg";
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_TRUE(SaveBitmapAs(Std(path), picture));
  return ReadFileBytes(path);
}

// The Huffman code counts of ITU-T T.81 Annex K, per table class and id.
const uint8_t StandardBits[2][2][16] = {
  {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
  {{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}, {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}},
};

TEST(JpegWriter, FileHoldsExactlyTheBaselineJfifMarkersAndTables)
{
  // One pixel fills a fraction of a 16x16 coding unit, and 37x23 leaves partial units at the right
  // and bottom edges.
  for (const QSize size : {QSize(1, 1), QSize(37, 23)}) {
    SCOPED_TRACE(size.width());
    const std::vector<uint8_t> bytes = WriteJpeg(MakeTestFrame(size.width(), size.height()));
    const std::vector<Segment> segments = ParseSegments(bytes);
    std::vector<uint8_t> markers;
    // Runs of the same marker are merged, so tables may share one segment or have one each. Their
    // number is checked after the loop.
    for (const Segment& s : segments)
      if (markers.empty() || markers.back() != s.marker)
        markers.push_back(s.marker);
    ASSERT_EQ(markers, std::vector<uint8_t>({0xD8, 0xE0, 0xDB, 0xC0, 0xC4, 0xDA, 0xD9}));

    int quantTables = 0, huffTables = 0;
    for (const Segment& s : segments) {
      const std::vector<uint8_t>& d = s.body;
      switch (s.marker) {
      case 0xE0:
        EXPECT_EQ(d, std::vector<uint8_t>({'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
        break;
      case 0xDB:
        // A table is one byte of precision and id followed by 64 steps, hence 65 bytes.
        for (size_t at = 0; at < d.size(); at += 65) {
          ASSERT_LE(at + 65, d.size());
          EXPECT_EQ(d[at] >> 4, 0) << "8-bit precision";
          EXPECT_EQ(d[at] & 15, quantTables);
          for (int i = 1; i <= 64; ++i)
            EXPECT_EQ(d[at + i], 1);
          ++quantTables;
        }
        break;
      case 0xC0:
        // Height comes before width, high byte first: 37x23 gives 0, 23, 0, 37. The first
        // component is sampled 2x2 with table 0, the other two 1x1 with table 1.
        EXPECT_EQ(d, std::vector<uint8_t>({8, static_cast<uint8_t>(size.height() >> 8), static_cast<uint8_t>(size.height()),
                                           static_cast<uint8_t>(size.width() >> 8), static_cast<uint8_t>(size.width()), 3,
                                           1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));
        break;
      case 0xC4:
        // A table's length depends on its contents, so the body moves at. Counts adding up to 12
        // give 1 + 16 + 12 = 29 bytes.
        for (size_t at = 0; at < d.size();) {
          ASSERT_LE(at + 17, d.size());
          const int tableClass = d[at] >> 4, id = d[at] & 15;
          // Both values index StandardBits, so they are checked before the loop reads it.
          ASSERT_LT(tableClass, 2);
          ASSERT_LT(id, 2);
          int count = 0;
          for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(d[at + 1 + i], StandardBits[tableClass][id][i]) << tableClass << "/" << id;
            count += d[at + 1 + i];
          }
          at += 17 + static_cast<size_t>(count);
          ++huffTables;
        }
        break;
      case 0xDA:
        EXPECT_EQ(d, std::vector<uint8_t>({3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}));
        break;
      }
    }
    EXPECT_EQ(quantTables, 2);
    EXPECT_EQ(huffTables, 4);

    const Decoded decoded = DecodeJpeg(bytes);
    EXPECT_EQ(decoded.width, size.width());
    EXPECT_EQ(decoded.height, size.height());
  }
}

TEST(JpegWriter, PureRedDecodesRedAndColoursKeepTheirPlace)
{
  // The colour edge at x = 16 lies on the border between two 16x16 coding units.
  QImage picture(32, 16, QImage::Format_RGB32);
  picture.fill(qRgb(255, 0, 0));
  // A blue right half: swapped red and blue would show on both sides.
  for (int y = 0; y < 16; ++y)
    for (int x = 16; x < 32; ++x)
      picture.setPixel(x, y, qRgb(0, 0, 255));
  const Decoded decoded = DecodeJpeg(WriteJpeg(picture));
  ASSERT_EQ(decoded.width, 32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      // The colours blur into each other near the edge, where the chroma is shared.
      if (x >= 12 && x < 20)
        continue;
      const uint8_t* p = &decoded.rgb[(static_cast<size_t>(y) * 32 + x) * 3];
      const bool red = x < 16;
      ASSERT_NEAR(p[0], red ? 255 : 0, 3) << x << "," << y;
      ASSERT_NEAR(p[1], 0, 3) << x << "," << y;
      ASSERT_NEAR(p[2], red ? 0 : 255, 3) << x << "," << y;
    }
}

TEST(JpegWriter, BytesEqualThoseOfLibjpegTurbosOwnEncoder)
{
  const QString cjpeg = QStringLiteral("/usr/bin/cjpeg");
  if (!QFileInfo(cjpeg).isExecutable())
    GTEST_SKIP() << "cjpeg is not installed";
  for (const QSize size : {QSize(1, 1), QSize(37, 23), QSize(64, 48)}) {
    SCOPED_TRACE(size.width());
    const QImage frame = MakeTestFrame(size.width(), size.height(), 5);
    const QString folder = TestTempDir();
    // The same pixels as a binary PPM, red first.
    std::vector<uint8_t> ppm;
    const std::string header = "P6\n" + std::to_string(size.width()) + " " + std::to_string(size.height()) + "\n255\n";
    ppm.assign(header.begin(), header.end());
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        const QRgb p = frame.pixel(x, y);
        ppm.insert(ppm.end(), {static_cast<uint8_t>(qRed(p)), static_cast<uint8_t>(qGreen(p)), static_cast<uint8_t>(qBlue(p))});
      }
    WriteFileBytes(folder + "/frame.ppm", ppm);
    QProcess process;
    process.start(cjpeg, {"-quality", "100", "-baseline", "-dct", "int", "-sample", "2x2,1x1,1x1",
                          "-outfile", folder + "/cjpeg.jpg", folder + "/frame.ppm"});
    // This is false when the program cannot start as well as when it takes over 30 seconds, and
    // the exit code means something only after it.
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    ASSERT_TRUE(SaveBitmapAs(Std(folder + "/ours.jpg"), frame));
    const std::vector<uint8_t> ours = ReadFileBytes(folder + "/ours.jpg");
    const std::vector<uint8_t> theirs = ReadFileBytes(folder + "/cjpeg.jpg");
    // Two empty vectors would compare equal, so the reference must hold something first.
    ASSERT_FALSE(theirs.empty());
    // Comparing inside EXPECT_TRUE keeps a failure message to the two sizes instead of a dump of
    // both files.
    EXPECT_TRUE(ours == theirs) << "ours " << ours.size() << " bytes, cjpeg " << theirs.size() << " bytes";
  }
}

} // namespace
