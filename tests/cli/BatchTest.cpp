// stillcut-export over many videos: names kept apart, failures counted, runs side by side, a
// stopped batch finished by a second run, and the same batch through GNU parallel.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <sstream>

#include "cli/CommandLine.h"
#include "ExportRun.h"
#include "fixtures/CodecAvi.h"
#include "fixtures/TestPictures.h"
#include "support/TestMain.h"

namespace {

// Drives stillcut-export over several videos at once and checks its exit status, its French
// messages and the files it leaves. The BatchTest fixture makes the videos under one temporary
// folder, runs the program there as a child process, and lists or hashes the results, so two runs
// can be compared byte for byte. One test calls RunStillcutExport inside the test process to see
// the terminal's bar, and another signals a child under way. Across the tests, status 0 means that
// every video was done, 1 that some failed and 2 that the command was refused.
std::string Std(const QString& s)
{
  return QFile::encodeName(s).toStdString();
}

struct BatchTest : ::testing::Test
{
  // GoogleTest builds a new fixture object for each test, so the folder is chosen once per test
  // and every helper below works under it.
  QString work = TestTempDir();

  // A video of Frames frames at Path (under the test's folder), its folders made.
  void Video(const QString& Path, int Frames = 6)
  {
    QDir().mkpath(QFileInfo(work + "/" + Path).path());
    CodecAviOptions o;
    o.codec = CodecAviCodec::Mpeg4;
    o.frames = Frames;
    o.width = 64;
    o.height = 48;
    // A fatal assertion leaves only this helper: the calling test is marked as failed but goes on
    // with its next line.
    ASSERT_TRUE(WriteCodecAvi(Std(work + "/" + Path), o));
  }

  // The program runs with work as its current folder, so relative names in args, and in the
  // messages that quote them, are relative to it. The input is what the program reads from
  // standard input.
  TRun Run(const QStringList& args, const QByteArray& input = {})
  {
    return RunCommand(work, StillcutExportProgram, args, input);
  }

