#include "cli/SheetRun.h"

#include <QGuiApplication>

#include <csignal>
#include <ostream>

#include "cli/BatchOptions.h"
#include "cli/CommandLine.h"
#include "cli/Interruption.h"
#include "cli/Messages.h"
#include "cli/VideoRun.h"
#include "platform/paths/Paths.h"

void PrepareSheetDrawing()
{
  if (QGuiApplication::instance())
    return;
  // A script runs without a display: the offscreen platform draws text all the same.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "stillcut-export";
  static char* argv[] = {name, nullptr};
  // What Qt says of the session while it starts (no runtime folder in a cron job, say) is no
  // news to the script that runs the program.
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  // Kept for the program's life: fonts are read through it until the end.
  static QGuiApplication* application = new QGuiApplication(argc, argv);
  (void)application;
  qInstallMessageHandler(previous);
}

int WriteSheetOf(const TCommandLine& Line, const TExportRequest& Request, std::ostream& Err, TVideoHooks* Hooks)
{
  const std::string path = ContactSheetPath(Request);
  if (Hooks && Hooks->Resume && FileExists(path)) {
    Hooks->Skipped = true;
    return 0;
  }
  if (!Request.Replace && FileExists(path)) {
    Err << Program << " : 1 fichier existe déjà (« " << path << " »), rien n'est écrit ; -y les remplace\n";
    return 1;
  }
  const int tileWidth = Line.MaxSize.Width > 0 ? Line.MaxSize.Width : kDefaultTileWidth;
  const TSheetHeader header = SheetHeaderOf(Request.VideoFileName, Request.Stream);
  TExportResult result;
  int signal = 0;
  if (Hooks) {
    result = ExportContactSheet(Request, Line.Batch.SheetColumns, tileWidth, header, Hooks->Progress);
    signal = result.Cancelled ? Hooks->Signal() : 0;
  } else {
    const TInterruptCatcher interruptions;
    result = ExportContactSheet(Request, Line.Batch.SheetColumns, tileWidth, header,
                                [&interruptions](int32_t, int32_t) { return interruptions.Signal() == 0; });
    signal = result.Cancelled ? interruptions.Signal() : 0;
  }
  if (signal != 0) {
    Err << Program << " : interrompu par " << (signal == SIGTERM ? "SIGTERM" : "SIGINT")
        << " : la planche n'est pas écrite\n";
    return 128 + signal;
  }
  if (!result.Failure.empty()) {
    Err << Program << " : " << AfterProgramName(result.Failure) << '\n';
    return 1;
  }
  return 0;
}
