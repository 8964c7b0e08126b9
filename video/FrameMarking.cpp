/*
 * Chooses the rows of a video that a rule marks. MarkFrames cuts the asked spans to the stream,
 * runs the pass for the rule's kind, then sorts the rows and drops repeats. Fixed intervals are
 * worked out from row numbers or frame times, while shots and distinct pictures read the spans'
 * frames at a small size into a detector made anew for each span. Shots move to their sharpest
 * frame within that pass; the other kinds take a second one through SharpestNear, which callers
 * can also use directly.
 */
#include "video/FrameMarking.h"

#include <algorithm>
#include <memory>

#include "video/FrameGetter.h"
#include "video/FrameTime.h"
#include "video/Sharpness.h"
#include "video/ShotDetection.h"

namespace {

// Rows in overlapping spans count once for each span, just as the passes visit them, so progress
// ends at this total. A reversed span counts as zero, and the sum is 64-bit because several long
// spans can exceed 32 bits.
int64_t TotalRows(const std::vector<TRowSpan>& Spans)
{
  int64_t total = 0;
  for (const TRowSpan& s : Spans)
    total += s.Last >= s.First ? int64_t {s.Last} - s.First + 1 : 0;
  return total;
}

// Frame r is shown at a multiple of Every when one falls in [its start, the next frame's start).
TMarkResult EverySeconds(TVideoStream Stream, int64_t Every, const std::vector<TRowSpan>& Spans, int32_t Count,
                         const TMarkProgress& Progress)
{
  TMarkResult result;
  const int64_t total = TotalRows(Spans);
  int64_t done = 0;
  const int64_t duration = GetVideoDuration(Stream);
  for (const TRowSpan& span : Spans) {
    for (int32_t r = span.First; r <= span.Last; ++r) {
      // The first frame is taken to start at 0 whatever its timestamp says, and the last one ends
      // with the video's duration, having no successor to end it.
      const int64_t start = r == 0 ? 0 : GetVideoFrameTime(Stream, r);
      const int64_t end = r + 1 < Count ? GetVideoFrameTime(Stream, r + 1) : duration;
      if (start < 0 || end < 0) {
        result.Failed = true;
        return result;
      }
      // The first multiple at or after the frame's start.
      const int64_t multiple = (start + Every - 1) / Every * Every;
      // With Every at 1000000, a frame from 960000 to 1000000 has its next multiple at 1000000,
      // which is not before its end; the following frame, starting at 1000000, is the one marked.
      // The second test keeps a last frame whose duration leaves it no length but which starts
      // exactly on a multiple.
      if (multiple < end || (r + 1 == Count && multiple == start))
        result.Rows.push_back(r);
      // Asks the caller once in 1024 frames. On a cancel the rows found so far stay in the result.
      if ((++done & 1023) == 0 && Progress && !Progress(done, total)) {
        result.Cancelled = true;
        return result;
      }
    }
  }
  return result;
}

// How sharp frames are, through a getter of the detection's own: its small pictures are sized for
// the stream's frames.
class TSharpnessProbe
{
public:
  explicit TSharpnessProbe(const AVISTREAMINFOA& Info)
  {
    // The size must be settled before the buffer is, as the buffer holds one byte for each of its
    // cells.
    SharpnessSize(Info.rcFrame.right - Info.rcFrame.left, Info.rcFrame.bottom - Info.rcFrame.top, FWidth, FHeight);
    FLuma.resize(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight));
  }
  // The sharpness of frame Row, -1 when it cannot be read (Unsupported in Result).
  float Measure(PGETFRAME Getter, int32_t Row, FrameImageResult& Result)
  {
    Result = AVIStreamGetFrameLuma(Getter, Row, FWidth, FHeight, FLuma.data());
    return Result == FrameImageResult::Delivered ? static_cast<float>(LaplacianVariance(FLuma.data(), FWidth, FHeight))
                                                 : -1.0f;
  }

private:
  int FWidth = 1, FHeight = 1;
  std::vector<uint8_t> FLuma;
};

// A frame counts as sharper than another only by more than this part: the rest is the noise of
// the measure, and the frame nearest the moment wins.
constexpr double kSharperBy = 0.02;

