// Times and rates as stillcut-export reads and writes them: one text for a frame's start in every
// place it is written, which typed back finds that frame; times in -f (in seconds, blanks between
// items, the comma that could be a decimal one, minutes and seconds past 59, the video's end);
// and videos whose headers leave out or misstate their rate opening as they do everywhere else.
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExportRun.h"
#include "app/GoTo.h"
#include "fixtures/AviWriter.h"
#include "fixtures/RateFiles.h"
#include "support/TestMain.h"
#include "video/FrameTime.h"
#include "video/TimeText.h"
#include "video/VideoStream.h"

namespace {

const QString& Folder()
{
  static const QString folder = TestTempDir();
  return folder;
}

// An AVI of frames 16x12 pictures at rate / scale, written once for the whole program.
QString Clip(const char* name, int frames, uint32_t rate, uint32_t scale)
{
  const QString path = QDir(Folder()).filePath(name);
  if (!QFile::exists(path)) {
    fixtures::AviOptions o;
    o.frames = frames;
    o.rate = rate;
    o.scale = scale;
    fixtures::WriteAvi(Folder(), name, o);
  }
  return path;
}

// The rows (from 1) that --list prints, in order.
std::vector<int> ListedRows(const QString& out)
{
  std::vector<int> rows;
  for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
    rows.push_back(line.section('\t', 0, 0).toInt());
  return rows;
}

std::vector<int> Range(int first, int last)
{
  std::vector<int> rows;
  for (int row = first; row <= last; ++row)
    rows.push_back(row);
  return rows;
}

// Every place a frame's start is written gives one text: --list, the manifest, {temps} (its colons
// as dashes), the PNG's provenance and the window's; typed back into -f and into "Aller à", that
// text finds its own frame. 29.97 frames a second start between two milliseconds.
TEST(FrameTimeTexts, EveryTextOfAFramesStartIsOneAndFindsThatFrame)
{
  const int frames = 40;
  const QString video = Clip("ntsc.avi", frames, 30000, 1001);
  const QString out = QDir(Folder()).filePath("ntsc-stills");
  const TRun written = RunExport(Folder(), {"-t", "png", "--nom", "{image}_{temps}", "--manifeste", "ntsc.csv",
                                            "-o", out, video});
  ASSERT_EQ(written.Status, 0) << written.Err.toStdString();
  const TRun listed = RunExport(Folder(), {"--list", video});
  ASSERT_EQ(listed.Status, 0) << listed.Err.toStdString();
  const QStringList lines = listed.Out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), frames);
  QFile csv(QDir(Folder()).filePath("ntsc.csv"));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QStringList manifest = QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(manifest.size(), frames + 1);

  TVideoStream stream = OpenVideoStream(video.toStdString());
  ASSERT_NE(stream, nullptr);
  const auto startOf = [stream](int32_t row) { return GetVideoFrameTime(stream, row); };
  QStringList times;
  for (int row = 0; row < frames; ++row) {
    SCOPED_TRACE(row + 1);
    const QString time = QString::fromStdString(FrameTimeText(startOf(row)));
    EXPECT_EQ(lines[row], QString::number(row + 1) + '\t' + time);
    const QStringList fields = manifest[row + 1].split(',');
    ASSERT_GE(fields.size(), 4);
    EXPECT_EQ(fields[3], time) << "the manifest's time";
    QString dashes = time;
    dashes.replace(':', '-');
    const QString file = QStringLiteral("%1/%2_%3.png").arg(out).arg(row + 1).arg(dashes);
    EXPECT_EQ(fields[0], QFileInfo(file).fileName()) << "{temps}";
    EXPECT_EQ(QImageReader(file).text("Time"), time) << "the provenance";
    EXPECT_EQ(GoToRowIndex(ParseGoTo(time.toStdString()), frames, startOf), row) << "Aller à " << time.toStdString();
    times << time.mid(3); // m:ss.mmm, as -f reads it
  }
  CloseVideoStream(stream);
  const TRun found = RunExport(Folder(), {"--list", "-f", times.join(','), video});
  ASSERT_EQ(found.Status, 0) << found.Err.toStdString();
  EXPECT_EQ(ListedRows(found.Out), Range(1, frames)) << "each time typed back into -f finds its own frame";
}

struct TListCase
{
  const char* list;
  std::vector<int> rows;  // the rows (from 1) listed; empty: refused
  const char* refusal;    // the reason, when refused
};

void PrintTo(const TListCase& c, std::ostream* os)
{
  *os << c.list;
}

class TimeListTest : public ::testing::TestWithParam<TListCase>
{
};

