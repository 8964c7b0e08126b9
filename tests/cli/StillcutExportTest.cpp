// stillcut-export as a script runs it: the built program, its exit status, its output and the
// files it leaves.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTransform>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>

#include "cli/CommandLine.h"
#include "export/ExportFrames.h"
#include "export/SaveBitmapAs.h"
#include "fileinfo/StatusTexts.h"
#include "app/OpenFailureMessage.h"
#include "export/PictureFile.h"
#include "fixtures/AviWriter.h"
#include "fixtures/CodecAvi.h"
#include "fixtures/MediaFile.h"
#include "fixtures/ProcessIo.h"
#include "fixtures/RefusedFiles.h"
#include "fixtures/TestPictures.h"
#include "fixtures/FilterReference.h"
#include "fixtures/TurnedVideo.h"
#include "platform/locale/RegionalSettings.h"
#include "ClipExportTest.h"
#include "ExportRun.h"
#include "support/TestMain.h"
#include "video/FrameTime.h"
#include "video/VideoStream.h"

namespace {

// Turns a Qt path into the bytes the file system uses, for the functions here that take a
// std::string path.
std::string Std(const QString& s)
{
  return QFile::encodeName(s).toStdString();
}

struct StillcutExportTest : TClipExportTest
{
  // Folders and hidden entries are listed along with files, so an output folder made too early or
  // a leftover temporary shows up in the comparisons. The order is by name, which puts
  // "clip-000002.jpg" before "clip.avi".
  QStringList Files(const QString& folder) const
  {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  }
};

} // namespace

// A wrong command line must end with status 2, a message that starts with the program's name, and
// the hint to ask for help. Status 1 is kept for failures met while opening or writing, as the
// later tests show.
TEST_F(StillcutExportTest, UsageErrorsExitWithTwoAndWriteNothing)
{
  struct Case { QStringList args; const char* message; };
  // clip.avi has 12 frames, so 13 is the first number past its end. For a range, the message names
  // the end that does not exist: 20 for "10-20", and 2000000000 for the huge one.
  const Case cases[] = {
    {{"-x", "clip.avi"}, "option inconnue « -x »"},
    {{"-t", "gif", "clip.avi"}, "type inconnu « gif » (jpg, bmp, png, png16, webp, avif ou jxl)"},
    {{"-t", "heic", "clip.avi"}, "type inconnu « heic »"},
    {{"-t", "png8", "clip.avi"}, "type inconnu « png8 »"},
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
    {{"clip.avi", "clip.avi"}, "« clip.avi » est donnée deux fois"},
    {{"--info", "-y", "clip.avi"}, "--info n'écrit rien"},
    {{"--info", "--pixels", "clip.avi"}, "--info n'écrit rien"},
    {{"--deinterlace", "--info", "clip.avi"}, "--info n'écrit rien"},
    {{"--pixel", "clip.avi"}, "option inconnue « --pixel »"},
    // The list's form is checked before the video is opened.
    {{"-f", "x", "missing.avi"}, "« x » n'est pas un numéro d'image"},
    {{"-f", "0-3", "missing.avi"}, "l'image 0 n'existe pas"},
    // The item as written, and what is wrong with it.
    {{"-f", "5-", "clip.avi"}, "« 5- » n'est pas un intervalle d'images : il y manque la dernière image"},
    {{"-f", "1,-5", "clip.avi"}, "« -5 » n'est pas un intervalle d'images : il y manque la première image"},
    // The options of names, quality, size and manifest.
    {{"-q", "0", "clip.avi"}, "qualité invalide « 0 » : un nombre de 1 à 100"},
    {{"-q", "101", "clip.avi"}, "qualité invalide « 101 »"},
    {{"-q", "9x", "clip.avi"}, "qualité invalide « 9x »"},
    {{"-q", "90", "-t", "png", "clip.avi"}, "-q est la qualité des JPEG"},
    {{"--taille", "640", "clip.avi"}, "taille invalide « 640 »"},
    {{"--taille", "0x0", "clip.avi"}, "taille invalide « 0x0 »"},
    {{"clip.avi", "--taille"}, "l'option --taille demande une valeur"},
    {{"--manifeste", "", "clip.avi"}, "l'option --manifeste demande un fichier"},
    {{"--info", "--sans-meta", "clip.avi"}, "--info n'écrit rien"},
    // Lossless files: WebP and JPEG XL only, without a quality.
    {{"-q", "90", "-t", "bmp", "clip.avi"}, "-q est la qualité des JPEG, WebP, AVIF et JPEG XL : il ne se combine pas avec -t bmp"},
    {{"--sans-perte", "clip.avi"}, "--sans-perte ne va qu'avec -t webp ou -t jxl"},
    {{"-t", "avif", "--sans-perte", "clip.avi"}, "--sans-perte ne va qu'avec -t webp ou -t jxl"},
    {{"-t", "png", "--sans-perte", "clip.avi"}, "--sans-perte ne va qu'avec -t webp ou -t jxl"},
    {{"-t", "webp", "-q", "80", "--sans-perte", "clip.avi"}, "-q et --sans-perte ne se combinent pas"},
    {{"--info", "--sans-perte", "clip.avi"}, "--info n'écrit rien : il ne se combine pas avec -f, -t, -o, -y, --pixels, "
                                             "--deinterlace, --nom, -q, --sans-perte, --taille, --sans-meta, --manifeste ou "
                                             "--sous-titres"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    // The leading -o names a folder that does not exist yet. If a refused command got as far as
    // making it, "out" would appear beside clip.avi in the listing below.
    const TRun run = Run(QStringList {"-o", "out"} + c.args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(run.Err.startsWith("stillcut-export : ")) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.message))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains("Essayez « stillcut-export -h »."));
    EXPECT_TRUE(run.Out.isEmpty());
    EXPECT_EQ(Files(work), QStringList({"clip.avi"})) << "nothing written, no folder made";
  }
}

