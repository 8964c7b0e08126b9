#include "video/ShotDetection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kSceneWidth = kDetectionWidth / 2;
constexpr int kSceneHeight = kDetectionHeight / 2;
constexpr int kCoarseWidth = kSceneWidth / 4;
constexpr int kCoarseHeight = kSceneHeight / 4;
constexpr int kRawWidth = kDetectionWidth / 4;
constexpr int kRawHeight = kDetectionHeight / 4;
// How far the picture may move between two frames, in cells of the scene picture (30 pixels of
// a 1080p frame each): a pan compares with the picture where it moved to.
constexpr int kShift = 2;
// Frames after a cut that must still differ from the shot before it (a flash is one or two).
constexpr size_t kLookAhead = 2;
// A picture whose brightness spreads less than this (levels of 255, over the scene picture's
// cells) is black, white or one colour: it shows nothing. Light noise on black stays far below.
constexpr float kUniformSpread = 2.5f;
// A picture whose small picture as it came spreads this many times more than the scene picture
// (and more than kUniformSpread) has a fine texture, static say, that the scene picture averages
// away: it is no uniform picture. A flat frame's grain, or a fade's last frames, spread nearly
// as much in both.
constexpr double kTextureDetail = 1.5;
// The coarse layout must change by this part of the fine threshold too: an evolving texture
// (noise, a cellular automaton, water) renews its fine detail in every frame, not its layout.
constexpr double kCoarseShare = 0.6;
// Between two frames that are calm, the picture moves by less than this part of the threshold.
constexpr double kCalmShare = 0.3;
// Between two frames of a still picture (a title, a photograph), no part of it changes by more
// than this many levels (see TDistinctPictures::Difference).
constexpr int kStillChange = 8;
// Between two still pictures, a part of the picture that changes by this many levels at once is
// a cut (one title after another), however small the part.
constexpr int kStillCut = 40;
// A fade has settled once brightness and spread change by less than this from frame to frame.
constexpr float kSteadyMean = 0.6f;
constexpr float kSteadySpread = 0.012f;
// The shortest steady change taken for a dissolve, in frames; shorter ones are cuts or nothing.
constexpr int32_t kShortestDissolve = 3;
// A dissolve has begun where it has done this part of its change, and ended at the rest; the
// frames a quarter of its length before and after it lie within the second part of its ends.
constexpr double kDissolveEdge = 0.03;
constexpr double kDissolveOutside = 0.15;
// After a dissolve, the shot's own movement goes on at less than this part of the dissolve's
// pace; a frame that has done less than this of its change is still in it.
constexpr double kDissolveKnee = 0.3;
constexpr double kDissolveReach = 0.85;
// A dissolve is between two pictures that show something: a dim one is a fade, whose grain
// divided by its small spread would look like a change of picture. A fade leaves a spread this
// small only near the black or white it fades to: a picture of little contrast in the middle of
// the scale (a soft gradient, fog) is no fade, and may dissolve.
constexpr float kDimSpread = 8.0f;
constexpr float kDimBlack = 80.0f;
constexpr float kDimWhite = 175.0f;
// A picture whose colour (Cb or Cr) spreads by this many levels over its cells shows something
// even where its brightness is flat (a red to green gradient as bright all over). A fading
// picture's colour fades with its brightness, and spreads less than this by the time its
// brightness is flat.
constexpr float kColourSpread = 8.0f;
// Pictures whose brightness spreads less than this are compared by their colour too.
constexpr float kColourOnly = 8.0f;
// Two pictures whose colours differ by this many levels (the mean over the cells of Cb and Cr,
// at the best shift of one cell either way) per unit of the brightness threshold are another
// picture: 10 levels at the default sensitivity.
constexpr double kColourPerThreshold = 15.0;
// The lengths of dissolve looked for, in seconds.
constexpr double kDissolveLengths[] = {0.2, 0.32, 0.48, 0.72, 1.0, 1.4, 2.0, 2.5};
// How far a dissolve's middle frames may lie from a mix of its two ends, in parts of the change.
constexpr double kMixResidual = 0.3;

// A picture with its mean taken out and divided by its spread (at least kUniformSpread).
void Normalise(std::vector<float>& Picture, float Mean, float Scale)
{
  for (float& v : Picture)
    v = (v - Mean) * Scale;
}

double Mean(const std::vector<float>& A)
{
  double sum = 0;
  for (const float v : A)
    sum += v;
  return A.empty() ? 0 : sum / static_cast<double>(A.size());
}