// The frame of [Low, High] nearest Moment among the sharpest, from Sharpness(row) (-1: unread).
template <typename Of>
int32_t SharpestOf(int32_t Moment, int32_t Low, int32_t High, const Of& Sharpness)
{
  // Starts below any real measure, so a window in which no frame could be read stays negative and
  // gives back the moment itself.
  float best = -1;
  for (int32_t r = Low; r <= High; ++r)
    best = std::max(best, Sharpness(r));
  if (best < 0)
    return Moment;
  // The limit lies 2 percent under the best: with a best of 204 it is about 200, so a frame
  // measuring 201 wins if it is nearer the moment.
  const float enough = static_cast<float>(best / (1.0 + kSharperBy));
  // Searches outwards from the moment, the earlier frame first at each distance: for 50 the order
  // is 50, 49, 51, 48, 52. Rows outside the window are skipped, so a moment at its lower edge is
  // searched forwards only.
  for (int32_t d = 0; d <= High - Low; ++d)
    for (const int32_t r : {Moment - d, Moment + d})
      if (r >= Low && r <= High && Sharpness(r) >= enough)
        return r;
  return Moment;
}

// Keeps the rows the detector picks in each span. A getter that cannot be opened or does not
// support small pictures fails the whole pass, whereas a single unreadable frame does not.
TMarkResult DetectDistinct(TVideoStream Stream, int Sensitivity, const std::vector<TRowSpan>& Spans,
                           const TMarkProgress& Progress)
{
  TMarkResult result;
  TFrameGetter getter(Stream, TGetterKind::Rough);
  if (!getter.Get()) {
    result.Failed = true;
    return result;
  }
  const int64_t total = TotalRows(Spans);
  int64_t done = 0;
  int64_t read = 0;
  std::vector<uint8_t> luma(static_cast<size_t>(kDetectionCells));
  bool stop = false;
  const auto abandon = [&stop] { return stop; };
  for (const TRowSpan& span : Spans) {
    // A detector for each span, so that the first picture of one is not compared with the last of
    // another, which may lie far away.
    TDistinctPictures detector(Sensitivity);
    for (int32_t r = span.First; r <= span.Last && !stop; ++r) {
      const FrameImageResult got =
          AVIStreamGetFrameLuma(getter.Get(), r, kDetectionWidth, kDetectionHeight, luma.data(), abandon);
      if (got == FrameImageResult::Unsupported) {
        result.Failed = true;
        return result;
      }
      // A frame that cannot be read is passed over: the pictures around it are compared instead.
      if (got == FrameImageResult::Delivered) {
        detector.Add(r, luma.data());
        ++read;
      }
      // Unread frames count too, or progress would stop short of the total.
      ++done;
      if (Progress && !Progress(done, total))
        stop = true;
    }
    // Runs after a cancel as well, so the rows found up to then are still handed over.
    detector.Finish();
    result.Rows.insert(result.Rows.end(), detector.Rows().begin(), detector.Rows().end());
    if (stop) {
      result.Cancelled = true;
      break;
    }
  }
  // Single unreadable frames are tolerated, but if none of the rows could be read the empty result
  // is a failure, not an answer. No rows to look at is neither.
  result.Failed = !result.Cancelled && total > 0 && read == 0;
  return result;
}

