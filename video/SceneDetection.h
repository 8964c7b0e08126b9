#pragma once
// Where the picture changes, judged from small brightness pictures of consecutive frames (see
// AVIStreamGetFrameLuma): the size of those pictures and the sensitivities of both detections
// (the shots: ShotDetection.h), and the first frame of every run of frames that look the same.
// Fed one frame at a time in order; nothing here decodes.

#include <cstdint>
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
