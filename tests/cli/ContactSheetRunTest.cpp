// stillcut-export --planche: the sheet's rows, its file, its options and its refusals.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <gtest/gtest.h>

#include "export/ContactSheet.h"
#include "ClipExportTest.h"
#include "ExportRun.h"
#include "fixtures/CodecAvi.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

std::string Std(const QString& s)
{
  return QFile::encodeName(s).toStdString();
}

using ContactSheetRunTest = TClipExportTest;

// The mean colour of Area.
QColor Mean(const QImage& Image, const QRect& Area)
{
  // The sums are 64 bits wide, so a large area cannot overflow them. QRect's bottom and right are
  // the last row and column inside it, hence the <= in both loops.
  int64_t r = 0, g = 0, b = 0, n = 0;
  for (int y = Area.top(); y <= Area.bottom(); ++y)
    for (int x = Area.left(); x <= Area.right(); ++x) {
      const QRgb p = Image.pixel(x, y);
      r += qRed(p);
      g += qGreen(p);
      b += qBlue(p);
      ++n;
    }
  // An empty area has no pixel to divide by and gives an invalid colour.
  return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

} // namespace

TEST_F(ContactSheetRunTest, TheSheetShowsTheFramesSpreadOverTheLengthEachInItsPlace)
{
  // Tiles at 0.04, 0.12, ..., 0.44 s: rows 2, 4, ..., 12 as the list numbers them.
  TRun run = Run({"--list", "--planche", "2x3", "clip.avi"});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  // The length is cut into six equal parts of 0.08 s and each tile takes the middle of its part:
  // tile k stands at 0.08k + 0.04 s, so k = 2 gives 0.20 s, which is row 6.
  EXPECT_EQ(run.Out, "2\t00:00:00.040\n4\t00:00:00.120\n6\t00:00:00.200\n8\t00:00:00.280\n10\t00:00:00.360\n"
                     "12\t00:00:00.440\n");

  run = Run({"--planche", "2x3", "-t", "png", "-o", "out", "clip.avi"});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
  // The whole folder is compared, so a stray frame file beside the sheet would fail too.
  EXPECT_EQ(QDir(work + "/out").entryList(QDir::Files), QStringList({"clip-planche.png"}));
  const QImage sheet(work + "/out/clip-planche.png");
  // 2x3 is columns by lines: two columns for six tiles. 240 is the tile width expected when
  // --taille is not given.
  const TSheetLayout layout = ContactSheetLayout(2, 6, QSize(64, 48), 240);
  // The tiles' rectangles are read from the sheet below, so a wrong size has to stop the test
  // here.
  ASSERT_EQ(sheet.size(), layout.Size);
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    // Above the time's band, the tile is its frame, scaled.
    const QRect tile = layout.Tile(k);
    // The top three quarters of the tile are compared, since the time is drawn over the bottom of
    // it.
    const QRect above(tile.left(), tile.top(), tile.width(), tile.height() * 3 / 4);
    // Frame counts from 0 and the list from 1: tile 2 is row 6, so Frame(5).
    const QImage frame = Frame(2 * k + 1).scaled(tile.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The scaled frame starts at its own origin, so the same area is taken there without the
    // tile's offset.
    const QColor got = Mean(sheet, above), want = Mean(frame, QRect(0, 0, above.width(), above.height()));
    EXPECT_NEAR(got.red(), want.red(), 6);
    EXPECT_NEAR(got.green(), want.green(), 6);
    EXPECT_NEAR(got.blue(), want.blue(), 6);
  }
  // Its provenance names the video and no frame.
  const QImageReader reader(work + "/out/clip-planche.png");
  EXPECT_EQ(reader.text("Video"), "clip.avi");
  EXPECT_TRUE(reader.text("Frame").isEmpty());

  // Not replaced without -y; the tile's width from --taille, the quality from -q.
  run = Run({"--planche", "2x3", "-t", "png", "-o", "out", "clip.avi"});
  // The same command again finds its own file: status 1, where a usage error gives 2.
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(run.Err.contains(QString::fromUtf8("1 fichier existe déjà (« out/clip-planche.png »)")))
      << run.Err.toStdString();
  // Without -t the sheet is a JPEG, so the PNG already in the folder is not in its way and -y is
  // not needed.
  run = Run({"--planche", "2x3", "--taille", "120x", "-q", "60", "-o", "out", "clip.avi"});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(QImageReader(work + "/out/clip-planche.jpg").size(), ContactSheetLayout(2, 6, QSize(64, 48), 120).Size);
  QProcess identify;
  // ImageMagick's identify reads the quality back from the JPEG itself. It has to be installed:
  // when it cannot start, the wait below fails.
  identify.start("identify", {"-format", "%Q", work + "/out/clip-planche.jpg"});
  ASSERT_TRUE(identify.waitForFinished(30000));
  EXPECT_EQ(identify.readAllStandardOutput(), "60");
}