  // Subfolders and hidden entries are listed too, so a temporary file left behind breaks the exact
  // comparisons. Sorting by name puts capitals first: "Three" comes before "four".
  QStringList Files(const QString& folder) const
  {
    return QDir(work + "/" + folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  }

  // Every file of the folder and the hash of its bytes.
  QStringList Hashes(const QString& folder) const
  {
    QStringList hashes;
    for (const QString& name : Files(folder)) {
      QFile file(work + "/" + folder + "/" + name);
      EXPECT_TRUE(file.open(QIODevice::ReadOnly));
      // The name goes in front of the hash, so two equal lists mean the same names as well as the
      // same contents.
      hashes << name + ' ' + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    }
    return hashes;
  }
};

} // namespace

TEST_F(BatchTest, EveryVideoOfTheArgumentsAFolderAndStandardInputGetsItsOwnFiles)
{
  Video("one.avi");
  Video("rushes/two.avi");
  Video("rushes/Three.MP4.avi");
  Video("rushes/sub/deep.avi");      // not directly in the folder
  Video("rushes/.hidden.avi");       // hidden
  WriteFileBytes(work + "/rushes/notes.txt", {'x'}); // no video's name
  Video("listed/four.avi");

  // The "-" argument reads further names from standard input, one a line; the empty line at the
  // end must not count as a video.
  const TRun run = Run({"-f", "1-2", "-o", "out", "one.avi", "rushes", "-"}, "listed/four.avi\n\n");
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(run.Err, QString::fromUtf8("4 vidéos, 4 traitées, 0 en échec\n"));
  // Four videos with two frames each give 8 files. Only the last extension is removed, so
  // "Three.MP4.avi" keeps "Three.MP4" in its names.
  EXPECT_EQ(Files("out"), QStringList({"Three.MP4-000001.jpg", "Three.MP4-000002.jpg", "four-000001.jpg",
                                       "four-000002.jpg", "one-000001.jpg", "one-000002.jpg", "two-000001.jpg",
                                       "two-000002.jpg"}));

  // {dossier}: the name of each video's folder, the current one's for a name without one.
  const TRun named = Run({"-f", "1", "-o", "named", "--nom", "{dossier}_{nom}_{image}", "one.avi", "rushes/two.avi"});
  EXPECT_EQ(named.Status, 0) << named.Err.toStdString();
  QStringList expected {QFileInfo(work).fileName() + "_one_1.jpg", "rushes_two_1.jpg"};
  // The temporary folder's name is known only at run time, so the expected names are sorted here
  // rather than written in order.
  expected.sort();
  EXPECT_EQ(Files("named"), expected);

  // --list: a line a row, each after its video's name, in the order the videos were given.
  const TRun listed = Run({"--list", "-f", "2", "--jobs", "3", "rushes", "one.avi"});
  EXPECT_EQ(listed.Status, 0) << listed.Err.toStdString();
  // Three jobs may finish in any order, yet the rows must follow the arguments, with a folder's
  // videos sorted by name. Frame 2 starts one frame period after zero, at 40 ms.
  EXPECT_EQ(listed.Out, "rushes/Three.MP4.avi\t2\t00:00:00.040\nrushes/two.avi\t2\t00:00:00.040\n"
                        "one.avi\t2\t00:00:00.040\n");
}

TEST_F(BatchTest, VideosWhoseFilesWouldShareNamesAreRefusedBeforeAnythingIsWritten)
{
  Video("a/clip.avi");
  Video("b/clip.avi");
  Video("b/other.avi");
  // The refusal is only a part of the expected message, looked for anywhere in the error output.
  struct Case { QStringList args; const char* refusal; };
  const Case cases[] = {
    {{"a/clip.avi", "b/clip.avi"},
     "« a/clip.avi » et « b/clip.avi » donneraient les mêmes noms de fichiers : ajoutez {dossier} au modèle de nom"},
    {{"--nom", "img{n}", "a/clip.avi", "b/other.avi"}, "ajoutez {nom} au modèle de nom"},
    {{"b/clip.avi", "b"}, "« b/clip.avi » est donnée deux fois"},
    {{"--manifeste", "set.csv", "a/clip.avi", "b/other.avi"},
     "« a/clip.avi » et « b/other.avi » auraient le même manifeste « set.csv » : mettez {nom} ou {dossier} dans son nom"},
    {{"--planche", "2x2", "a/clip.avi", "b/clip.avi"}, "donneraient les mêmes noms de fichiers"},
    {{"--jobs", "0", "a/clip.avi"}, "--jobs demande un nombre de vidéos à la fois, de 1 à 64, pas « 0 »"},
    {{"--reprendre", "--info", "a/clip.avi"}, "--info n'écrit rien"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const TRun run = Run(QStringList {"-f", "1", "-o", "out"} + c.args);
    // 2 is a refusal of the command itself, unlike the 1 given when single videos fail during the
    // batch.
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.refusal))) << run.Err.toStdString();
    // Even the output folder must be absent: the names of all the videos have to be compared
    // before the first one is started. The cases share one folder, so anything written by one
    // would also fail the following ones.
    EXPECT_FALSE(QFileInfo::exists(work + "/out")) << "nothing written";
    EXPECT_FALSE(QFileInfo::exists(work + "/set.csv"));
  }
  // Kept apart by the fields, the same videos are done, each with its own manifest.
  const TRun run = Run({"-f", "1", "-o", "out", "--nom", "{dossier}-{nom}-{image}", "--manifeste",
                        "out/{dossier}-{nom}.csv", "a/clip.avi", "b"});
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  // The argument "b" is a folder holding clip and other, so with a/clip there are three videos,
  // each with one picture and one manifest. The two clips differ by {dossier} alone.
  EXPECT_EQ(Files("out"), QStringList({"a-clip-1.jpg", "a-clip.csv", "b-clip-1.jpg", "b-clip.csv", "b-other-1.jpg",
                                       "b-other.csv"}));
}

TEST_F(BatchTest, AVideoThatFailsIsNamedWithItsReasonAndTheOthersAreStillDone)
{
  Video("first.avi", 6);
  Video("short.avi", 2);
  WriteFileBytes(work + "/broken.avi", {'n', 'o', 'p', 'e'});
  Video("last.avi", 6);
  // One at a time and side by side must agree on the files, the reasons and the count.
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    // The first pass leaves its pictures here, and without --reprendre existing files are not
    // replaced, so the second pass would fail on them.
    QDir(work + "/out").removeRecursively();
    const TRun run =
        Run({"-f", "4", "--jobs", jobs, "-o", "out", "first.avi", "absent.avi", "short.avi", "broken.avi", "last.avi"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(Files("out"), QStringList({"first-000004.jpg", "last-000004.jpg"}));
    // Empty parts are skipped because the output ends with a newline; otherwise last() would be an
    // empty string instead of the count.
    const QStringList lines = run.Err.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // Done are first and last; failed are absent, short, which has 2 frames where the fourth is
    // asked for, and broken.
    EXPECT_EQ(lines.last(), QString::fromUtf8("5 vidéos, 2 traitées, 3 en échec"));
    EXPECT_TRUE(run.Err.contains(QString::fromUtf8("impossible d'ouvrir « absent.avi » : ce fichier n'existe pas")))
        << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QString::fromUtf8("impossible d'ouvrir « broken.avi » : ")));
    // A row the video does not have: its reason, said of that video.
    EXPECT_TRUE(run.Err.contains(
        QString::fromUtf8("stillcut-export : « short.avi » : l'image 4 n'existe pas (la vidéo en a 2)")))
        << run.Err.toStdString();
  }
}