// A video of exactly 5 minutes, a frame a second: row N starts at N - 1 seconds.
TEST_P(TimeListTest, ListsTheRowsOrSaysWhyNot)
{
  const TListCase& c = GetParam();
  const QString video = Clip("minutes.avi", 300, 1, 1);
  const TRun run = RunExport(Folder(), {"--list", "-f", c.list, video});
  if (c.refusal) {
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, QString("stillcut-export : %1\nEssayez « stillcut-export -h ».\n").arg(QString::fromUtf8(c.refusal)));
    EXPECT_EQ(run.Out, QString());
  } else {
    EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_EQ(ListedRows(run.Out), c.rows);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, TimeListTest,
    ::testing::Values(
        // Seconds, as --every reads them.
        TListCase {"272s", {273}, nullptr}, TListCase {"272.5s", {273}, nullptr},
        TListCase {"10s-12s", {11, 12, 13}, nullptr}, TListCase {"0s-2", {1, 2}, nullptr},
        TListCase {"5s,7", {6, 7}, nullptr},
        // Blanks separate items as commas do.
        TListCase {"4:32 5", {5, 273}, nullptr}, TListCase {"1 , 3", {1, 3}, nullptr},
        TListCase {" 2  4:00\t9 ", {2, 9, 241}, nullptr},
        // A comma after a fraction, or between two times, is no decimal comma.
        TListCase {"4:32.5,5", {5, 273}, nullptr}, TListCase {"0:05,0:07", {6, 8}, nullptr},
        TListCase {"0:01-0:02,1:00", {2, 3, 61}, nullptr},
        // A comma right after whole seconds and before a number, or after a number and before whole
        // seconds, could be the French decimal comma: refused, with both ways to write it.
        TListCase {"4:32,5", {},
                   "« 4:32,5 » est ambigu : écrivez 4:32.5 pour un instant, ou 4:32 5 pour l'instant 4:32 puis "
                   "l'image 5"},
        TListCase {"0:10-0:20,5-9", {},
                   "« 0:20,5 » est ambigu : écrivez 0:20.5 pour un instant, ou 0:20 5 pour l'instant 0:20 puis "
                   "l'image 5"},
        TListCase {"272,5s", {},
                   "« 272,5s » est ambigu : écrivez 272.5s pour un instant, ou 272 5s pour l'image 272 puis "
                   "l'instant 5s"},
        // Seconds or minutes past 59 are refused, with the time they would make.
        TListCase {"0:272", {}, "« 0:272 » n'est pas un instant de la vidéo : les secondes vont de 00 à 59 ; écrivez 4:32 ou 272s"},
        TListCase {"0:272.5", {},
                   "« 0:272.5 » n'est pas un instant de la vidéo : les secondes vont de 00 à 59 ; écrivez 4:32.5 ou 272.5s"},
        TListCase {"1:75:00", {},
                   "« 1:75:00 » n'est pas un instant de la vidéo : les minutes vont de 00 à 59 ; écrivez 2:15:00 ou 8100s"},
        TListCase {"5.s", {}, "« 5.s » n'est pas un instant de la vidéo (272s, 0.5s, 1:05, 0:12.5)"},
        TListCase {"s", {}, "« s » n'est pas un numéro d'image"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

class VideoEndTest : public ::testing::TestWithParam<TListCase>
{
};

// A video of exactly 10.000 s (250 frames at 25 a second): a time at the end, or a range that
// ends at or past it, ends at the last frame; only a start past the end is refused.
TEST_P(VideoEndTest, ATimeAtTheEndIsTheLastFrame)
{
  const TListCase& c = GetParam();
  const QString video = Clip("ten.avi", 250, 25, 1);
  const TRun run = RunExport(Folder(), {"--list", "-f", c.list, video});
  if (c.refusal) {
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, QString("stillcut-export : %1\nEssayez « stillcut-export -h ».\n").arg(QString::fromUtf8(c.refusal)));
  } else {
    EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_EQ(ListedRows(run.Out), c.rows);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, VideoEndTest,
    ::testing::Values(TListCase {"0:09.9-0:10", {248, 249, 250}, nullptr}, TListCase {"0:10", {250}, nullptr},
                      TListCase {"10s", {250}, nullptr}, TListCase {"0:09.96-9:00", {250}, nullptr},
                      TListCase {"245-0:30", Range(245, 250), nullptr},
                      TListCase {"0:10.001", {}, "l'instant « 0:10.001 » est après la fin de la vidéo (00:00:10.000)"},
                      TListCase {"0:11-0:12", {}, "l'instant « 0:11 » est après la fin de la vidéo (00:00:10.000)"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The length as the window shows it, rounded up to the millisecond, is no time past the end.
TEST(VideoEnd, TheLengthAsShownIsTheLastFrame)
{
  const QString video = Clip("ntsc-end.avi", 40, 30000, 1001); // 1.334667 s, shown 00:00:01.335
  const TRun run = RunExport(Folder(), {"--list", "-f", "0:01.335", video});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(ListedRows(run.Out), std::vector<int> {40});
}

class RateFilesTest : public ::testing::TestWithParam<RateFile>
{
};

// A file whose header gives no usable rate opens in --info, --list and an export alike, with the
// rate and the running time its record gives and every frame written.
TEST_P(RateFilesTest, OpensInEveryCommandWithItsRecordsRate)
{
  const RateFile& file = GetParam();
  const QString path = QDir(Folder()).filePath(file.name);
  ASSERT_TRUE(file.write(path.toStdString()));

  const TRun info = RunExport(Folder(), {"--info", path});
  EXPECT_EQ(info.Status, 0) << info.Err.toStdString();
  EXPECT_EQ(info.Err, QString());
  const QStringList texts = info.Out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(texts.size(), 11) << info.Out.toStdString();
  EXPECT_EQ(texts[4], QStringLiteral("%1 images").arg(file.frames));
  EXPECT_EQ(texts[5], file.rateText);
  EXPECT_EQ(texts[6], file.runningText);

  const TRun listed = RunExport(Folder(), {"--list", path});
  EXPECT_EQ(listed.Status, 0) << listed.Err.toStdString();
  const QStringList lines = listed.Out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), file.frames);
  EXPECT_EQ(lines[0], "1\t00:00:00.000");
  EXPECT_EQ(lines[1], "2\t" + QString::fromStdString(FrameTimeText(file.secondFrame)));

  const QString out = QDir(Folder()).filePath(QString(file.name) + "-stills");
  const TRun exported = RunExport(Folder(), {"-t", "bmp", "-o", out, path});
  EXPECT_EQ(exported.Status, 0) << exported.Err.toStdString() << exported.Out.toStdString();
  EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), file.frames);
}

INSTANTIATE_TEST_SUITE_P(Files, RateFilesTest, ::testing::ValuesIn(RateFiles()), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return name;
});

} // namespace
