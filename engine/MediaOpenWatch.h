#pragma once
// Progress and "Annuler" while libavformat opens and reads a file: libavformat calls back before
// each read it makes, and the callback tells the open's reporter how far the reads have come and
// interrupts them when the reporter asks to stop.

#include <cstdint>
#include <utility>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
}

#include "engine/OpenProgress.h"

class MediaOpenWatch
{
public:
  MediaOpenWatch() = default;
  MediaOpenWatch(const MediaOpenWatch&) = delete;
  MediaOpenWatch& operator=(const MediaOpenWatch&) = delete;

  // The callback to hand libavformat (a format context's, or avio_open2's); the watch outlives
  // every context it is given to.
  AVIOInterruptCB Callback() { return AVIOInterruptCB{&MediaOpenWatch::Interrupt, this}; }
  // Watches the reads of *pb (which may still be null) in a file of fileSize bytes until Disarm;
  // reads are left alone otherwise.
  void Arm(AVIOContext* const* pb, int64_t fileSize)
  {
    pb_ = pb;
    size_ = fileSize;
    armed_ = true;
    cancelled_ = false;
  }
  void Disarm()
  {
    armed_ = false;
    pb_ = nullptr;
  }
  // Whether the reporter asked to stop during the reads watched since the last Arm.
  bool Cancelled() const { return cancelled_; }
  // Stops, while armed, every read that begins in one of the byte ranges [from, to): where the
  // caller knows that nothing worth reading lies, a demuxer hunting for a header through a tail
  // of gigabytes is cut short and opens with what it has.
  void StopReadsIn(std::vector<std::pair<int64_t, int64_t>> ranges) { stops_ = std::move(ranges); }

private:
  static int Interrupt(void* opaque);

  int64_t size_ = 0;
  AVIOContext* const* pb_ = nullptr;
  bool armed_ = false;
  bool cancelled_ = false;
  std::vector<std::pair<int64_t, int64_t>> stops_;
};

// Makes the reports of one open rise steadily, for the open's own reporter, for the life of
// the object: an open reads the file's start more than once (the probe, libavformat's own open,
// a scan), and a bar that runs backwards tells nothing.
class SteadyOpenProgress
{
public:
  SteadyOpenProgress();
  ~SteadyOpenProgress();
  SteadyOpenProgress(const SteadyOpenProgress&) = delete;
  SteadyOpenProgress& operator=(const SteadyOpenProgress&) = delete;

private:
  OpenProgressFn outer_;
  int64_t high_ = 0;
};
