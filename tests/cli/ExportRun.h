#pragma once
// stillcut-export run as a script runs it: the built program in a folder, in a French session,
// its standard error not a terminal.

#include <QString>
#include <QStringList>

struct TRun
{
  int Status = -1; // the exit status; -1 when the program did not end normally
  QString Out;
  QString Err;
};

// The program run with Args in Folder.
TRun RunExport(const QString& Folder, const QStringList& Args);
