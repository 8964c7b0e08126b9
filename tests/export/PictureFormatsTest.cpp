// WebP, AVIF and JPEG XL files, read back by each format's own decoder: lossy near the frame and
// lossless exactly, transparency kept, the quality and the largest size taken, and a frame an
// encoder cannot take refused with a reason and nothing left behind.
#include <QDir>
#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

#include "export/ExportFrames.h"
#include "export/ExportNames.h"
#include "export/PictureFile.h"
#include "export/SaveBitmapAs.h"
#include "fixtures/CodecAvi.h"
#include "fixtures/ForeignReaders.h"
#include "fixtures/TestPictures.h"
#include "support/TestMain.h"

namespace {

std::string Std(const QString& path)
{
  return QFile::encodeName(path).toStdString();
}

// A picture a lossy coder has something to do with but keeps close: gradients, a disc, text.
// With Alpha, its transparency goes from opaque at the left to clear at the right, and a clear
// corner keeps a colour under it.
QImage PhotoLikePicture(int Width, int Height, bool Alpha)
{
  QImage picture(Width, Height, Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      const int a = Alpha ? 255 - x * 255 / std::max(1, Width - 1) : 255;
      picture.setPixel(x, y, qRgba(x * 255 / Width, y * 255 / Height, (x + y) * 127 / (Width + Height) + 64, a));
    }
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setBrush(QColor(230, 40, 40, Alpha ? 200 : 255));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPoint(Width / 3, Height / 2), Height / 4, Height / 4);
  painter.setPen(QColor(10, 10, 10, 255));
  painter.drawText(QRect(0, 0, Width, Height / 3), Qt::AlignCenter, QStringLiteral("Stillcut 42"));
  painter.end();
  if (Alpha)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        picture.setPixel(Width - 1 - x, y, qRgba(12, 34, 56, 0));
  return picture;
}

// PSNR of the colours, in dB (99 for the same colours).
double ColourPsnr(const QImage& Original, const QImage& Decoded)
{
  double sum = 0;
  for (int y = 0; y < Original.height(); ++y)
    for (int x = 0; x < Original.width(); ++x) {
      const QRgb p = Original.pixel(x, y);
      const QRgb q = Decoded.pixel(x, y);
      // Colour where there is some to see: a clear pixel's colour is nobody's business.
      if (qAlpha(p) == 0)
        continue;
      const int d[] = {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)};
      sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    }
  const double mse = sum / (3.0 * Original.width() * Original.height());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

int LargestAlphaError(const QImage& Original, const QImage& Decoded)
{
  int largest = 0;
  for (int y = 0; y < Original.height(); ++y)
    for (int x = 0; x < Original.width(); ++x)
      largest = std::max(largest, std::abs(qAlpha(Original.pixel(x, y)) - qAlpha(Decoded.pixel(x, y))));
  return largest;
}

struct FormatsTest : ::testing::Test
{
  void SetUp() override
  {
    if (!ForeignReadersAvailable())
      GTEST_SKIP() << "dwebp, avifdec, djxl or exiftool missing (scripts/deps.sh installs them)";
  }
  QString work = TestTempDir();
};