TEST_F(BatchTest, SideBySideTheFilesAreThoseOfOneAtATimeAndTheBarCountsVideosAndFrames)
{
  for (const char* name : {"v1.avi", "v2.avi", "v3.avi", "v4.avi"})
    Video(QString("in/") + name, 5);
  // Without -f every frame is exported: 4 videos of 5 frames make the 20 files counted below.
  TRun run = Run({"-t", "png", "-o", "one", "in"});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  run = Run({"-t", "png", "--jobs", "3", "-o", "three", "in"});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(Hashes("three"), Hashes("one"));
  EXPECT_EQ(Files("three").size(), 20);

  // On a terminal, one bar over the whole batch, then the count.
  std::ostringstream out, err;
  // This call runs in the test's own process, whose current folder is not work, so the paths are
  // given in full.
  ASSERT_EQ(RunStillcutExport({"-f", "1-2", "--jobs", "2", "-o", Std(work + "/bar"), Std(work + "/in")}, out, err, true),
            0);
  const std::string text = err.str();
  EXPECT_NE(text.find("] 0/4 vidéos, "), std::string::npos) << text;
  // The finished bar is all 30 marks, and its frame total is 4 videos times the 2 frames asked
  // for.
  EXPECT_NE(text.find("[##############################] 4/4 vidéos, 8/8 images"), std::string::npos) << text;
  const std::string summary = "4 vidéos, 4 traitées, 0 en échec\n";
  // The size is compared first because the subtraction is unsigned: with a text shorter than the
  // summary it would wrap round and substr would throw.
  EXPECT_TRUE(text.size() > summary.size() && text.substr(text.size() - summary.size()) == summary) << text;
}

