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

// The shortest shot, when no other is asked: two shots closer than this are one.
constexpr int64_t kDefaultMinShotMicroseconds = 500000;
// TMarkRule::Sharpest: the rows about a quarter of a second makes at the stream's rate.
constexpr int32_t kSharpestByDefault = -2;

struct TMarkRule
{
  enum TKind { EveryRows, EverySeconds, Scenes, Distinct };
  TKind Kind = EveryRows;
  int64_t Every = 1; // rows (EveryRows) or microseconds (EverySeconds), at least 1
  int Sensitivity = 0; // Scenes and Distinct; 0: the rule's default
  // Scenes: the shortest shot, in microseconds, or in rows when MinShotInRows; -1: the default.
  int64_t MinShot = -1;
  bool MinShotInRows = false;
  // The sharpest frame within this many rows either side of each moment the rule chooses takes
  // its place (ties to the nearest; for a shot, among its own frames); -1: the moment itself;
  // kSharpestByDefault: about a quarter of a second (DefaultSharpestRadius).
  int32_t Sharpest = -1;
  bool operator==(const TMarkRule&) const = default;
};

// Called as frames are read, with how many of Total are done; false stops the marking.
using TMarkProgress = std::function<bool(int64_t Done, int64_t Total)>;

struct TMarkResult
{
  std::vector<int32_t> Rows; // the rows chosen, ascending, each once
  // Scenes: the last row of each row's shot, one for each of Rows.
  std::vector<int32_t> ShotEnds;
  bool Cancelled = false;    // the progress callback asked to stop: Rows holds what was found so far
  bool Failed = false;       // no frame of the stream could be read (or it has no times)
};

// The rows of Spans that Rule chooses. Within each span on its own: every N rows from its first
// row; the frames shown at the multiples of N seconds from the video's start that fall in it (from
// the frames' own times); its first frame (unless it is black, white or uniform) and the first
// settled frame of every shot (see TShotCuts), or of every run of pictures alike, after it. The
// detections decode each frame of the spans once, in order, as a small brightness picture, through
// a decoder and reader of their own (AVIStreamGetFrameOpenRough), so that another thread may
// decode from Stream meanwhile and what it keeps is not touched.
TMarkResult MarkFrames(TVideoStream Stream, const TMarkRule& Rule, const std::vector<TRowSpan>& Spans,
                       const TMarkProgress& Progress = {});

// The sharpest frame (see LaplacianVariance) within Radius rows either side of each of Moments,
// and within Bounds (one span a moment; empty: the whole stream): a frame is sharper only by more
// than a hair (a fiftieth), so that the moment's own frame, or the nearest, wins a tie. Rows hold
// the frame chosen for each moment, in the moments' order (two moments may choose one frame).
// Reads through a decoder of its own, as MarkFrames does.
TMarkResult SharpestNear(TVideoStream Stream, const std::vector<int32_t>& Moments, int32_t Radius,
                         const std::vector<TRowSpan>& Bounds = {}, const TMarkProgress& Progress = {});

// The rows either side of a moment that "--nette" and "la plus nette" look at by default: about
// a quarter of a second at the stream's rate, at least one.
int32_t DefaultSharpestRadius(TVideoStream Stream);

// Rows (ascending, each once) as the spans of consecutive rows they make.
std::vector<TRowSpan> SpansOfRows(const std::vector<int32_t>& Rows);
