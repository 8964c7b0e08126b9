#pragma once
// "Aller à": what the user typed, read as a row of the frame list or a time in the video.

#include <cstdint>
#include <functional>
#include <string>

#include "video/TimeText.h" // FrameTimeText, which the window shows

struct TGoToTarget
{
  enum TKind { Invalid, Row, Time };
  TKind Kind = Invalid;
  // Row: the number as the list shows it (1 is "Image1"); Time: microseconds from the start.
  int64_t Value = 0;
};

// Reads a whole number as a row, and m:ss or h:mm:ss with an optional fraction (after a point or
// a comma) as a time; blanks around the text are ignored. Anything else is Invalid.
TGoToTarget ParseGoTo(const std::string& Text);

// The row index (from 0) that Target names among Count rows: a row number past either end gives
// the nearest row, a time the last frame that starts not after it (StartOf gives frame start
// times in microseconds, -1 when unknown). -1 when there are no rows, the target is Invalid, or a
// time is asked of frames whose times are unknown.
int32_t GoToRowIndex(const TGoToTarget& Target, int32_t Count, const std::function<int64_t(int32_t)>& StartOf);
