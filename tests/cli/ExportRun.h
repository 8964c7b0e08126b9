#pragma once
// stillcut-export run as a script runs it: the built program in a folder, in a French session,
// its standard error not a terminal.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

struct TRun
{
  int Status = -1; // the exit status; -1 when the program did not end normally
  QString Out;
  QString Err;
};

// The program run with Args in Folder; Env adds or replaces variables ("TZ=UTC").
TRun RunExport(const QString& Folder, const QStringList& Args, const QStringList& Env = {});

// Program run in the same way, Input on its standard input (then closed).
TRun RunCommand(const QString& Folder, const QString& Program, const QStringList& Args, const QByteArray& Input = {},
                const QStringList& Env = {});

// The built stillcut-export.
extern const char* const StillcutExportProgram;

// A program started as a script starts it, in Folder, in a French session, its standard input
// and output on /dev/null and its standard error kept in a file; in a process group of its own
// when asked, as a shell's job is. Killed and reaped when it is dropped while still running.
class TChild
{
public:
  TChild(const QString& Program, const QStringList& Args, const QString& Folder, bool OwnGroup = false);
  ~TChild();
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  pid_t Pid() const { return FPid; }
  bool Started() const { return FPid > 0; }
  // Whether it has not ended yet (a child that ended is left for Wait to reap).
  bool Running() const;
  // Waits for its end: the status as waitpid gives it (WIFSIGNALED, WEXITSTATUS, ...).
  int Wait();
  // What it wrote on its standard error so far.
  QString Err() const;

private:
  pid_t FPid = -1;
  int FStatus = -1;
  bool FEnded = false;
  QString FErrFile;
};
