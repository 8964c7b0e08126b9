// stillcut-export as a script runs it: the built program, its exit status, its output and the
// files it leaves.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "cli/CommandLine.h"
#include "export/ExportFrames.h"
#include "export/SaveBitmapAs.h"
#include "fileinfo/StatusTexts.h"
#include "fixtures/CodecAvi.h"
#include "fixtures/TestPictures.h"
#include "platform/locale/RegionalSettings.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

struct TRun
{
  int Status = -1;
  QString Out;
  QString Err;
};

std::string Std(const QString& s)
{
  return QFile::encodeName(s).toStdString();
}

struct StillcutExportTest : ::testing::Test
{
  QString work = TestTempDir();
  QString clip = work + "/clip.avi";

  void SetUp() override
  {
    CodecAviOptions o;
    o.codec = CodecAviCodec::Mpeg4;
    o.frames = 12;
    o.width = 64;
    o.height = 48;
    ASSERT_TRUE(WriteCodecAvi(Std(clip), o));
  }

  // Runs the program in the test's folder, in French, its standard error not a terminal.
  TRun Run(const QStringList& args)
  {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", "fr_FR.UTF-8");
    env.insert("LC_ALL", "fr_FR.UTF-8");
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work);
    program.start(STILLCUT_BINARY_DIR "/cli/stillcut-export", args);
    EXPECT_TRUE(program.waitForFinished(120000));
    TRun run;
    run.Status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.Out = QString::fromUtf8(program.readAllStandardOutput());
    run.Err = QString::fromUtf8(program.readAllStandardError());
    return run;
  }

  QStringList Files(const QString& folder) const
  {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  }

  QImage Frame(int row) const
  {
    TVideoStream stream = OpenVideoStream(Std(clip));
    QImage frame;
    EXPECT_TRUE(GetVideoFrame(stream, frame, row));
    CloseVideoStream(stream);
    return frame;
  }
};

} // namespace

