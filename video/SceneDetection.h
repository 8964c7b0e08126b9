#pragma once
// Where the picture changes, judged from small brightness pictures of consecutive frames (see
// AVIStreamGetFrameLuma): the first frame of every shot, and the first frame of every run of
// frames that look the same. Fed one frame at a time in order; nothing here decodes.

#include <cstdint>
#include <deque>
#include <vector>

// The size of the small pictures both detectors read.
constexpr int kDetectionWidth = 128;
constexpr int kDetectionHeight = 72;
constexpr int kDetectionCells = kDetectionWidth * kDetectionHeight;

// Sensitivities run from 1 (only the most obvious changes) to 100 (the slightest).
constexpr int kMinSensitivity = 1;
constexpr int kMaxSensitivity = 100;
// The defaults, chosen by measurement on cuts, pans, zooms, flashes, fades and noisy slides.
constexpr int kDefaultSceneSensitivity = 60;
constexpr int kDefaultDistinctSensitivity = 40;

// The first frame of every shot: a frame whose picture, brightness and contrast aside and allowing
// for the picture to move a little, differs from the frame before it, and goes on differing from
// it in the two frames after (a flash of a frame or two is no new shot). A pan, a zoom and a fade
// change the picture a little from one frame to the next and make no shot.
class TSceneCuts
{
public:
  explicit TSceneCuts(int Sensitivity = kDefaultSceneSensitivity);
  // Takes the next frame's small picture (kDetectionCells bytes), whose row is Row; the first frame
  // fed starts the first shot.
  void Add(int32_t Row, const uint8_t* Luma);
  // No frame follows: decides the frames still waiting for the ones after them.
  void Finish();
  // The rows found to start a shot, ascending.
  const std::vector<int32_t>& Rows() const { return FRows; }

  // How much two small pictures differ, brightness and contrast aside, at the best shift of up to
  // two cells either way: the mean difference in units of the pictures' spread (0 for the same).
  static double Difference(const std::vector<float>& A, const std::vector<float>& B);
  // The threshold of Difference that a sensitivity asks to pass.
  static double Threshold(int Sensitivity);

private:
  struct TFrame
  {
    int32_t Row;
    std::vector<float> Picture; // 64 x 36, brightness and contrast taken out
  };
  // Decides the oldest frame still waiting, with the frames after it that have come.
  void Decide();

  double FThreshold;
  std::vector<float> FBase; // the picture of the shot so far: its last frame that was no flash
  bool FHaveBase = false;
  std::deque<TFrame> FFrames; // the frames not decided yet, oldest first
  std::vector<int32_t> FRows;
};

// The first frame of every run of frames that look the same (slides, screen recordings): a frame
// starts a new run when some part of its picture differs from the run's first frame by more than
// the sensitivity allows; while the picture keeps changing (a transition), the run starts where it
// settles. Light noise stays far below the smallest threshold.
class TDistinctPictures
{
public:
  explicit TDistinctPictures(int Sensitivity = kDefaultDistinctSensitivity);
  void Add(int32_t Row, const uint8_t* Luma);
  void Finish();
  const std::vector<int32_t>& Rows() const { return FRows; }

  // The brightness difference (0 to 255) of the cell that differs most, over cells blurred with
  // their neighbours so that one stray cell does not count alone.
  static int Difference(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B);
  static int Threshold(int Sensitivity);

private:
  int FThreshold;
  std::vector<uint8_t> FReference; // the current run's first frame
  std::vector<uint8_t> FLast;      // the frame fed last
  int32_t FLastRow = -1;
  bool FSettling = false; // a change was seen and the picture has not settled yet
  std::vector<int32_t> FRows;
};
