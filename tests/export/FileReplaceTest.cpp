// Giving a file its name: without replacing one that is there, and the temporaries that a killed
// run leaves behind.
#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <atomic>
#include <ctime>
#include <thread>
#include <string>

#include "export/FileReplace.h"
#include "export/WriteError.h"
#include "fixtures/TestPictures.h"
#include "support/TestMain.h"

namespace {

std::string Std(const QString& path)
{
  return QFile::encodeName(path).toStdString();
}

std::vector<uint8_t> Bytes(const char* Text)
{
  return std::vector<uint8_t>(Text, Text + std::strlen(Text));
}

// The seam off again whatever way a test ends.
struct TFaultGuard
{
  ~TFaultGuard() { SetWriteFault({}); }
};

// A moment later than every file written so far, by the clock that stamps them: that clock may
// lag the precise one by a tick, and files may be stamped from the precise one.
timespec AfterNow()
{
  timespec precise {};
  ::clock_gettime(CLOCK_REALTIME, &precise);
  timespec now = FileClockNow();
  while (now.tv_sec < precise.tv_sec || (now.tv_sec == precise.tv_sec && now.tv_nsec <= precise.tv_nsec)) {
    QThread::msleep(1);
    now = FileClockNow();
  }
  return now;
}

} // namespace

TEST(FileReplace, RenamingWithoutReplacingTakesAFreeNameOnlyInEachOfItsWays)
{
  for (const TNoReplaceRename way : {TNoReplaceRename::Rename, TNoReplaceRename::Link, TNoReplaceRename::Placeholder}) {
    SCOPED_TRACE(static_cast<int>(way));
    const QString folder = TestTempDir();
    WriteFileBytes(folder + "/.new", Bytes("new"));
    EXPECT_EQ(RenameWithoutReplacing(Std(folder + "/.new"), Std(folder + "/free.jpg"), way), 0);
    EXPECT_EQ(FolderEntryNames(Std(folder)), std::vector<std::string>({"free.jpg"}));
    EXPECT_EQ(ReadFileBytes(folder + "/free.jpg"), Bytes("new"));

    // A file or a folder under the name stays as it is, and so does the file to rename.
    WriteFileBytes(folder + "/.new", Bytes("new"));
    WriteFileBytes(folder + "/taken.jpg", Bytes("theirs"));
    ASSERT_TRUE(QDir().mkdir(folder + "/folder.jpg"));
    EXPECT_EQ(RenameWithoutReplacing(Std(folder + "/.new"), Std(folder + "/taken.jpg"), way), EEXIST);
    EXPECT_EQ(RenameWithoutReplacing(Std(folder + "/.new"), Std(folder + "/folder.jpg"), way), EEXIST);
    EXPECT_EQ(ReadFileBytes(folder + "/taken.jpg"), Bytes("theirs"));
    EXPECT_EQ(ReadFileBytes(folder + "/.new"), Bytes("new"));
    EXPECT_TRUE(QDir(folder + "/folder.jpg").isEmpty());
  }
}

TEST(FileReplace, AWriteWithoutReplacingNeverPutsItsFileOverOneThatAppeared)
{
  const TFaultGuard guard;
  const QString folder = TestTempDir();
  const std::string path = Std(folder + "/clip-000001.jpg");

  // There before the write, or made by another program while the bytes are being written: the
  // write fails, naming the file, and that file keeps its bytes; no temporary stays.
  for (const bool during : {false, true}) {
    SCOPED_TRACE(during ? "during" : "before");
    QFile::remove(folder + "/clip-000001.jpg");
    if (during)
      SetWriteFault([&](const std::string&) {
        WriteFileBytes(folder + "/clip-000001.jpg", Bytes("theirs"));
        return 0;
      });
    else
      WriteFileBytes(folder + "/clip-000001.jpg", Bytes("theirs"));
    try {
      ReplaceFileContents(path, "ours", 4, false);
      ADD_FAILURE() << "no failure";
    } catch (const TWriteError& error) {
      EXPECT_EQ(std::string(error.what()), "Impossible d'enregistrer « " + path + " » : " + FileAppearedReason);
    }
    SetWriteFault({});
    EXPECT_EQ(ReadFileBytes(folder + "/clip-000001.jpg"), Bytes("theirs"));
    EXPECT_EQ(FolderEntryNames(Std(folder)), std::vector<std::string>({"clip-000001.jpg"}));
  }

  // A folder in the way is said as such; a free name is written, and with leave to replace, the
  // file is replaced as always.
  ASSERT_TRUE(QDir().mkdir(folder + "/dossier.jpg"));
  EXPECT_THROW(
      try { ReplaceFileContents(Std(folder + "/dossier.jpg"), "ours", 4, false); } catch (const TWriteError& error) {
        EXPECT_EQ(error.Reason(), SystemErrorText(EISDIR));
        throw;
      },
      TWriteError);
  TFileIdentity written;
  ReplaceFileContents(Std(folder + "/free.jpg"), "ours", 4, false, &written);
  struct stat facts {};
  ASSERT_EQ(::stat(Std(folder + "/free.jpg").c_str(), &facts), 0);
  EXPECT_EQ(written, (TFileIdentity {facts.st_dev, facts.st_ino}));
  ReplaceFileContents(path, "ours", 4);
  EXPECT_EQ(ReadFileBytes(folder + "/clip-000001.jpg"), Bytes("ours"));
  EXPECT_EQ(FolderEntryNames(Std(folder)), std::vector<std::string>({"clip-000001.jpg", "dossier.jpg", "free.jpg"}));

  // A written file is removed only while it is still the one written.
  EXPECT_TRUE(RemoveWrittenFile(Std(folder + "/free.jpg"), written));
  EXPECT_FALSE(QFile::exists(folder + "/free.jpg"));
  ReplaceFileContents(Std(folder + "/free.jpg"), "ours", 4, false, &written);
  ReplaceFileContents(Std(folder + "/free.jpg"), "next", 4);
  EXPECT_FALSE(RemoveWrittenFile(Std(folder + "/free.jpg"), written));
  EXPECT_EQ(ReadFileBytes(folder + "/free.jpg"), Bytes("next"));
}