double MeanAbsolute(const std::vector<float>& A, const std::vector<float>& B)
{
  double sum = 0;
  for (size_t i = 0; i < A.size(); ++i)
    sum += std::fabs(A[i] - B[i]);
  return A.empty() ? 0 : sum / static_cast<double>(A.size());
}

// How far Middle lies from the best mix a * From + b * To + c, in parts of the change To - From.
double MixResidual(const std::vector<float>& From, const std::vector<float>& To, const std::vector<float>& Middle)
{
  // Least squares on the centred pictures: two unknowns.
  const double mf = Mean(From), mt = Mean(To), mm = Mean(Middle);
  double ff = 0, tt = 0, ft = 0, fm = 0, tm = 0, mm2 = 0, change = 0;
  for (size_t i = 0; i < From.size(); ++i) {
    const double f = From[i] - mf, t = To[i] - mt, m = Middle[i] - mm;
    ff += f * f;
    tt += t * t;
    ft += f * t;
    fm += f * m;
    tm += t * m;
    mm2 += m * m;
    change += (t - f) * (t - f);
  }
  const double det = ff * tt - ft * ft;
  if (change <= 0)
    return std::numeric_limits<double>::max();
  double residual = mm2;
  if (det > 1e-9 * ff * tt) {
    const double a = (fm * tt - tm * ft) / det;
    const double b = (tm * ff - fm * ft) / det;
    residual = mm2 - a * fm - b * tm;
  }
  return std::sqrt(std::max(0.0, residual) / change);
}

} // namespace

TShotCuts::TShotCuts(const TShotSettings& Settings)
    : FThreshold(Threshold(Settings.Sensitivity)), FColourThreshold(FThreshold * kColourPerThreshold),
      FMinLength(std::max<int32_t>(0, Settings.MinLength))
{
  const double rate = Settings.Rate > 0 && std::isfinite(Settings.Rate) ? std::clamp(Settings.Rate, 1.0, 480.0) : 25.0;
  FMaxDissolve = static_cast<size_t>(std::lround(rate * 2.5));
  FCutSettle = static_cast<size_t>(std::lround(rate * 1.0));
  FFadeSettle = static_cast<size_t>(std::lround(rate * 3.0));
  FAhead = std::max({FCutSettle, FFadeSettle, kLookAhead}) + kLookAhead + 1;
  FKeep = FMaxDissolve + FMaxDissolve / 4 + 4;
  for (const double seconds : kDissolveLengths) {
    const size_t length = std::max<size_t>(kShortestDissolve, static_cast<size_t>(std::lround(rate * seconds)));
    if (FDissolveLengths.empty() || FDissolveLengths.back() < length)
      FDissolveLengths.push_back(length);
  }
}

double TShotCuts::Threshold(int Sensitivity)
{
  const int s = std::clamp(Sensitivity, kMinSensitivity, kMaxSensitivity);
  return 0.05 + (kMaxSensitivity - s) * 0.015;
}

double TShotCuts::Difference(const std::vector<float>& A, const std::vector<float>& B)
{
  double best = std::numeric_limits<double>::max();
  for (int dy = -kShift; dy <= kShift; ++dy)
    for (int dx = -kShift; dx <= kShift; ++dx) {
      double sum = 0;
      for (int y = kShift; y < kSceneHeight - kShift; ++y) {
        const float* a = A.data() + y * kSceneWidth;
        const float* b = B.data() + (y + dy) * kSceneWidth + dx;
        float row = 0;
        for (int x = kShift; x < kSceneWidth - kShift; ++x)
          row += std::fabs(a[x] - b[x]);
        sum += row;
      }
      best = std::min(best, sum);
    }
  return best / ((kSceneWidth - 2 * kShift) * (kSceneHeight - 2 * kShift));
}

double TShotCuts::ColourDifference(const std::vector<float>& A, const std::vector<float>& B)
{
  constexpr int shift = 1;
  constexpr int plane = kColourWidth * kColourHeight;
  double best = std::numeric_limits<double>::max();
  for (int dy = -shift; dy <= shift; ++dy)
    for (int dx = -shift; dx <= shift; ++dx) {
      double sum = 0;
      for (int c = 0; c < 2; ++c)
        for (int y = shift; y < kColourHeight - shift; ++y) {
          const float* a = A.data() + c * plane + y * kColourWidth;
          const float* b = B.data() + c * plane + (y + dy) * kColourWidth + dx;
          float row = 0;
          for (int x = shift; x < kColourWidth - shift; ++x)
            row += std::fabs(a[x] - b[x]);
          sum += row;
        }
      best = std::min(best, sum);
    }
  return best / (2.0 * (kColourWidth - 2 * shift) * (kColourHeight - 2 * shift));
}