TEST(PictureKinds, TheNewExtensionsNameTheirKindsAndThePlainWriterLeavesThemAlone)
{
  const QString work = TestTempDir();
  struct Case { const char* name; TPictureKind kind; const char* extension; };
  for (const Case& c : {Case{"a.webp", TPictureKind::Webp, ".webp"}, Case{"a.WebP", TPictureKind::Webp, ".webp"},
                        Case{"a.avif", TPictureKind::Avif, ".avif"}, Case{"a.AVIF", TPictureKind::Avif, ".avif"},
                        Case{"a.jxl", TPictureKind::Jxl, ".jxl"}, Case{"a.JXL", TPictureKind::Jxl, ".jxl"},
                        Case{"a.jpegxl", TPictureKind::None, ""}, Case{"a.web", TPictureKind::None, ""},
                        Case{"a.avi", TPictureKind::None, ""}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PictureKindOf(c.name), c.kind);
    EXPECT_EQ(PictureKindExtension(c.kind), c.extension);
    // SaveBitmapAs writes BMP, JPEG and PNG only, as it always has.
    EXPECT_FALSE(SaveBitmapAs(Std(work + "/" + c.name), MakeTestFrame(4, 3)));
  }
  EXPECT_TRUE(QDir(work).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(ExportFileName("/v/clip.mov", 41, TPictureKind::Jxl), "clip-000042.jxl");
}

TEST_F(FormatsTest, EachFormatsOwnDecoderReadsTheFrameBackLossyNearItLosslessExactlyItsAlphaKept)
{
  // Lossy files of this small picture with its sharp text come within 32 dB at the defaults; their
  // alpha is coded losslessly, but by libjxl 0.7, which has no setting for it, only nearly.
  struct Case { const char* name; bool lossless; double psnr; int alphaError; };
  const Case cases[] = {
      {"lossy.webp", false, 32, 0}, {"lossless.webp", true, 99, 0}, {"lossy.avif", false, 32, 0},
      {"lossy.jxl", false, 32, 12}, {"lossless.jxl", true, 99, 0},
      // Asked lossless, AVIF stays lossy: only WebP and JPEG XL have the choice.
      {"asked-lossless.avif", true, 32, 0},
  };
  for (bool alpha : {false, true}) {
    const QImage picture = PhotoLikePicture(160, 90, alpha);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (alpha ? " with alpha" : " opaque"));
      const QString path = work + (alpha ? "/alpha-" : "/opaque-") + c.name;
      TWriteOptions options;
      options.Lossless = c.lossless;
      std::string failure;
      ASSERT_TRUE(WritePictureFile(Std(path), picture, options, failure)) << failure;
      const QImage decoded = DecodedByItsReader(path);
      ASSERT_EQ(decoded.size(), picture.size());
      EXPECT_EQ(decoded.hasAlphaChannel(), alpha);
      if (c.psnr == 99) {
        // Every pixel, the colour under the clear corner included.
        EXPECT_EQ(decoded, picture);
        continue;
      }
      EXPECT_GE(ColourPsnr(picture, decoded), c.psnr);
      EXPECT_LT(ColourPsnr(picture, decoded), 99) << "lossy";
      if (alpha)
        EXPECT_LE(LargestAlphaError(picture, decoded), c.alphaError) << "the transparency is kept";
    }
  }
}

TEST_F(FormatsTest, TheQualityChosenIsTheOneEncodedAndDeeperPicturesAreTaken)
{
  const QImage picture = PhotoLikePicture(320, 180, false);
  for (TPictureKind kind : {TPictureKind::Webp, TPictureKind::Avif, TPictureKind::Jxl}) {
    SCOPED_TRACE(PictureKindExtension(kind));
    std::vector<double> psnr;
    std::vector<qint64> sizes;
    for (int quality : {20, 60, 100}) {
      const QString path = work + QStringLiteral("/q%1").arg(quality) + QString::fromStdString(PictureKindExtension(kind));
      TWriteOptions options;
      *QualityField(options, kind) = quality;
      options.JpegQuality = 1; // another kind's quality changes nothing
      std::string failure;
      ASSERT_TRUE(WritePictureFile(Std(path), picture, options, failure)) << failure;
      psnr.push_back(ColourPsnr(picture, DecodedByItsReader(path)));
      sizes.push_back(QFile(path).size());
    }
    EXPECT_LT(psnr[0], psnr[1]);
    EXPECT_LT(psnr[1], psnr[2]);
    EXPECT_LT(sizes[0], sizes[1]);
    EXPECT_LT(sizes[1], sizes[2]);
    // A picture of 16 bits a channel is written at 8, its alpha kept.
    QImage deep = PhotoLikePicture(64, 48, true).convertToFormat(QImage::Format_RGBA64);
    const QString path = work + "/deep" + QString::fromStdString(PictureKindExtension(kind));
    TWriteOptions options;
    options.Lossless = true;
    std::string failure;
    ASSERT_TRUE(WritePictureFile(Std(path), deep, options, failure)) << failure;
    const QImage decoded = DecodedByItsReader(path);
    ASSERT_EQ(decoded.size(), deep.size());
    EXPECT_TRUE(decoded.hasAlphaChannel());
    EXPECT_GE(ColourPsnr(deep.convertToFormat(QImage::Format_ARGB32), decoded), kind == TPictureKind::Avif ? 25 : 99);
  }
}