TEST_F(ContactSheetRunTest, WithARuleTheSheetLaysOutTheRowsItChose)
{
  TRun run = Run({"--list", "--planche", "2x2", "-f", "3-7", "clip.avi"});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  // Five rows for a grid of four places: with a rule, the rows chosen decide the number of tiles,
  // and the 2x2 does not cut them to four.
  EXPECT_EQ(run.Out.count('\n'), 5);
  // Row 3 starts after two frames of 40 ms.
  EXPECT_TRUE(run.Out.startsWith("3\t00:00:00.080\n"));
  run = Run({"--planche", "2x2", "--every", "4", "clip.avi"});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  // Rows 1, 5 and 9: two a line, two lines.
  EXPECT_EQ(QImageReader(work + "/clip-planche.jpg").size(), ContactSheetLayout(2, 3, QSize(64, 48), 240).Size);
}

TEST_F(ContactSheetRunTest, OptionsASheetCannotTakeAreRefusedBeforeAnythingIsWritten)
{
  struct Case { QStringList args; const char* refusal; };
  // A bare --planche takes the next word as its value, so its refusal quotes the video's name. The
  // first case checks the full sentence, the next ones just the value quoted at its end.
  const Case cases[] = {
    {{"--planche", "0x2"}, "--planche demande des colonnes et des rangées, de 1 à 100 chacune (4x5), pas « 0x2 »"},
    {{"--planche", "4"}, "pas « 4 »"},
    {{"--planche", "4x5x"}, "pas « 4x5x »"},
    {{"--planche", "101x1"}, "pas « 101x1 »"},
    {{"--planche"}, "pas « clip.avi »"},
    {{"--planche", "4x5", "--info"}, "--info n'écrit rien : il ne se combine pas avec --planche"},
    {{"--planche", "4x5", "--manifeste", "m.csv"}, "--manifeste liste des images"},
    {{"--planche", "4x5", "-t", "png16"}, "--planche ne se combine pas avec -t png16"},
    {{"--planche", "4x5", "--taille", "x100"}, "--taille est la largeur d'une case"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const TRun run = Run(c.args + QStringList {"clip.avi"});
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.refusal))) << run.Err.toStdString();
    // The video alone is left in the folder: no sheet, and no m.csv from the manifest case.
    EXPECT_EQ(QDir(work).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList({"clip.avi"}));
  }
}

TEST_F(ContactSheetRunTest, ASheetForEachVideoOfAFolderAndReprendreSkipsThoseWritten)
{
  ASSERT_TRUE(QDir().mkpath(work + "/in"));
  ASSERT_TRUE(QFile::copy(clip, work + "/in/one.avi"));
  ASSERT_TRUE(QFile::copy(clip, work + "/in/two.avi"));
  TRun run = Run({"--planche", "3x1", "--jobs", "2", "-o", "sheets", "in"});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  // entryList sorts by name, so the order in which the two jobs end does not matter.
  EXPECT_EQ(QDir(work + "/sheets").entryList(QDir::Files), QStringList({"one-planche.jpg", "two-planche.jpg"}));
  // With one sheet gone and the other kept, the second run has one video to do and one to skip,
  // and it needs no -y for the sheet that is there.
  ASSERT_TRUE(QFile::remove(work + "/sheets/two-planche.jpg"));
  run = Run({"--planche", "3x1", "--reprendre", "-o", "sheets", "in"});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(run.Err, QString::fromUtf8("2 vidéos, 1 traitée, 0 en échec, 1 déjà faite\n"));
  EXPECT_EQ(QDir(work + "/sheets").entryList(QDir::Files), QStringList({"one-planche.jpg", "two-planche.jpg"}));
}