TEST(FileReplace, ATemporaryIsLockedWhileItIsWritten)
{
  const TFaultGuard guard;
  const QString folder = TestTempDir();
  bool locked = false;
  SetWriteFault([&](const std::string&) {
    for (const std::string& name : FolderEntryNames(Std(folder))) {
      const int fd = ::open(Std(folder + "/" + QString::fromStdString(name)).c_str(), O_RDONLY | O_CLOEXEC);
      locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      if (fd >= 0)
        ::close(fd);
    }
    return 0;
  });
  ReplaceFileContents(Std(folder + "/clip.png"), "ours", 4);
  EXPECT_TRUE(locked);
}

TEST(FileReplace, StaleTemporariesAreThoseOfItsNamingThatNobodyHoldsFromBeforeTheRun)
{
  const QString folder = TestTempDir();
  const QString stale = ".clip-000001.jpg.stillcut-Ab3xYz";
  const QString held = ".clip-000002.jpg.stillcut-0aZ9q1";
  const QString stolen = ".clip-000003.jpg.stillcut-xxxxxx";
  // Hidden files of other programs, and entries named as ours that are no file of ours.
  const QStringList others = {".config.backup",
                              ".clip-000001.jpg.Ab3xYz",
                              ".clip-000001.jpg.stillcut-Ab3xY",
                              ".clip-000001.jpg.stillcut-Ab3xYz7",
                              ".clip-000001.jpg.stillcut-Ab3x-z",
                              "clip-000001.jpg.stillcut-Ab3xYz",
                              ".stillcut-Ab3xYz"};
  for (const QString& name : QStringList {stale, held, stolen} + others)
    WriteFileBytes(folder + "/" + name, Bytes("part"));
  ASSERT_TRUE(QDir().mkdir(folder + "/.dossier.jpg.stillcut-Ab3xYz"));
  ASSERT_EQ(::symlink(Std(folder + "/" + held).c_str(), Std(folder + "/.lien.jpg.stillcut-Ab3xYz").c_str()), 0);
  // Another user's temporary is theirs to remove (root can make one).
  if (::geteuid() == 0)
    ASSERT_EQ(::chown(Std(folder + "/" + stolen).c_str(), 65534, 65534), 0);
  // A writer holds its temporary through its own open file.
  const int writer = ::open(Std(folder + "/" + held).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  const timespec run = AfterNow();
  // Written after the run began: a writer that has not locked it yet.
  const QString fresh = ".clip-000004.jpg.stillcut-Fresh1";
  WriteFileBytes(folder + "/" + fresh, Bytes("part"));

  EXPECT_EQ(RemoveStaleTemporaries(Std(folder), run), ::geteuid() == 0 ? 1 : 2);
  QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  QStringList kept = QStringList {held, fresh, ".dossier.jpg.stillcut-Ab3xYz", ".lien.jpg.stillcut-Ab3xYz"} + others;
  if (::geteuid() == 0)
    kept << stolen;
  kept.sort();
  EXPECT_EQ(left, kept);

  // Once its writer is gone, a held one is stale too.
  ::close(writer);
  EXPECT_EQ(RemoveStaleTemporaries(Std(folder), run), 1);
  EXPECT_FALSE(QFile::exists(folder + "/" + held));
  EXPECT_TRUE(QFile::exists(folder + "/" + fresh));
  EXPECT_EQ(RemoveStaleTemporaries(Std(folder + "/absent"), run), 0);
}

TEST(FileReplace, AnotherExportsCleanupInTheSameProcessNeverTakesATemporaryBeingWritten)
{
  // A batch's --jobs run their exports on threads of one process, into one folder: each export's
  // cleanup starts while the others write. A temporary is never a left-over, not even in the
  // moment between its creation and its lock.
  const QString folder = TestTempDir();
  timespec later = FileClockNow();
  later.tv_sec += 3600;
  std::atomic<bool> writing {true};
  std::atomic<int> removed {0};
  std::thread cleanup([&] {
    while (writing)
      removed += RemoveStaleTemporaries(Std(folder), later);
  });
  const std::vector<uint8_t> bytes(64 * 1024, 7);
  std::string failure;
  for (int k = 0; k < 3000 && failure.empty(); ++k) {
    try {
      ReplaceFileContents(Std(folder + QString("/f%1.png").arg(k % 50)), bytes.data(), bytes.size());
    } catch (const TWriteError& error) {
      failure = std::string(error.what());
    }
  }
  writing = false;
  cleanup.join();
  EXPECT_EQ(failure, "");
  EXPECT_EQ(removed, 0);
}
