// The program's own process set-up: a save over the file-size limit fails with a message and
// leaves no file, instead of the signal ending the program.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/ProcessSetup.h"
#include "export/SaveBitmapAs.h"
#include "export/WriteError.h"
#include "fixtures/TestPictures.h"
#include "support/TestMain.h"

namespace {

struct ChildOutcome
{
  bool killedBySignal = false;
  int signal = 0;
  std::string failure; // what the save reported
};

// Saves a 320 x 240 picture to path in a child process limited to 1000-byte files, after the
// program's set-up when prepared, with the signal's default action otherwise.
ChildOutcome SaveUnderFileSizeLimit(const std::string& path, bool prepared)
{
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0)
    return {};
  const QImage frame = MakeTestFrame(320, 240);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    std::signal(SIGXFSZ, SIG_DFL);
    if (prepared)
      PrepareProcess();
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string failure = "(saved)";
    try {
      SaveBitmapAs(path, frame, &failure);
    } catch (const TWriteError& error) {
      failure = error.what();
    }
    (void)!::write(pipeEnds[1], failure.data(), failure.size());
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  ChildOutcome outcome;
  char buffer[512];
  ssize_t got;
  while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
    outcome.failure.append(buffer, static_cast<size_t>(got));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  outcome.killedBySignal = WIFSIGNALED(status);
  outcome.signal = outcome.killedBySignal ? WTERMSIG(status) : 0;
  return outcome;
}

} // namespace

TEST(ProcessSetup, SaveOverTheFileSizeLimitFailsWithAMessageAndLeavesNoFile)
{
  const QString folder = TestTempDir();
  const std::string path = QFile::encodeName(folder + "/frame.bmp").toStdString();
  const ChildOutcome outcome = SaveUnderFileSizeLimit(path, true);
  EXPECT_FALSE(outcome.killedBySignal) << "signal " << outcome.signal;
  EXPECT_EQ(outcome.failure, "Impossible d'enregistrer « " + path + " » : Fichier trop volumineux");
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
}

TEST(ProcessSetup, WithoutItTheSignalEndsTheProcess)
{
  // The case above means something only because an unprepared process dies of the signal.
  const QString folder = TestTempDir();
  const ChildOutcome outcome =
      SaveUnderFileSizeLimit(QFile::encodeName(folder + "/frame.bmp").toStdString(), false);
  EXPECT_TRUE(outcome.killedBySignal);
  EXPECT_EQ(outcome.signal, SIGXFSZ);
}
