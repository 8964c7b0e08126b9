#pragma once
// The shots of a video, judged from small brightness and colour pictures of consecutive frames
// (see AVIStreamGetFrameLumaColour): where each shot starts once its transition has settled, and where it
// ends. Fed one frame at a time in order; nothing here decodes.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "video/SceneDetection.h"

// The size of the small colour pictures the shots are judged from beside the brightness: Cb and
// Cr, each a quarter of the detection picture's width and height.
constexpr int kColourWidth = kDetectionWidth / 4;
constexpr int kColourHeight = kDetectionHeight / 4;
constexpr int kColourCells = 2 * kColourWidth * kColourHeight;

// One shot: its first frame once the transition into it has settled (the row a still of the shot
// shows), and its last frame before the next shot's transition or a black, white or uniform
// stretch.
struct TShot
{
  int32_t First = 0;
  int32_t Last = 0;
  bool operator==(const TShot&) const = default;
};

struct TShotSettings
{
  int Sensitivity = kDefaultSceneSensitivity;
  // No two shots start less than this many frames apart (the later one is no shot).
  int32_t MinLength = 0;
  // The frames a second, which sizes the transitions (fades, dissolves) looked for.
  double Rate = 25;
};

// The shots of a run of frames: a shot starts at a hard cut (a frame whose picture, brightness
// and contrast aside and allowing for a little movement, differs from the frame before it at fine
// and coarse scale, and goes on differing for two frames: a flash is no shot), where a fade in
// from black or white settles, and where a dissolve of up to about two and a half seconds ends
// (a steady change whose frames mix the picture before and the picture after). Black, white and
// uniform frames belong to no shot; a pan, a zoom, shake, and a texture that keeps changing (all
// its fine detail new in every frame, its layout the same) make no shot.
class TShotCuts
{
public:
  explicit TShotCuts(const TShotSettings& Settings = {});
  explicit TShotCuts(int Sensitivity) : TShotCuts(TShotSettings {Sensitivity}) {}
  // Takes the next frame's small picture (kDetectionCells bytes), whose row is Row, and its colour
  // (kColourCells bytes: Cb, then Cr; none: grey).
  void Add(int32_t Row, const uint8_t* Luma, const uint8_t* Colour = nullptr);
  // No frame follows: decides the frames still waiting for the ones after them.
  void Finish();
  // The shots found, in order; valid after Finish.
  const std::vector<TShot>& Shots() const { return FShots; }
  // Their first rows, ascending.
  std::vector<int32_t> Rows() const;

  // How much two normalised pictures differ at the best shift of up to two cells either way: the
  // mean difference in units of the pictures' spread (0 for the same).
  static double Difference(const std::vector<float>& A, const std::vector<float>& B);
  // How much the colours of two frames differ (kColourCells each, Cb then Cr) at the best shift
  // of a cell either way: the mean difference in levels.
  static double ColourDifference(const std::vector<float>& A, const std::vector<float>& B);
  // The threshold of Difference that a sensitivity asks to pass.
  static double Threshold(int Sensitivity);

private:
  struct TFrame
  {
    int32_t Row = 0;
    std::vector<float> Picture; // 64 x 36, brightness and contrast taken out
    std::vector<float> Coarse;  // 16 x 9, the same, in blocks of 4 x 4 of the picture
    std::vector<float> Raw;     // 32 x 18, the brightness as it is
    std::vector<uint8_t> Luma;  // the small picture as it came
    std::vector<float> Colour;  // its colour as it came, Cb then Cr
    float Mean = 0;
    float Spread = 0;
    float ColourSpread = 0; // of Cb or Cr, whichever spreads more
    bool Uniform = false; // black, white or one colour: no picture to show
    // How the frame differs from the one before it (0 for the first): Difference of the
    // pictures, and TDistinctPictures::Difference of the small pictures.
    double Step = 0;
    int StillStep = 0;
  };
  struct TBase
  {
    std::vector<float> Picture;
    std::vector<float> Coarse;
    std::vector<float> Colour;
    float Spread = 0;
  };

  void Process(size_t At);
  // Whether Frame shows another picture than Base: in its brightness, or, when Colour is set and
  // either shows little brightness detail, in its colour.
  bool Changed(const TBase& Base, const TFrame& Frame, bool Colour = true) const;
  bool Calm(size_t At) const;
  bool Still(size_t At) const;
  bool Steady(size_t At) const;
  // The first frame from At on where the picture stops changing, looking at most Within frames on.
  size_t SettledFrom(size_t At, size_t Within, bool (TShotCuts::*Still)(size_t) const) const;
  // A dissolve that ends at or shortly after At, looked for over the lengths of dissolve.
  void FindDissolve(size_t At);
  void Accept(int32_t First, int32_t TransitionStart);
  void Forget();

  double FThreshold;
  double FColourThreshold; // of ColourDifference
  int32_t FMinLength;
  size_t FAhead;         // frames looked at past the one decided
  size_t FKeep;          // frames kept before it, for a dissolve's start
  size_t FMaxDissolve;   // the longest dissolve, in frames
  size_t FCutSettle;     // frames a cut's transition (a slide) may take to settle
  size_t FFadeSettle;    // frames a fade in may take to settle
  std::vector<size_t> FDissolveLengths; // in frames, ascending

  std::deque<TFrame> FFrames; // kept and waiting frames, oldest first
  size_t FNext = 0;           // FFrames[FNext] is the next frame to decide
  bool FFirst = true;         // no frame decided yet
  bool FInShot = false;       // a shot's picture is on show (not a uniform stretch)
  TBase FBase;                // the picture of the shot so far: its last frame that was no flash
  bool FHaveBase = false;
  int32_t FSkipTo = -1;      // frames before this row belong to a transition already decided
  int32_t FVisibleEnd = -1;  // the last row shown before a uniform stretch, -1 when none since
  int32_t FLastRow = -1;

  // A transition between two quiet stretches: the last quiet frame, and the first row of the
  // movement since, -1 when none; -2 when the movement went on too long to be a transition.
  struct TQuiet
  {
    TBase Anchor;
    bool HaveAnchor = false;
    int32_t BusyFrom = -1;
  };
  // Follows Quiet with frame At, busy or not; true when a shot was found to start there.
  bool Settles(TQuiet& Quiet, bool Busy, bool Quiets, size_t At);
  TQuiet FCalm;  // quiet: the picture moves less than a pan may (a slide faster than that)
  TQuiet FStill; // quiet: still as a photograph (a slower slide)


  std::vector<TShot> FShots;
};