std::vector<int32_t> TShotCuts::Rows() const
{
  std::vector<int32_t> rows;
  for (const TShot& shot : FShots)
    rows.push_back(shot.First);
  return rows;
}

void TShotCuts::Add(int32_t Row, const uint8_t* Luma, const uint8_t* Colour)
{
  TFrame frame;
  frame.Row = Row;
  // The colour as it came, and how far it spreads in Cb or Cr, whichever spreads more.
  if (Colour)
    frame.Colour.assign(Colour, Colour + kColourCells);
  else
    frame.Colour.assign(static_cast<size_t>(kColourCells), 128.0f);
  for (int c = 0; c < 2; ++c) {
    const float* plane = frame.Colour.data() + c * (kColourCells / 2);
    double cs = 0, cq = 0;
    for (int i = 0; i < kColourCells / 2; ++i) {
      cs += plane[i];
      cq += double {plane[i]} * plane[i];
    }
    const double m = cs / (kColourCells / 2);
    frame.ColourSpread =
        std::max(frame.ColourSpread, static_cast<float>(std::sqrt(std::max(0.0, cq / (kColourCells / 2) - m * m))));
  }
  frame.Picture.resize(static_cast<size_t>(kSceneWidth * kSceneHeight));
  frame.Raw.assign(static_cast<size_t>(kRawWidth * kRawHeight), 0.0f);
  double sum = 0, squares = 0;
  for (int y = 0; y < kSceneHeight; ++y)
    for (int x = 0; x < kSceneWidth; ++x) {
      const uint8_t* cell = Luma + (2 * y) * kDetectionWidth + 2 * x;
      const float v = (cell[0] + cell[1] + cell[kDetectionWidth] + cell[kDetectionWidth + 1]) / 4.0f;
      frame.Picture[static_cast<size_t>(y * kSceneWidth + x)] = v;
      frame.Raw[static_cast<size_t>((y / 2) * kRawWidth + x / 2)] += v / 4.0f;
      sum += v;
      squares += double {v} * v;
    }
  const double n = static_cast<double>(frame.Picture.size());
  frame.Mean = static_cast<float>(sum / n);
  frame.Spread = static_cast<float>(std::sqrt(std::max(0.0, squares / n - double {frame.Mean} * frame.Mean)));
  // Static (strong grain, a texture) averages out to a flat grey in the scene picture; the small
  // picture as it came still shows it, where a flat frame's light grain stays below.
  double fineSum = 0, fineSquares = 0;
  for (int i = 0; i < kDetectionCells; ++i) {
    fineSum += Luma[i];
    fineSquares += static_cast<double>(Luma[i]) * Luma[i];
  }
  const double fineMean = fineSum / kDetectionCells;
  const double fineSpread = std::sqrt(std::max(0.0, fineSquares / kDetectionCells - fineMean * fineMean));
  frame.Uniform = frame.Spread < kUniformSpread &&
                  (fineSpread < kUniformSpread || fineSpread < kTextureDetail * frame.Spread) &&
                  frame.ColourSpread < kColourSpread;
  frame.Luma.assign(Luma, Luma + kDetectionCells);
  frame.Coarse.assign(static_cast<size_t>(kCoarseWidth * kCoarseHeight), 0.0f);
  for (int y = 0; y < kSceneHeight; ++y)
    for (int x = 0; x < kSceneWidth; ++x)
      frame.Coarse[static_cast<size_t>((y / 4) * kCoarseWidth + x / 4)] +=
          frame.Picture[static_cast<size_t>(y * kSceneWidth + x)] / 16.0f;
  // A dim picture (the end of a fade out) keeps its contrast once divided by its own spread, so
  // that a cut out of it is seen; only a uniform one is left nearly flat.
  const float scale = 1.0f / std::max(kUniformSpread, frame.Spread);
  Normalise(frame.Picture, frame.Mean, scale);
  Normalise(frame.Coarse, frame.Mean, scale);
  if (!FFrames.empty()) {
    frame.Step = Difference(FFrames.back().Picture, frame.Picture);
    frame.StillStep = TDistinctPictures::Difference(FFrames.back().Luma, frame.Luma);
  }
  FFrames.push_back(std::move(frame));
  while (FFrames.size() - FNext > FAhead) {
    Process(FNext++);
    Forget();
  }
}