// The shots of each span, with the sharpness of every frame measured in the same pass when the
// rule asks for the sharpest frame of each shot's start.
TMarkResult DetectShots(TVideoStream Stream, const AVISTREAMINFOA& Info, const TMarkRule& Rule,
                        const std::vector<TRowSpan>& Spans, const TMarkProgress& Progress)
{
  TMarkResult result;
  TFrameGetter getter(Stream, TGetterKind::Rough);
  if (!getter.Get()) {
    result.Failed = true;
    return result;
  }
  TShotSettings settings;
  settings.Sensitivity = Rule.Sensitivity > 0 ? Rule.Sensitivity : kDefaultSceneSensitivity;
  // Without a usable rate, 25 frames a second is assumed, so that the length below can still be
  // turned into rows.
  settings.Rate = Info.dwRate > 0 && Info.dwScale > 0 ? static_cast<double>(Info.dwRate) / Info.dwScale : 25.0;
  const int64_t least = Rule.MinShot >= 0 ? Rule.MinShot : kDefaultMinShotMicroseconds;
  // A length counts as rows only if the rule gives one and says so; the default is in
  // microseconds. 500000 at 25 frames a second is 12.5 rows, rounded to 13. The cap keeps a huge
  // length within 32 bits.
  settings.MinLength = static_cast<int32_t>(std::min<int64_t>(
      INT32_MAX, Rule.MinShotInRows && Rule.MinShot >= 0 ? least : std::llround(least * settings.Rate / 1e6)));
  const bool sharp = Rule.Sharpest >= 0;
  TSharpnessProbe probe(Info);

  const int64_t total = TotalRows(Spans);
  int64_t done = 0;
  int64_t read = 0;
  std::vector<uint8_t> luma(static_cast<size_t>(kDetectionCells));
  std::vector<uint8_t> colour(static_cast<size_t>(kColourCells));
  std::vector<float> sharpness;
  bool stop = false;
  const auto abandon = [&stop] { return stop; };
  for (const TRowSpan& span : Spans) {
    TShotCuts detector(settings);
    // One entry for each row of the span, found at r - span.First; -1 stands for a frame not
    // measured, which SharpestOf then passes over.
    sharpness.assign(sharp ? static_cast<size_t>(int64_t {span.Last} - span.First + 1) : 0, -1.0f);
    for (int32_t r = span.First; r <= span.Last && !stop; ++r) {
      const FrameImageResult got = AVIStreamGetFrameLumaColour(getter.Get(), r, kDetectionWidth, kDetectionHeight,
                                                               luma.data(), kColourWidth, kColourHeight,
                                                               colour.data(), abandon);
      if (got == FrameImageResult::Unsupported) {
        result.Failed = true;
        return result;
      }
      // A frame that cannot be read is passed over: the pictures around it are compared instead.
      if (got == FrameImageResult::Delivered) {
        detector.Add(r, luma.data(), colour.data());
        ++read;
        if (sharp) {
          FrameImageResult measured = FrameImageResult::Failed;
          sharpness[static_cast<size_t>(r - span.First)] = probe.Measure(getter.Get(), r, measured);
        }
      }
      ++done;
      if (Progress && !Progress(done, total))
        stop = true;
    }
    detector.Finish();
    for (const TShot& shot : detector.Shots()) {
      int32_t row = shot.First;
      // Only the shot's own frames: before its first settled frame lies its transition.
      if (sharp)
        row = SharpestOf(shot.First, shot.First, std::min<int64_t>(shot.Last, int64_t {shot.First} + Rule.Sharpest),
                         [&](int32_t r) { return sharpness[static_cast<size_t>(r - span.First)]; });
      // Rows and ShotEnds grow together, since MarkFrames pairs them by position. The end stays
      // that of the shot, even when a later frame than its first is chosen.
      result.Rows.push_back(row);
      result.ShotEnds.push_back(shot.Last);
    }
    if (stop) {
      result.Cancelled = true;
      break;
    }
  }
  result.Failed = !result.Cancelled && total > 0 && read == 0;
  return result;
}

} // namespace

