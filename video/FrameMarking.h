#pragma once
// Choosing frames by rule: one every N rows, the one shown at every multiple of N seconds, the
// first frame of every shot, the first of every run of frames that look the same. The window's
// "Cocher" and the command line's options both run this, so that both choose the same rows.

#include <cstdint>
#include <functional>
#include <vector>

#include "video/SceneDetection.h"
#include "video/VideoStream.h"

// Rows First to Last (from 0, both included).
struct TRowSpan
{
  int32_t First = 0;
  int32_t Last = 0;
  bool operator==(const TRowSpan&) const = default;
};

struct TMarkRule
{
  enum TKind { EveryRows, EverySeconds, Scenes, Distinct };
  TKind Kind = EveryRows;
  int64_t Every = 1; // rows (EveryRows) or microseconds (EverySeconds), at least 1
  int Sensitivity = 0; // Scenes and Distinct; 0: the rule's default
  bool operator==(const TMarkRule&) const = default;
};

// Called as frames are read, with how many of Total are done; false stops the marking.
using TMarkProgress = std::function<bool(int64_t Done, int64_t Total)>;

struct TMarkResult
{
  std::vector<int32_t> Rows; // the rows chosen, ascending, each once
  bool Cancelled = false;    // the progress callback asked to stop: Rows holds what was found so far
  bool Failed = false;       // no frame of the stream could be read (or it has no times)
};

// The rows of Spans that Rule chooses. Within each span on its own: every N rows from its first
// row; the frames shown at the multiples of N seconds from the video's start that fall in it (from
// the frames' own times); its first frame and the first frame of every shot or run after it. The
// detections decode each frame of the spans once, in order, as a small brightness picture, through
// a decoder and reader of their own (AVIStreamGetFrameOpenRough), so that another thread may
// decode from Stream meanwhile and what it keeps is not touched.
TMarkResult MarkFrames(TVideoStream Stream, const TMarkRule& Rule, const std::vector<TRowSpan>& Spans,
                       const TMarkProgress& Progress = {});

// Rows (ascending, each once) as the spans of consecutive rows they make.
std::vector<TRowSpan> SpansOfRows(const std::vector<int32_t>& Rows);
