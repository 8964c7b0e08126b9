#pragma once
// stillcut-export --planche: one video's contact sheet, from the command line.

#include <iosfwd>

#include "export/ContactSheet.h"

struct TCommandLine;
struct TVideoHooks;

// Makes sure text can be drawn, as sheets need: without a window system, the program's text is
// drawn by Qt's offscreen platform. Called on the main thread before any sheet is drawn.
void PrepareSheetDrawing();

// Writes the sheet of Request's rows (its stream open), Line.Batch.SheetColumns a line, each
// tile as wide as --taille says: the exit status, messages on Err (see ExportVideo).
int WriteSheetOf(const TCommandLine& Line, const TExportRequest& Request, std::ostream& Err, TVideoHooks* Hooks);