TMarkResult MarkFrames(TVideoStream Stream, const TMarkRule& Asked, const std::vector<TRowSpan>& Spans,
                       const TMarkProgress& Progress)
{
  // A copy, because the default radius is replaced here by one that depends on the stream's rate.
  TMarkRule Rule = Asked;
  if (Rule.Sharpest == kSharpestByDefault)
    Rule.Sharpest = DefaultSharpestRadius(Stream);
  TMarkResult result;
  AVISTREAMINFOA info {};
  if (!Stream || AVIStreamInfoA(Stream, &info, sizeof info) != AVIERR_OK || info.fccType != streamtypeVIDEO) {
    result.Failed = true;
    return result;
  }
  // The length is unsigned; capping it first keeps the conversion from turning negative.
  const int32_t count = static_cast<int32_t>(std::min<uint32_t>(info.dwLength, INT32_MAX));
  // The spans within the stream, in order.
  std::vector<TRowSpan> spans;
  // In a stream of 100 frames, a span from -5 to 120 becomes 0 to 99, and one from 100 to 120 is
  // dropped. An empty stream leaves no span at all.
  for (TRowSpan s : Spans) {
    s.First = std::max(s.First, 0);
    s.Last = std::min(s.Last, count - 1);
    if (s.First <= s.Last)
      spans.push_back(s);
  }
  std::sort(spans.begin(), spans.end(), [](const TRowSpan& a, const TRowSpan& b) { return a.First < b.First; });

  switch (Rule.Kind) {
  case TMarkRule::EveryRows: {
    // At least 1, or the loop would never advance. The count starts afresh in each span: every 4
    // rows from 10 to 20 gives 10, 14 and 18. The 64-bit row cannot overflow when it steps past
    // the end.
    const int64_t every = std::max<int64_t>(1, Rule.Every);
    for (const TRowSpan& s : spans)
      for (int64_t r = s.First; r <= s.Last; r += every)
        result.Rows.push_back(static_cast<int32_t>(r));
    break;
  }
  case TMarkRule::EverySeconds:
    result = EverySeconds(Stream, std::max<int64_t>(1, Rule.Every), spans, count, Progress);
    break;
  case TMarkRule::Scenes:
    result = DetectShots(Stream, info, Rule, spans, Progress);
    break;
  case TMarkRule::Distinct:
    result = DetectDistinct(Stream, Rule.Sensitivity > 0 ? Rule.Sensitivity : kDefaultDistinctSensitivity, spans,
                            Progress);
    break;
  }
  // Shots are left out because DetectShots has already moved them, and a second move could carry a
  // row out of its shot.
  if (Rule.Sharpest >= 0 && Rule.Kind != TMarkRule::Scenes && !result.Cancelled && !result.Failed) {
    // Each moment looks within its own span.
    std::vector<TRowSpan> bounds;
    for (const int32_t row : result.Rows)
      for (const TRowSpan& s : spans)
        if (row >= s.First && row <= s.Last) {
          // SharpestNear matches bounds to moments by position, so each row adds one, the first
          // span that holds it.
          bounds.push_back(s);
          break;
        }
    TMarkResult sharpest = SharpestNear(Stream, result.Rows, Rule.Sharpest, bounds, Progress);
    // The rows found earlier are not returned here: SharpestNear fills in its own only after the
    // last measurement, so a cancel in this pass gives none.
    if (sharpest.Failed || sharpest.Cancelled)
      return sharpest;
    result.Rows = std::move(sharpest.Rows);
  }
  // Overlapping spans, and moments whose sharpest frame is one, choose a row once.
  std::vector<std::pair<int32_t, int32_t>> chosen;
  // Each row is tied to its shot's end before sorting, so the two cannot come apart; -1 fills in
  // for kinds without shots.
  for (size_t k = 0; k < result.Rows.size(); ++k)
    chosen.emplace_back(result.Rows[k], k < result.ShotEnds.size() ? result.ShotEnds[k] : -1);
  std::sort(chosen.begin(), chosen.end());
  // Pairs are sorted by row, then by end, so of (10, 50) and (10, 80) the first stays: a repeated
  // row keeps its earliest end.
  chosen.erase(std::unique(chosen.begin(), chosen.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }),
               chosen.end());
  const bool ends = !result.ShotEnds.empty();
  result.Rows.clear();
  result.ShotEnds.clear();
  for (const auto& [row, end] : chosen) {
    result.Rows.push_back(row);
    if (ends)
      result.ShotEnds.push_back(end);
  }
  return result;
}

