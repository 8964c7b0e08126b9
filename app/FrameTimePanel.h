#pragma once
// The status bar's last panel: when the frame on show starts, and how long the video is.

#include <cstdint>

#include "video/VideoStream.h"

class TStatusBar;

// The panel the frame time goes in: the last, which the summary never writes.
constexpr int kFrameTimePanel = 7;

// Writes the start time of frame Index of the stream and the stream's whole length in the last
// panel, as hh:mm:ss.mmm / hh:mm:ss.mmm (the time alone when the length is unknown), or empties
// it when the stream gives no time for that index.
void WriteFrameTime(TStatusBar& StatusBar, TVideoStream Stream, int32_t Index);
