// stillcut-export's way through: the command line read, then one video or a batch of them.
#include <ostream>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "cli/BatchOptions.h"
#include "cli/CommandLine.h"
#include "cli/Messages.h"
#include "cli/SheetRun.h"
#include "cli/VideoRun.h"

int RunStillcutExport(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err, bool ProgressBar)
{
  TCommandLine line;
  std::string error;
  if (!ParseCommandLine(Args, line, error))
    return UsageError(Err, error);
  if (line.Help) {
    Out << StillcutExportUsage;
    return 0;
  }
  if (line.Batch.SheetColumns > 0 && !line.Choice.List)
    PrepareSheetDrawing();
  if (IsBatch(line.Videos))
    return RunBatch(line, Out, Err, ProgressBar);
  return ExportVideo(line, Out, Err, ProgressBar, nullptr);
}