void TShotCuts::Finish()
{
  while (FNext < FFrames.size()) {
    Process(FNext++);
    Forget();
  }
  if (!FShots.empty())
    FShots.back().Last = FVisibleEnd >= 0 ? FVisibleEnd : FLastRow;
  FVisibleEnd = -1;
}

void TShotCuts::Forget()
{
  while (FNext > FKeep) {
    FFrames.pop_front();
    --FNext;
  }
}

bool TShotCuts::Changed(const TBase& Base, const TFrame& Frame, bool Colour) const
{
  // The coarse layout first: it costs a sixteenth of the fine picture's shifts.
  if (MeanAbsolute(Base.Coarse, Frame.Coarse) > FThreshold * kCoarseShare &&
      Difference(Base.Picture, Frame.Picture) > FThreshold)
    return true;
  // Where the brightness shows little, the colour tells the picture (a cut from one colour gradient
  // to another as bright); elsewhere the brightness says it all, and a picture that moves (a
  // zoom into colour bands) changes its colours more than its brightness.
  return Colour && std::min(Base.Spread, Frame.Spread) < kColourOnly &&
         ColourDifference(Base.Colour, Frame.Colour) > FColourThreshold;
}

// Frames At and At + 1 show the picture nearly still (a cut's new shot, not a slide going on).
bool TShotCuts::Calm(size_t At) const
{
  if (At + 1 >= FFrames.size())
    return true;
  const TFrame& b = FFrames[At + 1];
  return !b.Uniform && b.Step <= FThreshold * kCalmShare;
}

// Frames At - 1 and At show a still picture.
bool TShotCuts::Still(size_t At) const
{
  if (At == 0 || At >= FFrames.size())
    return true;
  return !FFrames[At - 1].Uniform && !FFrames[At].Uniform && FFrames[At].StillStep <= kStillChange;
}

// Frames At and At + 1 have the same brightness and spread (a fade is over).
bool TShotCuts::Steady(size_t At) const
{
  if (At + 1 >= FFrames.size())
    return true;
  const TFrame& a = FFrames[At];
  const TFrame& b = FFrames[At + 1];
  return !b.Uniform && std::fabs(a.Mean - b.Mean) <= kSteadyMean &&
         std::fabs(a.Spread - b.Spread) <= kSteadySpread * a.Spread + 0.15f;
}

size_t TShotCuts::SettledFrom(size_t At, size_t Within, bool (TShotCuts::*Still)(size_t) const) const
{
  const size_t last = std::min(FFrames.size() - 1, At + Within);
  for (size_t k = At; k <= last; ++k)
    if ((this->*Still)(k) && (this->*Still)(k + 1))
      return k;
  // Never still (an evolving texture, fast action): the transition is taken as over at once.
  return At;
}

void TShotCuts::Accept(int32_t First, int32_t TransitionStart)
{
  FCalm = FStill = TQuiet {};
  if (!FShots.empty() && First - FShots.back().First < FMinLength) {
    // Too soon after the last shot's start: the same shot goes on, through the stretch between.
    FVisibleEnd = -1;
    return;
  }
  if (!FShots.empty())
    FShots.back().Last = FVisibleEnd >= 0 ? FVisibleEnd : std::max(FShots.back().First, TransitionStart - 1);
  FShots.push_back(TShot {First, First});
  FVisibleEnd = -1;
}

