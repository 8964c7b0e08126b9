#include "video/FrameMarking.h"

#include <algorithm>
#include <memory>

#include "video/FrameTime.h"

namespace {

struct TGetter
{
  PGETFRAME Handle = nullptr;
  ~TGetter()
  {
    if (Handle)
      AVIStreamGetFrameClose(Handle);
  }
};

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
      const int64_t start = r == 0 ? 0 : GetVideoFrameTime(Stream, r);
      const int64_t end = r + 1 < Count ? GetVideoFrameTime(Stream, r + 1) : duration;
      if (start < 0 || end < 0) {
        result.Failed = true;
        return result;
      }
      // The first multiple at or after the frame's start.
      const int64_t multiple = (start + Every - 1) / Every * Every;
      if (multiple < end || (r + 1 == Count && multiple == start))
        result.Rows.push_back(r);
      if ((++done & 1023) == 0 && Progress && !Progress(done, total)) {
        result.Cancelled = true;
        return result;
      }
    }
  }
  return result;
}

template <typename Detector>
TMarkResult Detect(TVideoStream Stream, int Sensitivity, const std::vector<TRowSpan>& Spans,
                   const TMarkProgress& Progress)
{
  TMarkResult result;
  TGetter getter;
  getter.Handle = AVIStreamGetFrameOpenRough(Stream);
  if (!getter.Handle) {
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
    Detector detector(Sensitivity);
    for (int32_t r = span.First; r <= span.Last && !stop; ++r) {
      const FrameImageResult got =
          AVIStreamGetFrameLuma(getter.Handle, r, kDetectionWidth, kDetectionHeight, luma.data(), abandon);
      if (got == FrameImageResult::Unsupported) {
        result.Failed = true;
        return result;
      }
      // A frame that cannot be read is passed over: the pictures around it are compared instead.
      if (got == FrameImageResult::Delivered) {
        detector.Add(r, luma.data());
        ++read;
      }
      ++done;
      if (Progress && !Progress(done, total))
        stop = true;
    }
    detector.Finish();
    result.Rows.insert(result.Rows.end(), detector.Rows().begin(), detector.Rows().end());
    if (stop) {
      result.Cancelled = true;
      break;
    }
  }
  result.Failed = !result.Cancelled && total > 0 && read == 0;
  return result;
}

} // namespace

TMarkResult MarkFrames(TVideoStream Stream, const TMarkRule& Rule, const std::vector<TRowSpan>& Spans,
                       const TMarkProgress& Progress)
{
  TMarkResult result;
  AVISTREAMINFOA info {};
  if (!Stream || AVIStreamInfoA(Stream, &info, sizeof info) != AVIERR_OK || info.fccType != streamtypeVIDEO) {
    result.Failed = true;
    return result;
  }
  const int32_t count = static_cast<int32_t>(std::min<uint32_t>(info.dwLength, INT32_MAX));
  // The spans within the stream, in order.
  std::vector<TRowSpan> spans;
  for (TRowSpan s : Spans) {
    s.First = std::max(s.First, 0);
    s.Last = std::min(s.Last, count - 1);
    if (s.First <= s.Last)
      spans.push_back(s);
  }
  std::sort(spans.begin(), spans.end(), [](const TRowSpan& a, const TRowSpan& b) { return a.First < b.First; });

  switch (Rule.Kind) {
  case TMarkRule::EveryRows: {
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
    result = Detect<TSceneCuts>(Stream, Rule.Sensitivity > 0 ? Rule.Sensitivity : kDefaultSceneSensitivity, spans,
                                Progress);
    break;
  case TMarkRule::Distinct:
    result = Detect<TDistinctPictures>(
        Stream, Rule.Sensitivity > 0 ? Rule.Sensitivity : kDefaultDistinctSensitivity, spans, Progress);
    break;
  }
  // Overlapping spans choose a row once.
  std::sort(result.Rows.begin(), result.Rows.end());
  result.Rows.erase(std::unique(result.Rows.begin(), result.Rows.end()), result.Rows.end());
  return result;
}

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
