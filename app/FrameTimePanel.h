#pragma once
// The status bar's last panel: when the frame on show starts.

#include <cstdint>

#include "video/VideoStream.h"

class TStatusBar;

// The panel the frame time goes in: the last, which the summary never writes.
constexpr int kFrameTimePanel = 7;

// Writes the start time of frame Index of the stream in the last panel as hh:mm:ss.mmm, or
// empties it when the stream gives no time for that index.
void WriteFrameTime(TStatusBar& StatusBar, TVideoStream Stream, int32_t Index);