TMarkResult SharpestNear(TVideoStream Stream, const std::vector<int32_t>& Moments, int32_t Radius,
                         const std::vector<TRowSpan>& Bounds, const TMarkProgress& Progress)
{
  TMarkResult result;
  AVISTREAMINFOA info {};
  if (!Stream || AVIStreamInfoA(Stream, &info, sizeof info) != AVIERR_OK || info.fccType != streamtypeVIDEO) {
    result.Failed = true;
    return result;
  }
  const int32_t count = static_cast<int32_t>(std::min<uint32_t>(info.dwLength, INT32_MAX));
  Radius = std::max(0, Radius);
  // The window of each moment, and the rows they cover, each measured once, in order.
  std::vector<TRowSpan> windows;
  for (size_t k = 0; k < Moments.size(); ++k) {
    // A moment without a bound of its own may look through the whole stream, within the radius.
    const TRowSpan bound = k < Bounds.size() ? Bounds[k] : TRowSpan {0, count - 1};
    const int64_t low = std::max<int64_t>({0, bound.First, int64_t {Moments[k]} - Radius});
    const int64_t high = std::min<int64_t>({int64_t {count} - 1, bound.Last, int64_t {Moments[k]} + Radius});
    // The larger of the two ends keeps a window from running backwards, so it has at least one
    // row.
    windows.push_back(TRowSpan {static_cast<int32_t>(low), static_cast<int32_t>(std::max(low, high))});
  }
  std::vector<TRowSpan> covered = windows;
  std::sort(covered.begin(), covered.end(), [](const TRowSpan& a, const TRowSpan& b) { return a.First < b.First; });
  std::vector<TRowSpan> merged;
  for (const TRowSpan& w : covered) {
    // Windows that overlap or touch become one. Moments 100 and 110 with radius 6 give 94 to 106
    // and 104 to 116, merged into 94 to 116: 23 frames to measure, not 26.
    if (!merged.empty() && w.First <= merged.back().Last + 1)
      merged.back().Last = std::max(merged.back().Last, w.Last);
    else
      merged.push_back(w);
  }
  // With no moments no decoder is opened, and the result is empty without being a failure.
  TFrameGetter getter = Moments.empty() ? TFrameGetter() : TFrameGetter(Stream, TGetterKind::Rough);
  if (!Moments.empty() && !getter.Get()) {
    result.Failed = true;
    return result;
  }
  TSharpnessProbe probe(info);
  // Runs parallel to merged: one list for each merged span, with one value for each of its rows.
  std::vector<std::vector<float>> measured;
  const int64_t total = TotalRows(merged);
  int64_t done = 0;
  for (const TRowSpan& span : merged) {
    measured.emplace_back();
    for (int32_t r = span.First; r <= span.Last; ++r) {
      FrameImageResult got = FrameImageResult::Failed;
      measured.back().push_back(probe.Measure(getter.Get(), r, got));
      if (got == FrameImageResult::Unsupported) {
        result.Failed = true;
        return result;
      }
      if (Progress && !Progress(++done, total)) {
        result.Cancelled = true;
        return result;
      }
    }
  }
  const auto sharpness = [&](int32_t row) {
    // Finds the first span that begins after the row and steps back one, to the only span that can
    // hold it. This relies on merged being sorted and free of overlaps.
    auto it = std::upper_bound(merged.begin(), merged.end(), row,
                               [](int32_t r, const TRowSpan& s) { return r < s.First; });
    if (it == merged.begin())
      return -1.0f;
    --it;
    return row <= it->Last ? measured[static_cast<size_t>(it - merged.begin())][static_cast<size_t>(row - it->First)]
                           : -1.0f;
  };
  // Walks the moments in the caller's order, so Rows[k] answers Moments[k]; two moments may get
  // the same row.
  for (size_t k = 0; k < Moments.size(); ++k)
    result.Rows.push_back(SharpestOf(Moments[k], windows[k].First, windows[k].Last, sharpness));
  return result;
}

int32_t DefaultSharpestRadius(TVideoStream Stream)
{
  AVISTREAMINFOA info {};
  if (!Stream || AVIStreamInfoA(Stream, &info, sizeof info) != AVIERR_OK || info.dwRate == 0 || info.dwScale == 0)
    return 6;
  // A quarter of a second in frames: 6 at 25 frames a second, 15 at 60. Very slow streams still
  // get 1, and a stream whose rate is not known gets the 6 above.
  return std::max(1, static_cast<int>(std::lround(static_cast<double>(info.dwRate) / info.dwScale / 4)));
}

// Joins runs of consecutive rows: 3, 4, 5, 9 become 3 to 5 and 9 to 9. The rows should ascend, as
// a repeated or smaller one starts a new span.
std::vector<TRowSpan> SpansOfRows(const std::vector<int32_t>& Rows)
{
  std::vector<TRowSpan> spans;
  for (const int32_t r : Rows) {
    if (!spans.empty() && spans.back().Last + 1 == r)
      spans.back().Last = r;
    else
      spans.push_back(TRowSpan {r, r});
  }
  return spans;
}