TEST_F(BatchTest, ASecondRunWithReprendreSkipsTheVideosDoneAndRedoesTheOthers)
{
  for (const char* name : {"a.avi", "b.avi", "c.avi"})
    Video(QString("in/") + name, 4);
  // The manifests are written into the output folder, so Hashes compares them along with the
  // pictures.
  const QStringList args {"-o", "out", "--manifeste", "out/{nom}.csv", "in"};
  TRun run = Run(args);
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  const QStringList complete = Hashes("out");
  // 3 videos of 4 frames give 12 pictures, and one manifest each makes 15.
  ASSERT_EQ(complete.size(), 15);

  // What a stop leaves: b lacks a file, c's manifest lists fewer files than were asked for.
  ASSERT_TRUE(QFile::remove(work + "/out/b-000003.jpg"));
  QFile manifest(work + "/out/c.csv");
  ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
  const QByteArray lines = manifest.readAll();
  // A QFile already open cannot be opened again in another mode, so it is closed between reading
  // and rewriting.
  manifest.close();
  ASSERT_TRUE(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Keeps the text before the first mention of the third picture. All of c's pictures remain on
  // disk, so only its manifest shows that it is unfinished.
  manifest.write(lines.left(lines.indexOf("c-000003.jpg")));
  manifest.close();
  // Noted before the further runs: equal hashes alone could not tell a file left alone from one
  // written again with the same bytes.
  const QDateTime aWritten = QFileInfo(work + "/out/a-000001.jpg").lastModified();

  // Without --reprendre the files there are not replaced.
  run = Run(args);
  EXPECT_EQ(run.Status, 1);
  // Even b fails, though one of its pictures is missing, because its other files are still there.
  EXPECT_TRUE(run.Err.endsWith(QString::fromUtf8("3 vidéos, 0 traitée, 3 en échec\n"))) << run.Err.toStdString();

  run = Run(QStringList {"--reprendre"} + args);
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  // Only a counts as already done; b, short of a picture, and c, short of manifest rows, are done
  // again.
  EXPECT_EQ(run.Err, QString::fromUtf8("3 vidéos, 2 traitées, 0 en échec, 1 déjà faite\n"));
  // The redone files, manifests included, must match those of the uninterrupted run byte for byte.
  EXPECT_EQ(Hashes("out"), complete);
  EXPECT_EQ(QFileInfo(work + "/out/a-000001.jpg").lastModified(), aWritten) << "a was left as it was";

  run = Run(QStringList {"--reprendre"} + args);
  EXPECT_EQ(run.Err, QString::fromUtf8("3 vidéos, 0 traitée, 0 en échec, 3 déjà faites\n"));
}

// Needs GNU parallel on the machine. It puts each name after ":::" in the place of "{}", so the
// program is started three times with a single video each.
TEST_F(BatchTest, GnuParallelRunsTheSameBatchOneVideoACommand)
{
  for (const char* name : {"a.avi", "b.avi", "c.avi"})
    Video(QString("in/") + name, 4);
  // As the README writes it: a job a video, files named after each.
  const TRun run = RunCommand(work, "parallel", {"--will-cite", "-j", "2", StillcutExportProgram, "-f", "2-3", "-o", "out",
                                                 "{}", ":::", "in/a.avi", "in/b.avi", "in/c.avi"});
  // GNU parallel's own status counts the jobs that failed, so 0 covers all three commands.
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(Files("out"), QStringList({"a-000002.jpg", "a-000003.jpg", "b-000002.jpg", "b-000003.jpg",
                                       "c-000002.jpg", "c-000003.jpg"}));
  const TRun single = Run({"-f", "2-3", "-o", "single", "in"});
  ASSERT_EQ(single.Status, 0) << single.Err.toStdString();
  EXPECT_EQ(Hashes("out"), Hashes("single"));
}

TEST_F(BatchTest, CtrlCStopsTheBatchCountsWhatWasNotDoneAndReprendreFinishesIt)
{
  // Long enough that the signal comes while the first videos are under way.
  for (const char* name : {"a.avi", "b.avi", "c.avi", "d.avi"}) {
    QDir().mkpath(work + "/in");
    CodecAviOptions o;
    o.codec = CodecAviCodec::Mpeg4;
    // 150 frames for each of 4 videos make 600 pictures, the total used further down.
    o.frames = 150;
    o.width = 320;
    o.height = 240;
    ASSERT_TRUE(WriteCodecAvi(Std(work + "/in/" + name), o));
  }
  const QStringList args {"-t", "png", "--jobs", "2", "-o", work + "/out", work + "/in"};
  TChild program(StillcutExportProgram, args, work);
  ASSERT_TRUE(program.Started());
  // Waits for the first picture rather than for a fixed time, so the signal finds the batch at
  // work on any machine. The test on Running() ends the loop if the program stops without writing
  // it.
  while (!QFile::exists(work + "/out/a-000001.png") && program.Running())
    QThread::usleep(500);
  ASSERT_EQ(::kill(program.Pid(), SIGINT), 0);
  const int status = program.Wait();
  // The program has to die of the signal itself, not exit with a code, so that whoever started it
  // can see that it was interrupted.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  const QStringList lines = program.Err().split('\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  // The videos under way said which of their files are written, and the count says the rest.
  const QRegularExpression count(QString::fromUtf8(
      "^4 vidéos, ([0-4]) traitées?, 0 en échec, ([1-4]) non traitées? \\(interrompu par SIGINT\\)$"));
  const QRegularExpressionMatch counted = count.match(lines.last());
  ASSERT_TRUE(counted.hasMatch()) << lines.last().toStdString();
  // No video failed, so those done and those not done must add up to all 4.
  EXPECT_EQ(counted.captured(1).toInt() + counted.captured(2).toInt(), 4);
  const int done = counted.captured(1).toInt();
  EXPECT_TRUE(program.Err().contains(QString::fromUtf8("« ") + work + "/in/a.avi » : interrompu par SIGINT : "))
      << program.Err().toStdString();
  // The stop has to come before the last picture, or the second run would have nothing left to
  // finish.
  EXPECT_LT(Files("out").size(), 600);

  const TRun resumed = Run(QStringList {"--reprendre"} + args);
  EXPECT_EQ(resumed.Status, 0) << resumed.Err.toStdString();
  // The expected line follows from how many videos the first run finished. With done = 1 it reads
  // "3 traitées" and "1 déjà faite"; with done = 3, "1 traitée" and "3 déjà faites"; with done = 0
  // the last part is left out.
  EXPECT_EQ(resumed.Err, done == 0 ? QString::fromUtf8("4 vidéos, 4 traitées, 0 en échec\n")
                                    : QString::fromUtf8("4 vidéos, %1 traitée%2, 0 en échec, %3 déjà faite%4\n")
                                          .arg(4 - done).arg(4 - done > 1 ? "s" : "").arg(done).arg(done > 1 ? "s" : ""));
  // The videos stopped halfway are completed too, although some of their pictures were already
  // there.
  EXPECT_EQ(Files("out").size(), 600);
}
