/*
 * Runs programs for the command-line tests in two ways, both under a French locale. RunExport goes
 * through RunCommand, which blocks until the program ends and returns its status and both outputs.
 * TChild starts a program with posix_spawn and returns at once, for tests that act on it while it
 * runs. Its Running looks without reaping, and Wait reaps once and keeps the status, so the two
 * can be called in any order.
 */
#include "ExportRun.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/TestMain.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

const char* const StillcutExportProgram = STILLCUT_BINARY_DIR "/cli/stillcut-export";

TRun RunExport(const QString& Folder, const QStringList& Args, const QStringList& Env)
{
  return RunCommand(Folder, StillcutExportProgram, Args, {}, Env);
}

TRun RunCommand(const QString& Folder, const QString& Program, const QStringList& Args, const QByteArray& Input,
                const QStringList& Env)
{
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LANG", "fr_FR.UTF-8");
  env.insert("LC_ALL", "fr_FR.UTF-8");
  // What fontconfig and Qt keep until the end, once a contact sheet draws text.
  env.insert("LSAN_OPTIONS", QStringLiteral("suppressions=%1:print_suppressions=0").arg(STILLCUT_LSAN_SUPP));
  // Applied last, so a test can replace even the locale. The cut is at the first '=': "A=b=c" sets
  // A to "b=c".
  for (const QString& variable : Env)
    env.insert(variable.section('=', 0, 0), variable.section('=', 1));
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(Folder);
  program.start(Program, Args);
  if (program.waitForStarted(30000)) {
    program.write(Input);
    // A program that reads its input to the end would otherwise wait for more.
    program.closeWriteChannel();
  }
  EXPECT_TRUE(program.waitForFinished(120000));
  TRun run;
  // No exit code is negative, so -1 cannot be mistaken for one.
  run.Status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  run.Out = QString::fromUtf8(program.readAllStandardOutput());
  run.Err = QString::fromUtf8(program.readAllStandardError());
  return run;
}

TChild::TChild(const QString& Program, const QStringList& Args, const QString& Folder, bool OwnGroup)
{
  static int count = 0;
  // The number keeps apart the files of two children started by one test.
  FErrFile = TestTempDir() + QStringLiteral("/child%1.err").arg(++count);
  std::vector<std::string> words {QFile::encodeName(Program).toStdString()};
  for (const QString& arg : Args)
    words.push_back(QFile::encodeName(arg).toStdString());
  std::vector<std::string> variables {"LANG=fr_FR.UTF-8", "LC_ALL=fr_FR.UTF-8"};
  // The '=' is part of the comparison, so LANGUAGE is still passed on.
  for (char** variable = environ; *variable; ++variable)
    if (std::strncmp(*variable, "LANG=", 5) != 0 && std::strncmp(*variable, "LC_ALL=", 7) != 0)
      variables.emplace_back(*variable);
  // The pointers are taken once words is complete, because growing the vector could move its
  // strings.
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : variables)
    envp.push_back(variable.data());
  envp.push_back(nullptr);

  const std::string folder = QFile::encodeName(Folder).toStdString();
  const std::string errors = QFile::encodeName(FErrFile).toStdString();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Changes the child's folder alone; a relative program path would be looked up from there.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with the dispositions a shell gives a command: none ignored, none blocked.
  sigset_t all;
  // Ignored signals and the signal mask survive exec, so a runner that ignores SIGINT would pass
  // that on to the child.
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (OwnGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means a new group numbered as the child's pid, so kill(-Pid()) reaches the child and
    // what it starts, not the tests.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  posix_spawnattr_setflags(&attributes, flags);
  pid_t pid = -1;
  // The error is the return value, not errno; FPid then stays -1 and Started says no.
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0)
    FPid = pid;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

TChild::~TChild()
{
  // A reaped pid may already belong to another process, so it is not signalled.
  if (FPid > 0 && !FEnded) {
    ::kill(FPid, SIGKILL);
    Wait();
  }
}

bool TChild::Running() const
{
  if (FPid <= 0 || FEnded)
    return false;
  siginfo_t ended {};
  // WNOWAIT leaves the status for Wait. With WNOHANG the call also succeeds when nothing has
  // ended, and si_pid still at 0 tells that case.
  return ::waitid(P_PID, static_cast<id_t>(FPid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == 0;
}

int TChild::Wait()
{
  // Later calls give the kept status, and a child that never started gives -1.
  if (FPid <= 0 || FEnded)
    return FStatus;
  while (::waitpid(FPid, &FStatus, 0) < 0 && errno == EINTR) {
  }
  FEnded = true;
  return FStatus;
}

QString TChild::Err() const
{
  QFile file(FErrFile);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
