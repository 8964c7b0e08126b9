// stillcut-export's WebP, AVIF and JPEG XL files and the EXIF of its stills, read back by
// programs that are not ours, from videos the ffmpeg program makes as phones make them.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

#include "ExportRun.h"
#include "export/PictureMetadata.h"
#include "fixtures/ForeignReaders.h"
#include "fixtures/PhoneVideo.h"
#include "fixtures/TestPictures.h"
#include "fixtures/TurnedVideo.h"
#include "support/TestMain.h"

namespace {

// Both the program under test and the foreign readers work inside the folder held in work, so the
// names given to Run are relative while those given to the readers are full paths.
struct PictureFormatsCliTest : ::testing::Test
{
  QString work = TestTempDir();

  // A skip in SetUp keeps the test's body from running, so the bodies below can call ffmpeg and
  // the decoders without checking for them again.
  void SetUp() override
  {
    if (!FfmpegProgramAvailable() || !ForeignReadersAvailable())
      GTEST_SKIP() << "ffmpeg, exiftool, dwebp, avifdec or djxl missing (scripts/deps.sh installs them)";
  }
  TRun Run(const QStringList& Args) const { return RunExport(work, Args); }
  // Hidden files are listed too, so a temporary file left behind under a dotted name breaks the
  // exact comparisons. A folder that does not exist gives an empty list, the same as an empty
  // folder.
  QStringList Entries(const QString& Folder) const
  {
    return QDir(work + "/" + Folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }
};

TEST_F(PictureFormatsCliTest, AnIphoneVideosStillsSayWhenWhereAndWithWhatInEveryFormat)
{
  ASSERT_TRUE(WritePhoneVideo(work + "/IMG_0001.mov", IphoneTags()));
  // The tags are read back from the video before any export. If ffmpeg did not store them, the
  // test stops here instead of blaming the exporter for missing EXIF.
  const QMap<QString, QString> landed = ProbedTags(work + "/IMG_0001.mov");
  ASSERT_EQ(landed.value("com.apple.quicktime.creationdate"), "2023-06-14T18:22:05+0200");
  ASSERT_EQ(landed.value("com.apple.quicktime.model"), "iPhone 12");
  for (const QString type : {"jpg", "png", "webp", "avif", "jxl"}) {
    SCOPED_TRACE(type.toStdString());
    // Row 38 starts 37 frames of a 25th of a second in: 1.48 s after the capture began.
    TRun run = Run({"-f", "38", "-t", type, "-o", "meta-" + type, "IMG_0001.mov"});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    ASSERT_EQ(Entries("meta-" + type), QStringList({"IMG_0001-000038." + type}));
    // 18:22:05 plus 1.48 s gives 18:22:06.480, and the offset +0200 of the video comes back as
    // +02:00.
    ExpectIphoneExif(ExiftoolTags(work + "/meta-" + type + "/IMG_0001-000038." + type),
                     "2023:06:14 18:22:06.480+02:00", "Video: IMG_0001.mov; Frame: 38; Time: 00:00:01.480");

    // --sans-meta: none of it.
    run = Run({"-f", "38", "-t", type, "--sans-meta", "-o", "plain-" + type, "IMG_0001.mov"});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const QJsonObject tags = ExiftoolTags(work + "/plain-" + type + "/IMG_0001-000038." + type);
    // Without this check, a reader that returned nothing would make the next comparison pass,
    // since no tags also means no EXIF keys.
    ASSERT_FALSE(tags.isEmpty());
    EXPECT_EQ(ExifKeys(tags), QStringList());
  }
  // Each frame its own moment: the first row is the capture time itself.
  const TRun run = Run({"-f", "1,26", "-t", "webp", "-o", "two", "IMG_0001.mov"});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(TagText(ExiftoolTags(work + "/two/IMG_0001-000001.webp"), "Composite:SubSecDateTimeOriginal"),
            "2023:06:14 18:22:05.000+02:00");
  EXPECT_EQ(TagText(ExiftoolTags(work + "/two/IMG_0001-000026.webp"), "Composite:SubSecDateTimeOriginal"),
            "2023:06:14 18:22:06.000+02:00");
}

TEST_F(PictureFormatsCliTest, LosslessFilesAreTheFrameExactlyAndQualityAndSizeAreTaken)
{
  ASSERT_TRUE(WritePhoneVideo(work + "/clip.mp4", {}, 10));
  TRun run = Run({"-f", "4", "-t", "png", "-o", "png", "clip.mp4"});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  // QImage's equality compares the pixel format as well as the pixels, so each side is converted
  // to RGB32 before the exact comparison below.
  const QImage frame = ReadPixels(work + "/png/clip-000004.png").convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(frame.size(), QSize(160, 120));
  for (const QString type : {"webp", "jxl"}) {
    SCOPED_TRACE(type.toStdString());
    run = Run({"-f", "4", "-t", type, "--sans-perte", "-o", "lossless", "clip.mp4"});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const QImage decoded = DecodedByItsReader(work + "/lossless/clip-000004." + type);
    ASSERT_EQ(decoded.size(), frame.size());
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), frame);
  }
  for (const QString type : {"webp", "avif", "jxl"}) {
    SCOPED_TRACE(type.toStdString());
    // Only the width is given: 160x120 brought to 80 wide is 80x60. The run after it differs by -q
    // alone, so the smaller file can be put down to the quality.
    run = Run({"-f", "4", "-t", type, "-q", "20", "--taille", "80x", "-o", "small", "clip.mp4"});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    run = Run({"-f", "4", "-t", type, "--taille", "80x", "-o", "default", "clip.mp4"});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const QString name = "/clip-000004." + type;
    EXPECT_EQ(DecodedByItsReader(work + "/small" + name).size(), QSize(80, 60));
    EXPECT_LT(QFile(work + "/small" + name).size(), QFile(work + "/default" + name).size());
  }
}

TEST_F(PictureFormatsCliTest, AFrameWiderThanWebpHoldsFailsNamingTheLimitAndLeavesNoFile)
{
  // The picture is 16400 wide, 17 pixels past the 16383 that WebP takes, and 16 high to keep it
  // small.
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=navy:size=16400x16:rate=5",
                          "-frames:v", "2", "-c:v", "ffv1", work + "/wide.mkv"});
  ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
  TRun run = Run({"-t", "webp", "-o", "out", "wide.mkv"});
  EXPECT_EQ(run.Status, 1);
  // The whole text is compared, so a second message or a trace of a progress bar would fail too.
  EXPECT_EQ(run.Err, "stillcut-export : impossible d'enregistrer « out/wide-000001.webp » : image trop grande pour "
                     "le format WebP : 16383 pixels de côté au plus, celle-ci en fait 16400 x 16\n");
  EXPECT_EQ(Entries("out"), QStringList()) << "no file, no temporary";
  // Smaller, it fits; AVIF and JPEG XL take it as it is.
  run = Run({"-t", "webp", "--taille", "16383x", "-o", "out", "wide.mkv"});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  for (const QString type : {"avif", "jxl"}) {
    run = Run({"-f", "1", "-t", type, "-o", "out", "wide.mkv"});
    EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  }
  // The three successful runs share one folder without -y because their names differ by extension.
  // WebP has two files because its run gives no -f and so takes both frames.
  EXPECT_EQ(Entries("out"), QStringList({"wide-000001.avif", "wide-000001.jxl", "wide-000001.webp", "wide-000002.webp"}));
}

} // namespace