// Calls the parser directly, without starting the program, to look at the fields it fills. Options
// may come before or after the video, and repeating --pixels is accepted.
TEST(StillcutExportLine, PictureOptionsAndTypesAreReadInAnyOrder)
{
  struct Case
  {
    std::vector<std::string> args;
    TPictureKind kind;
    bool storedPixels;
    bool deinterlace;
  };
  const Case cases[] = {
    {{"clip.avi"}, TPictureKind::Jpeg, false, false},
    {{"-t", "png16", "clip.avi"}, TPictureKind::Png16, false, false},
    {{"--pixels", "clip.avi"}, TPictureKind::Jpeg, true, false},
    {{"clip.avi", "--deinterlace"}, TPictureKind::Jpeg, false, true},
    {{"--deinterlace", "-t", "png16", "--pixels", "clip.avi"}, TPictureKind::Png16, true, true},
    {{"-t", "bmp", "--pixels", "--pixels", "clip.avi"}, TPictureKind::Bmp, true, false},
    {{"-t", "webp", "clip.avi"}, TPictureKind::Webp, false, false},
    {{"--pixels", "-t", "avif", "clip.avi"}, TPictureKind::Avif, true, false},
    {{"-t", "jxl", "clip.avi"}, TPictureKind::Jxl, false, false},
  };
  for (const Case& c : cases) {
    // A new TCommandLine for each case lets the defaults show: JPEG, upright pixels and no
    // deinterlacing when the options are absent, with nothing carried over from the case before.
    TCommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(c.args, line, error)) << error;
    EXPECT_EQ(line.Kind, c.kind);
    EXPECT_EQ(line.Options.StoredPixels, c.storedPixels);
    EXPECT_EQ(line.Options.Deinterlace, c.deinterlace);
    EXPECT_FALSE(line.Options.DeepColour) << "the type decides the depth";
    EXPECT_EQ(line.Video, "clip.avi");
  }
  // After "--", a name that looks like an option is a video.
  TCommandLine line;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"--", "--pixels"}, line, error)) << error;
  EXPECT_EQ(line.Video, "--pixels");
  EXPECT_FALSE(line.Options.StoredPixels);
}

TEST_F(StillcutExportTest, HelpPrintsTheFrenchUsage)
{
  const TRun run = Run({"-h"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, QString::fromUtf8(StillcutExportUsage));
  EXPECT_TRUE(run.Out.startsWith("Usage : stillcut-export [-f LISTE] [-t jpg|bmp|png|png16|webp|avif|jxl] [-o DOSSIER] [-y]\n"));
  // Being equal to the usage constant says nothing about what that constant holds, so the options
  // are also looked for by name. Dropping one from the text fails here.
  for (const char* option : {"--pixels", "--deinterlace", "png16", "--info", "--nom", "-q N", "--taille", "--sans-meta",
                             "--manifeste", "webp", "avif", "jxl", "--sans-perte"})
    EXPECT_TRUE(run.Out.contains(option)) << option;
  // The default qualities it gives are those the writers use.
  for (const QString& quality : {QStringLiteral("100 en\n                 JPEG"), QStringLiteral("%1 en WebP").arg(kDefaultWebpQuality),
                                 QStringLiteral("%1 en AVIF").arg(kDefaultAvifQuality),
                                 QStringLiteral("%1 en JPEG XL").arg(kDefaultJxlQuality)})
    EXPECT_TRUE(run.Out.contains(quality)) << quality.toStdString();
  EXPECT_TRUE(run.Err.isEmpty());
}

// The expected text is built in this process from ForEachSummaryText, then compared with what the
// program printed. This ties the command line to the summary code: a change of wording there must
// reach both.
TEST_F(StillcutExportTest, InfoPrintsTheSevenTextsOfTheStatusBarSummaryThenHowThePicturesAreShown)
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
  // The summary texts arrive one by one through the callback, and each takes a line in the order
  // it is given. That order fixes the line numbers checked further down.
  ForEachSummaryText(Std(clip), info, [&expected](int, const std::string& text) {
    expected += QString::fromStdString(text) + "\n";
  });
  // An upright SD video of square pixels, untagged: BT.601, as players take it.
  expected += "64x48\nrotation : 0°\nBT.601 8 bits\nprogressif\n";
  EXPECT_EQ(run.Out, expected);
  const QStringList lines = run.Out.split('\n');
  // Seven summary lines and four lines of description make 11. The last one also ends with a
  // newline, so the split adds an empty twelfth item.
  ASSERT_EQ(lines.size(), 12);
  EXPECT_EQ(lines[0], "clip.avi");
  // The date comes from the file and changes from run to run, so just its form is checked here.
  // The value itself has already been compared in the full text above.
  EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$").match(lines[1]).hasMatch()) << lines[1].toStdString();
  EXPECT_EQ(lines[4], "12 images");
  EXPECT_EQ(lines[5], "25 img/sec");
  // 12 frames at 25 per second last 0.48 s, which is shown as zero seconds.
  EXPECT_EQ(lines[6], "0 min 0 sec");
  EXPECT_EQ(Files(work), QStringList({"clip.avi"}));
}

