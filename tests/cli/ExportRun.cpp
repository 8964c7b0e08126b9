#include "ExportRun.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

TRun RunExport(const QString& Folder, const QStringList& Args)
{
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LANG", "fr_FR.UTF-8");
  env.insert("LC_ALL", "fr_FR.UTF-8");
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(Folder);
  program.start(STILLCUT_BINARY_DIR "/cli/stillcut-export", Args);
  EXPECT_TRUE(program.waitForFinished(120000));
  TRun run;
  run.Status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  run.Out = QString::fromUtf8(program.readAllStandardOutput());
  run.Err = QString::fromUtf8(program.readAllStandardError());
  return run;
}
