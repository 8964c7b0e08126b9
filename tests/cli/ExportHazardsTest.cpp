// stillcut-export when something else happens to its folder or to it: another export into the
// same folder, a kill, Ctrl+C in a shell's loop, a full disk.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "ExportRun.h"
#include "fixtures/CodecAvi.h"
#include "support/TestMain.h"

namespace {

std::string Std(const QString& s)
{
  return QFile::encodeName(s).toStdString();
}

QStringList Hidden(const QString& Folder)
{
  return QDir(Folder).entryList({".*"}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

QStringList Files(const QString& Folder)
{
  return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The names long-000001.png ... up to Last.
QStringList Numbered(int Last, const char* Extension = "png")
{
  QStringList names;
  for (int number = 1; number <= Last; ++number)
    names << QStringLiteral("long-%1.%2").arg(number, 6, 10, QChar('0')).arg(Extension);
  return names;
}

struct ExportHazardsTest : ::testing::Test
{
  QString work = TestTempDir();
  QString video = work + "/long.avi";

  // Long enough that an export is still writing when the test acts on it.
  void SetUp() override
  {
    CodecAviOptions o;
    o.codec = CodecAviCodec::Mpeg4;
    o.frames = 300;
    o.width = 320;
    o.height = 240;
    ASSERT_TRUE(WriteCodecAvi(Std(video), o));
  }

  // Waits until Done says yes or the child ends; false when it ended first.
  static bool WaitFor(const TChild& Child, const std::function<bool()>& Done)
  {
    while (!Done()) {
      if (!Child.Running())
        return false;
      QThread::usleep(200);
    }
    return true;
  }
};

// The lines of a manifest after its header, each as its fields.
std::vector<QStringList> ManifestLines(const QString& Path)
{
  QFile file(Path);
  std::vector<QStringList> lines;
  if (!file.open(QIODevice::ReadOnly))
    return lines;
  const QStringList text = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
  for (qsizetype i = 1; i < text.size(); ++i)
    lines.push_back(text[i].split(','));
  return lines;
}

QString Sha256(const QString& Path)
{
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST_F(ExportHazardsTest, TwoExportsIntoOneFolderAtOnceNeverPutAFileOverTheOthers)
{
  // Two qualities, so that the two exports' files differ; neither may replace files.
  TChild first(StillcutExportProgram, {"-q", "50", "-o", "out", "--manifeste", "first.csv", "long.avi"}, work);
  TChild second(StillcutExportProgram, {"-q", "95", "-o", "out", "--manifeste", "second.csv", "long.avi"}, work);
  ASSERT_TRUE(first.Started() && second.Started());
  const int statuses[] = {first.Wait(), second.Wait()};
  const QString errors[] = {first.Err(), second.Err()};

  // At most one has all its files; the other stops at the first file it finds there, before
  // writing or while it writes, and says which.
  const QRegularExpression stopped(QString::fromUtf8(
      "^stillcut-export : (?:impossible d'enregistrer « out/long-\\d{6}\\.jpg » : un autre fichier de ce nom est "
      "apparu pendant l'écriture : il n'est pas remplacé|\\d+ fichiers? existen?t? déjà \\(« out/long-\\d{6}\\.jpg »\\), "
      "rien n'est écrit ; -y les remplace)\n$"));
  int whole = 0;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(WIFEXITED(statuses[i]));
    if (WEXITSTATUS(statuses[i]) == 0) {
      ++whole;
      EXPECT_TRUE(errors[i].isEmpty()) << errors[i].toStdString();
    } else {
      EXPECT_EQ(WEXITSTATUS(statuses[i]), 1);
      EXPECT_TRUE(stopped.match(errors[i]).hasMatch()) << errors[i].toStdString();
    }
  }
  EXPECT_LE(whole, 1);

  // Every file is the one its export's manifest lists, byte for byte, and belongs to one export.
  std::map<QString, QString> owner;
  for (const char* manifest : {"first.csv", "second.csv"})
    for (const QStringList& line : ManifestLines(work + "/" + manifest)) {
      ASSERT_EQ(line.size(), 8);
      EXPECT_TRUE(owner.emplace(line[0], manifest).second) << line[0].toStdString() << " listed twice";
      EXPECT_EQ(Sha256(work + "/out/" + line[0]), line[7]) << manifest << ": " << line[0].toStdString();
    }
  const QStringList files = Files(work + "/out");
  EXPECT_EQ(static_cast<size_t>(files.size()), owner.size());
  for (const QString& file : files)
    EXPECT_TRUE(owner.count(file)) << file.toStdString() << " belongs to no export";
}

TEST_F(ExportHazardsTest, TheTemporariesOfAKilledExportAreRemovedByTheNextOne)
{
  // Killed while its encoders write: what it was writing stays under hidden names.
  const QString out = work + "/out";
  QStringList left;
  for (int attempt = 0; attempt < 10 && left.isEmpty(); ++attempt) {
    QDir(out).removeRecursively();
    TChild killed(StillcutExportProgram, {"-t", "png", "-o", "out", "long.avi"}, work);
    ASSERT_TRUE(killed.Started());
    if (!WaitFor(killed, [&] { return !Hidden(out).isEmpty(); }))
      continue;
    ASSERT_EQ(::kill(killed.Pid(), SIGKILL), 0);
    const int status = killed.Wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    left = Hidden(out);
  }
  ASSERT_FALSE(left.isEmpty()) << "no kill left a temporary in 10 tries";
  for (const QString& name : left)
    EXPECT_TRUE(name.contains(QStringLiteral(".png.stillcut-"))) << name.toStdString();

  // One that a running writer holds, and hidden files of other programs, stay.
  const QString held = ".long-000300.png.stillcut-HeLd01";
  const int writer = ::open(Std(out + "/" + held).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  QFile other(out + "/.notes.txt.swp");
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();

  const TRun run = RunExport(work, {"-t", "png", "-o", "out", "-y", "long.avi"});
  ::close(writer);
  EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(Hidden(out), QStringList({held, ".notes.txt.swp"}));
  QStringList expected = Numbered(300) + QStringList {held, ".notes.txt.swp"};
  expected.sort();
  EXPECT_EQ(Files(out), expected);
}

TEST_F(ExportHazardsTest, CtrlCInAShellLoopStopsTheLoopOnceTheFilesBeingWrittenAreWhole)
{
  // As a terminal sends it: to the loop's whole process group, the shell and the program.
  TChild shell("/bin/bash",
               {"-c", "for n in 1 2; do \"$0\" -t png -o \"out$n\" long.avi; done; echo après >&2",
                StillcutExportProgram},
               work, true);
  ASSERT_TRUE(shell.Started());
  ASSERT_TRUE(WaitFor(shell, [&] { return QFile::exists(work + "/out1/long-000001.png"); })) << shell.Err().toStdString();
  ASSERT_EQ(::kill(-shell.Pid(), SIGINT), 0);
  const int status = shell.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "the shell went on: " << status;
  EXPECT_FALSE(QFileInfo::exists(work + "/out2")) << "the next file of the loop was exported";
  const QString err = shell.Err();
  EXPECT_TRUE(err.startsWith("stillcut-export : interrompu par SIGINT : ")) << err.toStdString();
  EXPECT_FALSE(err.contains(QString::fromUtf8("après")));
  EXPECT_TRUE(Hidden(work + "/out1").isEmpty());
}

namespace {

// A small tmpfs over a folder, unmounted at the end; only root, or a user allowed to mount, has one.
class TSmallDisk
{
public:
  TSmallDisk(const QString& Folder, int64_t Bytes) : FFolder(Std(Folder))
  {
    QDir().mkpath(Folder);
    const std::string options = "size=" + std::to_string(Bytes);
    FMounted = ::mount("tmpfs", FFolder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~TSmallDisk()
  {
    if (FMounted)
      ::umount2(FFolder.c_str(), MNT_DETACH);
  }
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;
  bool Mounted() const { return FMounted; }

private:
  std::string FFolder;
  bool FMounted = false;
};

} // namespace

TEST_F(ExportHazardsTest, AFullDiskLeavesExactlyTheFilesBeforeTheFirstFailureAndNamesIt)
{
  // Room for some twenty files, while the encoders write many at once: some fail, and smaller
  // ones or those written once a failed temporary has gone still fit after the first failure.
  ASSERT_EQ(RunExport(work, {"-t", "png", "-f", "1", "-o", "one", "long.avi"}).Status, 0);
  const int64_t size = QFileInfo(work + "/one/long-000001.png").size();
  ASSERT_GT(size, 0);
  const TSmallDisk disk(work + "/disk", 20 * (size + 4096));
  if (!disk.Mounted())
    GTEST_SKIP() << "no tmpfs can be mounted here (root only)";

  const TRun run = RunExport(work, {"-t", "png", "-o", "disk", "long.avi"});
  EXPECT_EQ(run.Status, 1);
  const QRegularExpressionMatch said =
      QRegularExpression(QString::fromUtf8("^stillcut-export : impossible d'enregistrer « disk/long-(\\d{6})\\.png » : "
                                           "Aucun espace disponible sur le périphérique\n$"))
          .match(run.Err);
  ASSERT_TRUE(said.hasMatch()) << run.Err.toStdString();
  const int failed = said.captured(1).toInt();
  EXPECT_GT(failed, 1);
  EXPECT_EQ(Files(work + "/disk"), Numbered(failed - 1));
}