void TShotCuts::Process(size_t At)
{
  const TFrame& frame = FFrames[At];
  FLastRow = frame.Row;
  const bool first = FFirst;
  FFirst = false;
  if (frame.Row < FSkipTo)
    return;
  if (frame.Uniform) {
    if (FInShot) {
      FVisibleEnd = At > 0 ? FFrames[At - 1].Row : frame.Row;
      FInShot = false;
      FCalm = FStill = TQuiet {};
    }
    return;
  }
  if (!FInShot) {
    FInShot = true;
    if (first) {
      // A part that starts with a picture starts its first shot there.
      Accept(frame.Row, frame.Row);
      FBase = TBase {frame.Picture, frame.Coarse, frame.Colour, frame.Spread};
      FHaveBase = true;
      return;
    }
    // Out of black, white or a uniform colour: the shot starts where its fade in settles.
    const size_t settled = SettledFrom(At, FFadeSettle, &TShotCuts::Steady);
    const TFrame& shown = FFrames[settled];
    if (!FHaveBase || Changed(FBase, shown)) {
      Accept(shown.Row, frame.Row);
    } else {
      // The same picture as before the dip (a black flash): the shot goes on.
      FVisibleEnd = -1;
    }
    FBase = TBase {shown.Picture, shown.Coarse, shown.Colour, shown.Spread};
    FHaveBase = true;
    FSkipTo = shown.Row + 1;
    return;
  }
  // Out of a picture of flat brightness shown by its colour alone: its brightness shows a picture
  // where a fade in or a dissolve into one settles, as out of a uniform stretch.
  if (At > 0 && !FFrames[At - 1].Uniform && FFrames[At - 1].Spread < kUniformSpread &&
      frame.Spread >= kUniformSpread) {
    const size_t settled = SettledFrom(At, FFadeSettle, &TShotCuts::Steady);
    const TFrame& shown = FFrames[settled];
    if (Changed(FBase, shown))
      Accept(shown.Row, frame.Row);
    FBase = TBase {shown.Picture, shown.Coarse, shown.Colour, shown.Spread};
    FSkipTo = shown.Row + 1;
    return;
  }
  if (Changed(FBase, frame)) {
    bool stays = true;
    for (size_t k = 1; stays && k <= kLookAhead && At + k < FFrames.size(); ++k)
      stays = !FFrames[At + k].Uniform && Changed(FBase, FFrames[At + k]);
    if (!stays)
      return; // a flash: the shot's picture stays what it was
    // A cut. Where the picture goes on moving hard (a slide), the shot starts where it settles,
    // unless the cut's own frame shows that picture already.
    const size_t settled = SettledFrom(At, FCutSettle, &TShotCuts::Calm);
    const TFrame& shown = FFrames[settled];
    const bool already = settled == At || Difference(frame.Picture, shown.Picture) <= FThreshold;
    Accept(already ? frame.Row : shown.Row, frame.Row);
    FBase = TBase {shown.Picture, shown.Coarse, shown.Colour, shown.Spread};
    FSkipTo = shown.Row + 1;
    return;
  }
  // One still picture after another (title cards): a part of the picture changed at once.
  if (At >= 2 && frame.StillStep >= kStillCut && Still(At - 1) && Still(At + 1) && Still(At + 2)) {
    Accept(frame.Row, frame.Row);
    FBase = TBase {frame.Picture, frame.Coarse, frame.Colour, frame.Spread};
    return;
  }
  // A transition that moves the picture (a slide): quiet, a second at most of movement, quiet
  // again on another picture. Until brightness and spread stop changing too, it is not over.
  const bool moving = At > 0 && frame.Step > FThreshold * kCalmShare;
  if (Settles(FCalm, moving || (FCalm.BusyFrom >= 0 && !Steady(At)), Calm(At), At))
    return;
  // A slide slower than the movement a frame may make: the picture stops being still a while.
  if (Settles(FStill, !Still(At) || (FStill.BusyFrom >= 0 && !Steady(At)), Calm(At) && Still(At + 1), At))
    return;
  FBase = TBase {frame.Picture, frame.Coarse, frame.Colour, frame.Spread};
  FindDissolve(At);
}

bool TShotCuts::Settles(TQuiet& Quiet, bool Busy, bool Quiets, size_t At)
{
  const TFrame& frame = FFrames[At];
  if (Busy) {
    if (Quiet.BusyFrom == -1)
      Quiet.BusyFrom = frame.Row;
    else if (Quiet.BusyFrom >= 0 && static_cast<size_t>(frame.Row - Quiet.BusyFrom) > FCutSettle)
      Quiet.BusyFrom = -2;
    return false;
  }
  if (Quiet.BusyFrom >= 0 && Quiet.HaveAnchor && Quiets && Changed(Quiet.Anchor, frame, false)) {
    Accept(frame.Row, Quiet.BusyFrom);
    FBase = TBase {frame.Picture, frame.Coarse, frame.Colour, frame.Spread};
    FCalm.Anchor = FStill.Anchor = FBase;
    FCalm.HaveAnchor = FStill.HaveAnchor = true;
    return true;
  }
  Quiet.BusyFrom = -1;
  Quiet.Anchor = TBase {frame.Picture, frame.Coarse, frame.Colour, frame.Spread};
  Quiet.HaveAnchor = true;
  return false;
}