TEST_F(FormatsTest, AnExportWritesTheNewFormatsAtTheirLargestSizeUnderTheirNames)
{
  CodecAviOptions o;
  o.codec = CodecAviCodec::H264;
  o.frames = 6;
  o.width = 320;
  o.height = 180;
  const std::string video = Std(work + "/wide.avi");
  ASSERT_TRUE(WriteCodecAvi(video, o));
  for (TPictureKind kind : {TPictureKind::Webp, TPictureKind::Avif, TPictureKind::Jxl}) {
    SCOPED_TRACE(PictureKindExtension(kind));
    TExportRequest request;
    request.VideoFileName = video;
    request.Rows = {0, 2, 5};
    request.Folder = Std(work + "/out" + QString::fromStdString(PictureKindExtension(kind)));
    request.Kind = kind;
    request.FileOptions.MaxSize = TMaxSize {160, 0};
    request.NamePattern = "{nom}_{image}";
    ASSERT_EQ(ExportFrames(request).Failure, "");
    const QString ext = QString::fromStdString(PictureKindExtension(kind));
    EXPECT_EQ(QDir(QString::fromStdString(request.Folder)).entryList(QDir::Files),
              QStringList({"wide_1" + ext, "wide_3" + ext, "wide_6" + ext}));
    EXPECT_EQ(DecodedByItsReader(QString::fromStdString(request.Folder) + "/wide_3" + ext).size(), QSize(160, 90));
  }
}

TEST_F(FormatsTest, TinyAndOddSizesAreWrittenAndAnEmptyPictureGivesAnEmptyFile)
{
  for (const char* ext : {".webp", ".avif", ".jxl"}) {
    for (QSize size : {QSize(1, 1), QSize(3, 2), QSize(17, 9)}) {
      SCOPED_TRACE(std::string(ext) + " " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
      const QString path = work + QStringLiteral("/%1x%2").arg(size.width()).arg(size.height()) + ext;
      std::string failure;
      ASSERT_TRUE(WritePictureFile(Std(path), MakeTestFrame(size.width(), size.height()), TWriteOptions(), failure))
          << failure;
      EXPECT_EQ(DecodedByItsReader(path).size(), size);
    }
    std::string failure;
    const QString empty = work + "/empty" + ext;
    ASSERT_TRUE(WritePictureFile(Std(empty), QImage(), TWriteOptions(), failure)) << failure;
    EXPECT_EQ(QFile(empty).size(), 0);
  }
}

TEST_F(FormatsTest, AFrameTooLargeForWebpFailsNamingTheLimitAndLeavesNothingBehind)
{
  QImage wide(16384, 4, QImage::Format_RGB32);
  wide.fill(qRgb(40, 80, 120));
  const QString path = work + "/wide.webp";
  std::string failure;
  EXPECT_FALSE(WritePictureFile(Std(path), wide, TWriteOptions(), failure));
  EXPECT_EQ(failure, "Impossible d'enregistrer « " + Std(path) +
                         " » : image trop grande pour le format WebP : 16383 pixels de côté au plus, celle-ci en fait "
                         "16384 x 4");
  EXPECT_TRUE(QDir(work).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no file, no temporary";
  // An existing file of that name stays as it was; a tall frame fails the same way.
  WriteFileBytes(path, {1, 2, 3});
  EXPECT_FALSE(WritePictureFile(Std(path), wide.transformed(QTransform().rotate(90)), TWriteOptions(), failure));
  EXPECT_NE(failure.find("16383 pixels de côté au plus, celle-ci en fait 4 x 16384"), std::string::npos) << failure;
  EXPECT_EQ(ReadFileBytes(path), std::vector<uint8_t>({1, 2, 3}));
  EXPECT_EQ(QDir(work).entryList(QDir::Files | QDir::Hidden), QStringList({"wide.webp"}));
  // WebP's largest side itself is taken, and the other formats take the wider frame.
  EXPECT_TRUE(WritePictureFile(Std(work + "/edge.webp"), wide.copy(0, 0, 16383, 4), TWriteOptions(), failure))
      << failure;
  for (const char* name : {"/wide.avif", "/wide.jxl"})
    EXPECT_TRUE(WritePictureFile(Std(work + name), wide, TWriteOptions(), failure)) << failure;
}

} // namespace