TEST_F(StillcutExportTest, UsageErrorsExitWithTwoAndWriteNothing)
{
  struct Case { QStringList args; const char* message; };
  const Case cases[] = {
    {{"-x", "clip.avi"}, "option inconnue « -x »"},
    {{"-t", "gif", "clip.avi"}, "type inconnu « gif » (jpg, bmp ou png)"},
    {{"-t", "JPG", "clip.avi"}, "type inconnu « JPG »"},
    {{"-f", "1,,3", "clip.avi"}, "liste d'images vide ou mal formée"},
    {{"-f", "4-2", "clip.avi"}, "intervalle à l'envers"},
    {{"-f", "0", "clip.avi"}, "l'image 0 n'existe pas"},
    {{"-f", "1,13", "clip.avi"}, "l'image 13 n'existe pas (la vidéo en a 12)"},
    {{"-f", "10-20", "clip.avi"}, "l'image 20 n'existe pas (la vidéo en a 12)"},
    {{"-f", "1-2000000000", "clip.avi"}, "l'image 2000000000 n'existe pas (la vidéo en a 12)"},
    {{"clip.avi", "-f"}, "l'option -f demande une valeur"},
    {{"-o", "", "clip.avi"}, "l'option -o demande un dossier"},
    {{}, "il manque la vidéo"},
    {{"clip.avi", "clip.avi"}, "une seule vidéo à la fois"},
    {{"--info", "-y", "clip.avi"}, "--info n'écrit rien"},
    // The list's form is checked before the video is opened.
    {{"-f", "x", "missing.avi"}, "« x » n'est pas un numéro d'image"},
    {{"-f", "0-3", "missing.avi"}, "l'image 0 n'existe pas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const TRun run = Run(QStringList {"-o", "out"} + c.args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(run.Err.startsWith("stillcut-export : ")) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.message))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains("Essayez « stillcut-export -h »."));
    EXPECT_TRUE(run.Out.isEmpty());
    EXPECT_EQ(Files(work), QStringList({"clip.avi"})) << "nothing written, no folder made";
  }
}

TEST_F(StillcutExportTest, HelpPrintsTheFrenchUsage)
{
  const TRun run = Run({"-h"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, QString::fromUtf8(StillcutExportUsage));
  EXPECT_TRUE(run.Out.startsWith("Usage : stillcut-export [-f LISTE] [-t jpg|bmp|png] [-o DOSSIER] [-y] VIDEO\n"));
  EXPECT_TRUE(run.Err.isEmpty());
}

TEST_F(StillcutExportTest, InfoPrintsTheSevenTextsOfTheStatusBarSummary)
{
  const TRun run = Run({"--info", "clip.avi"});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  // What the status bar shows for the file, with the French settings the program reads from LANG.
  const TScopedRegionalSettings french(FrenchRegionalSettings());
  TVideoStream stream = OpenVideoStream(Std(clip));
  AVISTREAMINFOA info {};
  ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
  CloseVideoStream(stream);
  QString expected;
  ForEachSummaryText(Std(clip), info, [&expected](int, const std::string& text) {
    expected += QString::fromStdString(text) + "\n";
  });
  EXPECT_EQ(run.Out, expected);
  const QStringList lines = run.Out.split('\n');
  ASSERT_EQ(lines.size(), 8);
  EXPECT_EQ(lines[0], "clip.avi");
  EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$").match(lines[1]).hasMatch()) << lines[1].toStdString();
  EXPECT_EQ(lines[4], "12 images");
  EXPECT_EQ(lines[5], "25 img/sec");
  EXPECT_EQ(lines[6], "0 min 0 sec");
  EXPECT_EQ(Files(work), QStringList({"clip.avi"}));
}

TEST_F(StillcutExportTest, UnreadableVideoExitsWithOneAndAFrenchMessage)
{
  WriteFileBytes(work + "/notes.avi", {'h', 'e', 'l', 'l', 'o'});
  for (const QStringList& args : {QStringList {"notes.avi"}, QStringList {"--info", "notes.avi"},
                                  QStringList {"absent.avi"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "stillcut-export : impossible de lire « " + args.last() +
                           " » : ce n'est pas une vidéo que ce programme lit\n");
    EXPECT_TRUE(run.Out.isEmpty());
  }
  EXPECT_EQ(Files(work), QStringList({"clip.avi", "notes.avi"}));
}

TEST_F(StillcutExportTest, WritesTheListedFramesAsTheWindowWouldSaveThem)
{
  // JPEG by default, into the current folder: byte for byte what "Sauver" writes.
  TRun run = Run({"-f", "2,5-6", "clip.avi"});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.isEmpty()) << "no progress bar when standard error is no terminal";
  EXPECT_EQ(Files(work), QStringList({"clip-000002.jpg", "clip-000005.jpg", "clip-000006.jpg", "clip.avi"}));
  for (int number : {2, 5, 6}) {
    ASSERT_TRUE(SaveBitmapAs(Std(work + "/saved.jpg"), Frame(number - 1)));
    EXPECT_EQ(ReadFileBytes(work + QStringLiteral("/clip-%1.jpg").arg(number, 6, 10, QChar('0'))),
              ReadFileBytes(work + "/saved.jpg"));
  }
  QFile::remove(work + "/saved.jpg");

  // Every frame as PNG into a folder made for it: the frames' pixels exactly.
  run = Run({"-t", "png", "-o", "shots/png", "clip.avi"});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  const QStringList pngs = Files(work + "/shots/png");
  ASSERT_EQ(pngs.size(), 12);
  for (int row = 0; row < 12; ++row) {
    EXPECT_EQ(pngs[row], QStringLiteral("clip-%1.png").arg(row + 1, 6, 10, QChar('0')));
    EXPECT_EQ(QImage(work + "/shots/png/" + pngs[row]).convertToFormat(QImage::Format_RGB32), Frame(row)) << row;
  }
}

TEST_F(StillcutExportTest, ExistingFilesAreReplacedOnlyWithY)
{
  WriteFileBytes(work + "/clip-000003.bmp", {'o', 'l', 'd'});
  TRun run = Run({"-t", "bmp", "-f", "1-4", "clip.avi"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(run.Err.contains("1 fichier existe déjà (« ./clip-000003.bmp »)")) << run.Err.toStdString();
  EXPECT_EQ(Files(work), QStringList({"clip-000003.bmp", "clip.avi"})) << "nothing written";
  EXPECT_EQ(ReadFileBytes(work + "/clip-000003.bmp"), std::vector<uint8_t>({'o', 'l', 'd'}));

  run = Run({"-t", "bmp", "-f", "1-4", "-y", "clip.avi"});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(Files(work), QStringList({"clip-000001.bmp", "clip-000002.bmp", "clip-000003.bmp", "clip-000004.bmp", "clip.avi"}));
  EXPECT_EQ(QImage(work + "/clip-000003.bmp").convertToFormat(QImage::Format_RGB32), Frame(2));
}

TEST_F(StillcutExportTest, AFailedWriteExitsWithOneNamingTheFileAndKeepsTheFilesBefore)
{
  ASSERT_TRUE(QDir().mkpath(work + "/out/clip-000006.png"));
  const TRun run = Run({"-t", "png", "-o", "out", "-y", "clip.avi"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "stillcut-export : Impossible d'enregistrer « out/clip-000006.png » : Est un dossier\n");
  const QStringList files = Files(work + "/out");
  for (int number = 1; number <= 5; ++number)
    EXPECT_TRUE(files.contains(QStringLiteral("clip-%1.png").arg(number, 6, 10, QChar('0')))) << number;
}
