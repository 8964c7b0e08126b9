#pragma once
// The status bar's summary of the open file and its empty state.

#include <string>

#include "video/VideoStream.h"

class TStatusBar;

// Writes the Tag and panels 0 to 6 for the file and its stream record, as one batch, the frame
// size as Picture shows it when given (turned, at its display size, interlaced or not). A zero
// divisor (frame width or height, dwScale, dwRate) raises EDivByZero (platform/math/Int32Math.h)
// after the panels before it are written; the batch ends all the same. Each panel is as wide as
// its text.
void WriteStatusSummary(TStatusBar& StatusBar, const std::string& FileName, const AVISTREAMINFOA& Info,
                        const TStreamPicture* Picture = nullptr);

// Writes the empty state (no file): the empty name's icon, panel 0 20 wide, panels 1 to 6 empty
// and 0 wide, as one batch. Panel 7 is not touched.
void WriteStatusEmptyState(TStatusBar& StatusBar);