void TShotCuts::FindDissolve(size_t At)
{
  const TFrame& frame = FFrames[At];
  // Only frames of the shot on show since its own start.
  const int32_t earliest = std::max(FShots.empty() ? INT32_MIN : FShots.back().First, FSkipTo - 1);
  for (const size_t length : FDissolveLengths) {
    if (At < length || FFrames[At - length].Row < earliest)
      break;
    const TFrame& from = FFrames[At - length];
    if (from.Uniform || !Changed(TBase {from.Picture, from.Coarse, from.Colour, from.Spread}, frame, false))
      continue;
    // The frame a quarter of the length on tells a change that has stopped from one going on.
    const size_t margin = std::max<size_t>(2, length / 4);
    const size_t beyond = std::min(FFrames.size() - 1, At + margin);
    const TFrame& after = FFrames[beyond];
    if (after.Uniform || beyond == At)
      continue;
    // How far each frame has come from the first to the last: a dissolve's frames go from 0 to 1,
    // so where it starts and ends is found exactly.
    const auto progress = [](const TFrame& a, const TFrame& b) {
      std::vector<float> change(a.Raw.size());
      double length2 = 0;
      for (size_t i = 0; i < change.size(); ++i) {
        change[i] = b.Raw[i] - a.Raw[i];
        length2 += double {change[i]} * change[i];
      }
      return [&a, change = std::move(change), length2](const TFrame& f) {
        double along = 0;
        for (size_t i = 0; i < change.size(); ++i)
          along += double {f.Raw[i] - a.Raw[i]} * change[i];
        return length2 > 0 ? along / length2 : 0.0;
      };
    };
    const auto far = progress(from, after);
    size_t start = At - length, end = 0;
    bool settled = true;
    for (size_t k = At - length; k <= beyond && settled; ++k) {
      const double done = FFrames[k].Uniform ? -1.0 : far(FFrames[k]);
      if (end > 0)
        settled = done >= 1 - 2 * kDissolveEdge; // the picture stays where the change took it
      else if (done >= 1 - kDissolveEdge)
        end = k;
      else if (done <= kDissolveEdge)
        start = k;
    }
    // Where the shot after it moves on its own, the frames after the dissolve creep on towards the
    // frame looked at after it: the dissolve ends where its steady change stops, not where the
    // creeping crosses the mark.
    if (settled && end > start + 1) {
      const double pace = (far(FFrames[end]) - far(FFrames[start])) / static_cast<double>(end - start);
      while (end > start + 1 && !FFrames[end - 1].Uniform && far(FFrames[end - 1]) >= kDissolveReach &&
             far(FFrames[end]) - far(FFrames[end - 1]) < kDissolveKnee * pace)
        --end;
    }
    // The change must have stopped for a while before the frame looked at after it: otherwise it
    // is still going on, and a later frame will find where it ends.
    if (!settled || end == 0 || beyond - end < std::max<size_t>(2, margin / 2) ||
        end - start < static_cast<size_t>(kShortestDissolve) || end - start > FMaxDissolve)
      continue;
    const TFrame& first = FFrames[start];
    const TFrame& last = FFrames[end];
    const auto dim = [](const TFrame& f) {
      return f.Spread < kDimSpread && (f.Mean < kDimBlack || f.Mean > kDimWhite);
    };
    if (dim(first) || dim(last) || !Changed(TBase {first.Picture, first.Coarse, first.Colour, first.Spread}, last, false))
      continue;
    // Before and after, the picture is the one at either end: a movement goes on, a dissolve not.
    const auto along = progress(first, last);
    const size_t side = std::max<size_t>(2, (end - start) / 4);
    if (start < side || end + side >= FFrames.size() || along(FFrames[start - side]) < -kDissolveOutside ||
        along(FFrames[end + side]) > 1 + kDissolveOutside)
      continue;
    // Its middle frames go steadily from one end to the other and mix the two.
    bool mixed = true;
    double previous = 0;
    for (const size_t quarter : {1, 2, 3}) {
      const TFrame& middle = FFrames[start + (end - start) * quarter / 4];
      const double done = along(middle);
      mixed = mixed && !middle.Uniform && done > previous && done < 1 &&
              MixResidual(first.Raw, last.Raw, middle.Raw) <= kMixResidual;
      previous = done;
    }
    if (!mixed)
      continue;
    Accept(last.Row, first.Row + 1);
    FBase = TBase {last.Picture, last.Coarse, last.Colour, last.Spread};
    FSkipTo = last.Row + 1;
    return;
  }
}
