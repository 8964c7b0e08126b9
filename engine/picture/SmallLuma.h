#pragma once
// A decoded frame's brightness at a small size, for comparing frames with each other: each cell
// is the mean of the frame's luma samples under it (on rows spread evenly through it, four or
// more), read straight from the decoder's luma plane (no colour conversion); pictures kept in RGB
// or a palette go through libswscale instead. Its colour (Cb and Cr) the same way, from the
// decoder's colour planes.

#include <cstdint>
#include <vector>

#include "engine/FfmpegPtr.h"

class SmallLuma
{
public:
  // Writes frame's luma as width x height bytes, row by row from the top, into out; false for an
  // empty frame or size, or a picture libswscale cannot read.
  bool Reduce(const AVFrame* frame, int width, int height, uint8_t* out);

  // Writes frame's colour as two pictures of width x height bytes, its Cb then its Cr (128 for
  // none, as grey pictures are), each cell the mean under it read from the decoder's colour planes
  // as Reduce reads the luma; false as Reduce.
  bool ReduceColour(const AVFrame* frame, int width, int height, uint8_t* out);

private:
  SwsContext* fallback_ = nullptr; // for the pixel formats without a luma plane
  SwsPtr owner_;
  SwsContext* colourFallback_ = nullptr; // for those without colour planes
  SwsPtr colourOwner_;
  std::vector<uint8_t> scratch_; // the luma libswscale writes beside the colour
};