TEST_F(StillcutExportTest, InfoJsonAlsoGivesTheDateInIso8601WithTheLocalOffsetAndTheSizeInBytes)
{
  // The zones are written as POSIX rules, where the sign tells what to add to local time to reach
  // UTC. "CET-1" is therefore one hour ahead of UTC, and "<-0330>3:30" is three and a half hours
  // behind: 12:00:01 becomes 08:30:01.
  struct Case { time_t written; const char* zone; const char* iso; };
  const Case cases[] = {
    // 2021-07-01 12:00:01 and 2021-01-01 12:00:01 UTC, in Paris's rules (summer and winter time),
    // in UTC, and half an hour off.
    {1625140801, "CET-1CEST,M3.5.0,M10.5.0/3", "2021-07-01T14:00:01+02:00"},
    {1609502401, "CET-1CEST,M3.5.0,M10.5.0/3", "2021-01-01T13:00:01+01:00"},
    {1625140801, "UTC0", "2021-07-01T12:00:01+00:00"},
    {1625140801, "<-0330>3:30", "2021-07-01T08:30:01-03:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    // The file's times are set to a known second, with no fraction, so that the ISO text can be
    // written out in the table. Both the access and the modification time are set.
    const timespec times[2] = {{c.written, 0}, {c.written, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Std(clip).c_str(), times, 0), 0);
    // The zone is given to the program that is started and not set in the test's own process, so
    // one case cannot affect the next.
    const TRun json = RunExport(work, {"--info", "--json", "clip.avi"}, {QStringLiteral("TZ=") + c.zone});
    ASSERT_EQ(json.Status, 0) << json.Err.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(json.Out.toUtf8()).object();
    EXPECT_EQ(object.value("date_iso8601").toString(), c.iso);
    // The default of -1 makes a missing key or a value of another type fail, since no file has
    // that size.
    EXPECT_EQ(object.value("taille_octets").toInteger(-1), QFileInfo(clip).size());
    // The texts stay as --info writes them.
    const TRun text = RunExport(work, {"--info", "clip.avi"}, {QStringLiteral("TZ=") + c.zone});
    const QStringList lines = text.Out.split('\n');
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(object.value("date").toString(), lines[1]);
    EXPECT_EQ(object.value("taille").toString(), lines[2]);
    EXPECT_EQ(object.value("nombre_images").toInt(), 12);
  }
}

// Each way of failing to open has its own reason, and the message must be the same with and
// without --info. The final listing shows that no run left a picture in the current folder.
TEST_F(StillcutExportTest, AVideoThatDoesNotOpenExitsWithOneAndTheWindowsReason)
{
  WriteFileBytes(work + "/notes.avi", {'h', 'e', 'l', 'l', 'o'});
  ASSERT_TRUE(QDir().mkdir(work + "/folder.avi"));
  // This AVI is well formed but holds sound alone, so it gets past the check that refuses
  // notes.avi and fails for want of a video stream.
  fixtures::AviOptions sound;
  sound.audioFirst = true;
  sound.video = false;
  fixtures::WriteAvi(work, "sound.avi", sound);
  struct Case { const char* video; TOpenFailure why; const char* reason; };
  const Case cases[] = {
    {"absent.mp4", TOpenFailure::NoSuchFile, "ce fichier n'existe pas"},
    {"folder.avi", TOpenFailure::Folder, "c'est un dossier"},
    {"notes.avi", TOpenFailure::NotVideoFile, "ce n'est pas un fichier vidéo que Stillcut sait lire"},
    {"sound.avi", TOpenFailure::NoVideoStream, "ce fichier ne contient aucun flux vidéo"},
  };
  for (const Case& c : cases) {
    // The window's own words for the same file.
    EXPECT_EQ(OpenFailureReason(c.why), QString::fromUtf8(c.reason));
    for (const QStringList& args : {QStringList {c.video}, QStringList {"--info", c.video}}) {
      SCOPED_TRACE(args.join(' ').toStdString());
      const TRun run = Run(args);
      EXPECT_EQ(run.Status, 1);
      EXPECT_EQ(run.Err, QString::fromUtf8("stillcut-export : impossible d'ouvrir « %1 » : %2\n").arg(c.video, c.reason));
      EXPECT_TRUE(run.Out.isEmpty());
    }
  }
  EXPECT_EQ(Files(work), QStringList({"clip.avi", "folder.avi", "notes.avi", "sound.avi"}));
}

// The lack of frames is reported before the rows are checked. "-f 1-3" asks for images that an
// empty video cannot have, yet the run ends with status 1 and the message about the video, not
// with 2 as for a bad list.
TEST_F(StillcutExportTest, AVideoWithoutFramesExitsWithOneAndSaysSoWhateverRowsAreAsked)
{
  // Recordings of no frame that open (an AVI, an MP4 with its movie header alone) and those that
  // libavformat refuses (its own MP4 and Matroska of no frame) end alike.
  QStringList videos;
  // The fixture writes files refused for several reasons. Those without frames are kept, and the
  // list must not be empty or the loops below would check nothing.
  for (const fixtures::RefusedFile& file : fixtures::WriteRefusedFiles(work))
    if (file.why == TOpenFailure::NoFrames)
      videos << fixtures::NameOf(file.path);
  ASSERT_FALSE(videos.isEmpty());
  // The fixture's other files stay in the folder, so the listing is taken before the runs and
  // compared with itself afterwards.
  const QStringList before = Files(work);
  for (const QString& video : videos)
    for (const QStringList& args : {QStringList {"-o", "out"}, QStringList {"-f", "all", "-o", "out"},
                                    QStringList {"-f", "1-3", "-o", "out"}, QStringList {"--list"},
                                    QStringList {"--every", "2", "--list"}}) {
      SCOPED_TRACE((args.join(' ') + " " + video).toStdString());
      const TRun run = Run(args + QStringList {video});
      EXPECT_EQ(run.Status, 1);
      EXPECT_EQ(run.Err, QString::fromUtf8("stillcut-export : impossible d'ouvrir « %1 » : cette vidéo ne contient aucune image\n").arg(video));
      EXPECT_TRUE(run.Out.isEmpty());
    }
  EXPECT_EQ(Files(work), before) << "nothing is written";
}

// A script reads --info line by line, so a control character in a file name must not add or break
// a line. The name is written with escapes, and the backslash is escaped too so that the text can
// be turned back without doubt.
TEST_F(StillcutExportTest, InfoWritesEachValueOnOneLineWhateverTheFileNameHolds)
{
  struct Case { QByteArray name; const char* line; };
  // The bell character has the code 7 and is written with three octal digits, \007. The fixed
  // width matters because a digit follows it in the name: in \0071 the final 1 belongs to the
  // name.
  const Case cases[] = {
    {"deux\nlignes.avi", "deux\\nlignes.avi"},
    {"retour\r.avi", "retour\\r.avi"},
    {"a\\n.avi", "a\\\\n.avi"}, // a backslash and an n: not a newline once read back
    {"bip\a1.avi", "bip\\0071.avi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(QFile::copy(clip, work + "/" + QFile::decodeName(c.name)));
    const TRun run = Run({"--info", QFile::decodeName(c.name)});
    EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
    const QStringList lines = run.Out.split('\n');
    // The count is the same as for a plain name. An unescaped newline in the first value would
    // make it 13 and shift the lines after it.
    ASSERT_EQ(lines.size(), 12) << run.Out.toStdString();
    EXPECT_EQ(lines[0], QString::fromUtf8(c.line));
    EXPECT_EQ(lines[4], "12 images");
  }
}

// Compares the program's files with those made here by the same writers: once with the metadata,
// once without, and once as PNG against the decoded frames. Comparing bytes catches a change in
// quality or comment that a comparison of pixels could miss.
TEST_F(StillcutExportTest, WritesTheListedFramesAsTheWindowWouldSaveThem)
{
  // JPEG by default, into the current folder: byte for byte what "Sauver" writes.
  TRun run = Run({"-f", "2,5-6", "clip.avi"});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.isEmpty()) << "no progress bar when standard error is no terminal";
  EXPECT_EQ(Files(work), QStringList({"clip-000002.jpg", "clip-000005.jpg", "clip-000006.jpg", "clip.avi"}));
  for (int number : {2, 5, 6}) {
    // "Sauver" writes the frame's provenance too.
    TWriteOptions sauver;
    TVideoStream stream = OpenVideoStream(Std(clip));
    // File names count from 1 while frames and times count from 0, hence number - 1:
    // clip-000002.jpg is row 1. The metadata holds the video's name without its folder, and the
    // times come from the same stream functions as elsewhere.
    sauver.Metadata = TPictureMetadata {"clip.avi", number - 1, GetVideoFrameTime(stream, number - 1)};
    CloseVideoStream(stream);
    std::string failure;
    ASSERT_TRUE(WritePictureFile(Std(work + "/saved.jpg"), Frame(number - 1), sauver, failure)) << failure;
    // The number is padded with zeros to six digits, so 2 gives clip-000002.jpg. The padding also
    // keeps the listings in frame order.
    EXPECT_EQ(ReadFileBytes(work + QStringLiteral("/clip-%1.jpg").arg(number, 6, 10, QChar('0'))),
              ReadFileBytes(work + "/saved.jpg"));
  }
  QFile::remove(work + "/saved.jpg");
  // Without it, the bytes of the plain writer at quality 100, as they always were.
  run = Run({"-f", "2,5-6", "--sans-meta", "-o", "plain", "clip.avi"});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  for (int number : {2, 5, 6}) {
    ASSERT_TRUE(SaveBitmapAs(Std(work + "/saved.jpg"), Frame(number - 1)));
    EXPECT_EQ(ReadFileBytes(work + QStringLiteral("/plain/clip-%1.jpg").arg(number, 6, 10, QChar('0'))),
              ReadFileBytes(work + "/saved.jpg"));
  }
  QFile::remove(work + "/saved.jpg");
  QDir(work + "/plain").removeRecursively();

  // Every frame as PNG into a folder made for it: the frames' pixels exactly.
  run = Run({"-t", "png", "-o", "shots/png", "clip.avi"});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  const QStringList pngs = Files(work + "/shots/png");
  ASSERT_EQ(pngs.size(), 12);
  for (int row = 0; row < 12; ++row) {
    EXPECT_EQ(pngs[row], QStringLiteral("clip-%1.png").arg(row + 1, 6, 10, QChar('0')));
    // PNG loses nothing, so no tolerance is allowed. The conversion to RGB32 gives both images the
    // same format, which QImage's equality requires.
    EXPECT_EQ(ReadPixels(work + "/shots/png/" + pngs[row]).convertToFormat(QImage::Format_RGB32), Frame(row)) << row;
  }
}


// A video stored as 320x180 with a quarter turn must come out as 180x320, in --info, in JSON and
// in the pictures. ffmpeg's own upright frame is the reference, so the direction of the turn is
// checked against another program.
TEST_F(StillcutExportTest, APhonesPortraitVideoIsWrittenUprightAndPixelsGivesTheStoredPicture)
{
  if (!FfmpegProgramAvailable())
    GTEST_SKIP() << "no ffmpeg program";
  const QString phone = work + "/phone.mp4";
  ASSERT_TRUE(WriteTurnedMp4(phone, 320, 180, 4, 90));
  // Frame 2 counted from 0 is image 3, which is why the runs below ask for "-f 3" and expect files
  // numbered 000003.
  const QImage upright = FfmpegUprightFrame(phone, 2);
  ASSERT_EQ(upright.size(), QSize(180, 320)) << "ffmpeg shows it upright";

  TRun run = Run({"--info", "phone.mp4"});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  const QStringList lines = run.Out.split('\n');
  ASSERT_EQ(lines.size(), 12) << run.Out.toStdString();
  EXPECT_TRUE(lines[3].startsWith("180x320 ")) << lines[3].toStdString();
  EXPECT_FALSE(lines[3].contains('(')) << "square pixels: one size";
  EXPECT_EQ(lines[7], "180x320");
  // The tag's quarter turn is the other way round: ffmpeg turns the picture counterclockwise.
  EXPECT_EQ(lines[8], "rotation : 270°");
  EXPECT_EQ(lines[9], "BT.601 8 bits");
  EXPECT_EQ(lines[10], "progressif");
  // The same for scripts, as JSON: the size as the status bar writes it, then the description.
  run = Run({"--info", "--json", "phone.mp4"});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  const QJsonObject json = QJsonDocument::fromJson(run.Out.toUtf8()).object();
  EXPECT_EQ(json.value("format").toString(), lines[3]);
  EXPECT_EQ(json.value("affichage").toString(), "180x320");
  EXPECT_EQ(json.value("rotation").toInt(), 270);
  // The default is true, so a missing "miroir" key fails this check and is not taken for false.
  EXPECT_FALSE(json.value("miroir").toBool(true));
  EXPECT_EQ(json.value("couleurs").toString(), "BT.601 8 bits");
  EXPECT_EQ(json.value("entrelacement").toString(), "progressif");

  // Each case names its arguments, the file they make, the picture expected and the PNG bit depth.
  // A depth of 0 means that it is not checked, as for BMP.
  struct Case
  {
    QStringList args;
    QString file;
    QImage want;
    int depth;
  };
  const Case cases[] = {
    {{"-t", "png"}, "up/phone-000003.png", upright, 8},
    {{"-t", "png16"}, "deep/phone-000003.png", upright, 16},
    {{"-t", "bmp"}, "up/phone-000003.bmp", upright, 0},
    // The stored pixels: the landscape picture the file holds, ffmpeg's turned back.
    {{"-t", "png", "--pixels"}, "stored/phone-000003.png", upright.transformed(QTransform().rotate(90)), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    // The output folder is the first part of the expected path: "deep/phone-000003.png" gives "-o
    // deep". Separate folders keep the three PNG cases from meeting under the same name.
    run = Run(c.args + QStringList {"-f", "3", "-o", c.file.section('/', 0, 0), "phone.mp4"});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    QImageReader reader(work + "/" + c.file);
    const QImage written = reader.read();
    ASSERT_EQ(written.size(), c.want.size());
    // The colours are converted by two different programs, so a small difference is accepted. A
    // picture turned the wrong way keeps the right size but differs by far more than this.
    EXPECT_LT(LargestColourDifference(written, c.want), 3.0);
    if (c.depth > 0) {
      const std::vector<uint8_t> bytes = ReadFileBytes(work + "/" + c.file);
      ASSERT_GT(bytes.size(), 25u);
      // In a PNG, the bit depth follows 8 bytes of signature, 4 of length, 4 of chunk type, and 4
      // each for width and height: 24 bytes, so index 24. The size check above makes that index
      // valid.
      EXPECT_EQ(bytes[24], c.depth);
    }
  }
}

// One existing file among four stops the whole export before images 1, 2 and 4 are written, and
// the old file keeps its bytes. With -y all four are written.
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
  // Image 3 is row 2. Reading the pixels shows that the old three bytes were really replaced,
  // which the listing alone cannot tell.
  EXPECT_EQ(QImage(work + "/clip-000003.bmp").convertToFormat(QImage::Format_RGB32), Frame(2));
}

TEST_F(StillcutExportTest, AFailedWriteExitsWithOneNamingTheFileAndKeepsTheFilesBefore)
{
  // A folder stands where the sixth picture should go, so writing that file fails while the ones
  // before it succeed.
  ASSERT_TRUE(QDir().mkpath(work + "/out/clip-000006.png"));
  const TRun run = Run({"-t", "png", "-o", "out", "-y", "clip.avi"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "stillcut-export : impossible d'enregistrer « out/clip-000006.png » : Est un dossier\n");
  // Exactly the files before it, and the folder in the way: none after it, no temporary.
  QStringList expected;
  // Six names are expected though five pictures were written, because Files lists folders as well
  // and the sixth is the one in the way.
  for (int number = 1; number <= 6; ++number)
    expected << QStringLiteral("clip-%1.png").arg(number, 6, 10, QChar('0'));
  EXPECT_EQ(Files(work + "/out"), expected);
}

namespace {

// What a terminal shows after Text: a carriage return goes back to the start of the line, and what
// follows overwrites it. Trailing blanks are not seen.
QStringList Screen(const std::string& Text)
{
  // There is one line from the start, and column never goes past its length: it returns to 0 or
  // moves on by one with each character written. Writing at the end of a line is thus an append
  // and needs no padding.
  QStringList lines {QString()};
  int column = 0;
  for (const QChar c : QString::fromUtf8(Text)) {
    if (c == '\n') {
      lines << QString();
      column = 0;
    } else if (c == '\r') {
      column = 0;
    } else {
      // After a carriage return the column is inside the line, so characters are replaced one by
      // one: "abc\rX" shows as "Xbc". A message shorter than the bar would therefore leave the
      // bar's tail visible unless the program blanks it.
      QString& line = lines.last();
      if (column < line.size())
        line[column] = c;
      else
        line += c;
      ++column;
    }
  }
  // Blanks written to wipe the end of a bar cannot be seen, so they are cut. A final newline
  // leaves one empty line, which is dropped so that it does not count as a line on the screen.
  for (QString& line : lines)
    while (line.endsWith(' '))
      line.chop(1);
  if (lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

} // namespace

TEST_F(StillcutExportTest, AMessageAfterTheProgressBarTakesItsLineAndStartsInLowerCase)
{
  // Run where the bar is drawn (standard error a terminal), and a failure once it shows.
  const std::string out = Std(work + "/out");
  ASSERT_TRUE(QDir().mkpath(work + "/out/clip-000002.png"));
  std::ostringstream output;
  std::ostringstream errors;
  // The last argument says that standard error is a terminal, which a started program with a pipe
  // would not have. There is no -y here: the folder in the way is not refused as an existing file,
  // so the failure comes at the write, after the bar is drawn.
  const int status = RunStillcutExport({"-t", "png", "-f", "1-3", "-o", out, Std(clip)}, output, errors, true);
  EXPECT_EQ(status, 1);
  // The raw text must hold the bar at 0/3, while the screen checked next shows the message alone.
  // Together they prove that the bar was drawn and then fully covered.
  ASSERT_NE(errors.str().find("] 0/3"), std::string::npos) << "the bar was drawn: " << errors.str();
  EXPECT_EQ(Screen(errors.str()),
            QStringList({QString::fromStdString("stillcut-export : impossible d'enregistrer « " + out +
                                                "/clip-000002.png » : Est un dossier")}))
      << errors.str();

  // Done: the full bar stays, on a line of its own.
  errors.str("");
  // Images 1 and 3 avoid the folder that blocks image 2, and -y allows for a picture the first run
  // may have written. Two images are asked for, so the bar ends at 2/2.
  EXPECT_EQ(RunStillcutExport({"-t", "png", "-f", "1,3", "-y", "-o", out, Std(clip)}, output, errors, true), 0);
  EXPECT_EQ(Screen(errors.str()), QStringList({"[##############################] 2/2"})) << errors.str();
  // The output stream was not emptied between the two runs, so this covers both of them.
  EXPECT_TRUE(output.str().empty());
}

TEST_F(StillcutExportTest, AFrameOfAVideoWithoutIndexReadsTheFileOnce)
{
  // Matroska keeps no full index: the open reads the file from end to end, and the export then
  // reads from that very stream, not from a second open.
  const MediaFileOptions o = RawMatroskaOptions(300);
  if (!MediaFileAvailable(o))
    GTEST_SKIP() << "this FFmpeg cannot write raw video in Matroska";
  const std::string video = Std(work + "/long.mkv");
  ASSERT_TRUE(WriteMediaFile(video, o));
  const int64_t size = QFileInfo(QString::fromStdString(video)).size();
  std::ostringstream output;
  std::ostringstream errors;
  // The count is for this process, so the export runs inside the test and not as a started
  // program. The difference between before and after is what the export read.
  const int64_t before = BytesReadByThisProcess();
  ASSERT_EQ(RunStillcutExport({"-t", "bmp", "-f", "1", "-o", Std(work + "/once"), video}, output, errors, false), 0)
      << errors.str();
  const int64_t read = BytesReadByThisProcess() - before;
  // A negative count means that the system gives none, and the two checks are then left out.
  // Otherwise the limit is one and a half times the file: a second full read would reach twice its
  // size, while one frame of 300 adds very little.
  if (before >= 0) {
    EXPECT_GE(read, size) << "the open reads the whole file";
    EXPECT_LT(read, size + size / 2) << read << " bytes read for a file of " << size;
  }
}

TEST_F(StillcutExportTest, TheFolderIsMadeByTheBytesOfItsNameOrTheMessageSaysWhyNot)
{
  // Arguments are bytes: a Latin-1 name, not valid UTF-8, makes that very folder and no other.
  const std::string root = Std(work);
  const std::string latin1 = root + "/\xe9t\xe9";
  std::ostringstream output;
  std::ostringstream errors;
  // The call is made directly with std::string arguments because a QString could not carry these
  // bytes unchanged. The folder is then listed through FolderEntryNames, which also gives names as
  // bytes.
  EXPECT_EQ(RunStillcutExport({"-t", "bmp", "-f", "2", "-o", latin1, Std(clip)}, output, errors, false), 0) << errors.str();
  EXPECT_EQ(FolderEntryNames(root), std::vector<std::string>({"clip.avi", "\xe9t\xe9"}));
  EXPECT_EQ(FolderEntryNames(latin1), std::vector<std::string>({"clip-000002.bmp"}));
  // The run's folder is removed by a service that cannot name it.
  RemoveTree(latin1);

  // clip.avi is a file, so no folder can be made below it. The command line itself is correct,
  // hence status 1 and not 2.
  const TRun run = Run({"-o", "clip.avi/images", "clip.avi"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, QString::fromUtf8("stillcut-export : impossible de créer le dossier « clip.avi/images » : N'est pas un dossier\n"));
}

TEST_F(StillcutExportTest, SigintOrSigtermStopsTheExportLeavesWholeFilesAndSaysWhichAreWritten)
{
  // Long enough that the signal comes in the middle of the export.
  const QString video = work + "/long.avi";
  CodecAviOptions o;
  o.codec = CodecAviCodec::Mpeg4;
  o.frames = 300;
  o.width = 320;
  o.height = 240;
  ASSERT_TRUE(WriteCodecAvi(Std(video), o));

  struct Case { int signal; const char* name; int status; };
  for (const Case& c : {Case {SIGINT, "SIGINT", 130}, Case {SIGTERM, "SIGTERM", 143}}) {
    SCOPED_TRACE(c.name);
    const QString folder = work + "/" + c.name;
    // The real program is started, since the signal must reach a process other than the test, and
    // since the way it ends is part of what is checked.
    TChild program(StillcutExportProgram, {"-t", "png", "-o", folder, video}, work);
    ASSERT_TRUE(program.Started());
    // The signal once the first file is there: encoders are then at work on the next ones.
    while (!QFile::exists(folder + "/long-000001.png") && program.Running())
      QThread::usleep(500);
    ASSERT_EQ(::kill(program.Pid(), c.signal), 0);
    // Its files done and its message written, it dies of the signal, as a shell expects of a
    // command it stopped; the shell's status for it is then 128 + the signal's number.
    const int status = program.Wait();
    // Wait gives the raw status of the process, to be read with the W macros. A program that
    // caught the signal and then exited normally, even with 130, would fail here: it has to die of
    // the signal.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), c.signal);
    // SIGINT is 2 and SIGTERM is 15, which gives the 130 and 143 of the table.
    EXPECT_EQ(128 + WTERMSIG(status), c.status);
    const QString message = program.Err();

    // The message has two forms. Group 1 is the number of files written; group 2 is the last image
    // when none is missing before it; group 3 is the last image when some are, and group 4 lists
    // those, as in "5,7-8".
    const QRegularExpression form(QString::fromUtf8(
        "^stillcut-export : interrompu par %1 : (\\d+) fichiers? écrits? sur 300, "
        "(?:toutes les images demandées jusqu'à l'image (\\d+)|jusqu'à l'image (\\d+) ; il manque (?:l'image|les images) ([0-9,-]+))\n$")
                                      .arg(c.name));
    const QRegularExpressionMatch said = form.match(message);
    ASSERT_TRUE(said.hasMatch()) << message.toStdString();
    const int written = said.captured(1).toInt();
    // One of the two groups is empty, depending on the form of the message, and the other holds
    // the last image.
    const int last = said.captured(2).isEmpty() ? said.captured(3).toInt() : said.captured(2).toInt();
    EXPECT_LT(written, 300) << "stopped before the end";
    std::set<int> missing;
    // A single number splits into one part that is both first and last, so "5,7-8" gives 5, 7 and
    // 8. When nothing is missing, the group is empty and skipping empty parts leaves no item to
    // read.
    for (const QString& item : said.captured(4).split(',', Qt::SkipEmptyParts)) {
      const QStringList ends = item.split('-');
      for (int number = ends.first().toInt(); number <= ends.last().toInt(); ++number)
        missing.insert(number);
    }

    // Every file up to the last one written but the missing ones, each whole, and nothing else:
    // no temporary file, no file past the last.
    QStringList expected;
    // The files expected are worked out from the message and then compared with the folder. With
    // last image 9 and "5,7-8" missing, six files must be there: 1 to 4, 6 and 9.
    for (int number = 1; number <= last; ++number)
      if (!missing.count(number))
        expected << QStringLiteral("long-%1.png").arg(number, 6, 10, QChar('0'));
    EXPECT_EQ(Files(folder), expected);
    // The number announced must also agree with the last image and the missing ones, so the
    // message cannot contradict itself.
    EXPECT_EQ(expected.size(), written);
    for (const QString& name : expected)
      EXPECT_EQ(QImage(folder + "/" + name).size(), QSize(320, 240)) << name.toStdString();
  }
}

// A case with a refusal must fail with status 2 and leave nothing, and a case with a null one must
// give exactly the files listed. The first two cases show that the default name is the pattern
// {nom}-{image:06}.
TEST_F(StillcutExportTest, NamePatternsNameTheFilesOrAreRefusedBeforeAnythingIsWritten)
{
  struct Case { QStringList args; QStringList files; const char* refusal; };
  // {image} is the image's number in the video, while {n} counts the files of this export: images
  // 5 and 6 give img001 and img002. {temps} is the frame's time, so image 12 is 11 frames of 40 ms
  // in, at 00.440.
  const Case cases[] = {
    {{"-f", "3"}, {"clip-000003.jpg"}, nullptr},
    {{"--nom", "{nom}-{image:06}", "-f", "3"}, {"clip-000003.jpg"}, nullptr},
    {{"--nom", "{nom}_{temps}", "-f", "1,12"}, {"clip_00-00-00.000.jpg", "clip_00-00-00.440.jpg"}, nullptr},
    {{"--nom", "img{n:03}", "-f", "5-6", "-t", "png"}, {"img001.png", "img002.png"}, nullptr},
    {{"--nom", "{image}", "-f", "10"}, {"10.jpg"}, nullptr},
    {{"--nom", "{nom}", "-f", "1-2"}, {}, "le modèle de nom donne le même nom « clip.jpg » à deux images"},
    {{"--nom", "dossier/{image}"}, {}, "contient « / »"},
    {{"--nom", "{quoi}"}, {}, "champ inconnu « {quoi} »"},
    {{"--nom", "{image"}, {}, "accolade « { » non fermée"},
    {{"--nom", ""}, {}, "le modèle de nom est vide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const TRun run = Run(c.args + QStringList {"-o", "out", "clip.avi"});
    if (c.refusal) {
      EXPECT_EQ(run.Status, 2);
      EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.refusal))) << run.Err.toStdString();
      EXPECT_EQ(Files(work), QStringList({"clip.avi"})) << "nothing written, no folder made";
      continue;
    }
    EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_EQ(Files(work + "/out"), c.files);
    // The folder is removed before the next case. Otherwise the second case would meet the
    // clip-000003.jpg of the first one without -y, and the refused cases would find "out" in the
    // listing.
    QDir(work + "/out").removeRecursively();
  }
}

TEST_F(StillcutExportTest, QualitySizeMetadataAndManifestFromTheCommandLine)
{
  // Just the height is given: 64x48 brought to 24 high is 32x24. The manifest's name is relative
  // to the current folder, not to the one of -o, so it lands beside clip.avi.
  TRun run = Run({"-f", "2-3", "-q", "75", "--taille", "x24", "--manifeste", "liste.csv", "-o", "out", "clip.avi"});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  for (const char* name : {"clip-000002.jpg", "clip-000003.jpg"}) {
    const QString path = work + "/out/" + name;
    EXPECT_EQ(QImageReader(path).size(), QSize(32, 24));
    QProcess identify;
    // ImageMagick's identify prints the JPEG quality and the comment with a bar between them, and
    // the split relies on no other bar being in the comment.
    identify.start("identify", {"-format", "%Q|%c", path});
    ASSERT_TRUE(identify.waitForFinished(30000));
    const QStringList read = QString::fromUtf8(identify.readAllStandardOutput()).split('|');
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0], "75");
    EXPECT_TRUE(read[1].startsWith("Software: Stillcut ")) << read[1].toStdString();
    EXPECT_TRUE(read[1].contains("\nVideo: clip.avi\n")) << read[1].toStdString();
    // The six digits after "clip-" give the image number, so 000002 is read as 2. At 25 frames per
    // second, image 2 starts at 0.040 s and image 3 at 0.080 s.
    EXPECT_TRUE(read[1].endsWith(QStringLiteral("\nFrame: %1\nTime: 00:00:00.0%2")
                                     .arg(QString(name).mid(5, 6).toInt())
                                     .arg(QString(name).mid(5, 6).toInt() == 2 ? "40" : "80")))
        << read[1].toStdString();
  }
  QFile manifest(work + "/liste.csv");
  ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = manifest.readAll().split('\n');
  ASSERT_EQ(lines.size(), 4); // the header, two files, and the end of the last line
  // The start of the line holds the file, the image number, the time in seconds and the time as a
  // clock. More columns follow and are not checked here.
  EXPECT_TRUE(lines[1].startsWith("clip-000002.jpg,2,0.040000,00:00:00.040,")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].startsWith("clip-000003.jpg,3,0.080000,00:00:00.080,")) << lines[2].toStdString();

  // An existing manifest is replaced only with -y, as the pictures are.
  run = Run({"-f", "4", "--manifeste", "liste.csv", "-o", "out", "clip.avi"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(run.Err.contains("liste.csv")) << run.Err.toStdString();
  // No picture is written even though the name clip-000004.jpg is free: the existing manifest
  // stops the export first.
  EXPECT_FALSE(QFile::exists(work + "/out/clip-000004.jpg"));

  // --sans-meta: no comment in the JPEG, no text in the PNG.
  run = Run({"-f", "4", "--sans-meta", "-o", "plain", "clip.avi"});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  run = Run({"-f", "4", "--sans-meta", "-t", "png", "-o", "plain", "clip.avi"});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  QProcess identify;
  // The brackets make an empty comment print as "[]", so an identify that printed nothing at all
  // would not pass for a picture without a comment.
  identify.start("identify", {"-format", "[%c]", work + "/plain/clip-000004.jpg"});
  ASSERT_TRUE(identify.waitForFinished(30000));
  EXPECT_EQ(identify.readAllStandardOutput(), "[]");
  EXPECT_TRUE(QImageReader(work + "/plain/clip-000004.png").textKeys().isEmpty());
}
