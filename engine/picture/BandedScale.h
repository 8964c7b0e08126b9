#pragma once
// A libswscale conversion of whole pictures, split into bands of rows on the cores the process
// may use. Each band has a swscale context of its own that reads the whole source picture (the
// rows its filters reach above and below the band included) and writes only the band's rows:
// swscale's own slice threads, so that the pixels are those of one call on the whole picture,
// whatever the chroma siting and the filter. The colour maths stay swscale's.

#include <cstdint>

#include "engine/FfmpegPtr.h"

class BandedScale
{
public:
  BandedScale() = default;
  ~BandedScale();
  BandedScale(const BandedScale&) = delete;
  BandedScale& operator=(const BandedScale&) = delete;

  // Makes the context for pictures of this size and format into dstW x dstH of dst with swscale's
  // flags, in up to threads bands (kept when nothing changed); false when swscale refuses.
  bool Prepare(int srcW, int srcH, AVPixelFormat src, int dstW, int dstH, AVPixelFormat dst, int flags, int threads);
  // swscale's colour details for YUV input (sws_setColorspaceDetails, neutral brightness,
  // contrast and saturation); false when swscale refuses them.
  bool SetColours(const int* inverse, bool srcFullRange, const int* table, bool dstFullRange);
  // Converts picture (of the prepared size, in the prepared format or its JPEG-named twin) into
  // one packed plane of rows at dst, dstStride bytes from one row to the next (negative:
  // bottom-up); false on failure.
  bool Scale(const AVFrame* picture, uint8_t* dst, int dstStride);
  // The number of bands of the prepared context, 0 before any.
  int Bands() const { return bands_; }

private:
  SwsPtr sws_;
  FramePtr target_;
  int srcW_ = 0, srcH_ = 0, dstW_ = 0, dstH_ = 0, flags_ = 0, bands_ = 0;
  AVPixelFormat src_ = AV_PIX_FMT_NONE, dst_ = AV_PIX_FMT_NONE;
  const int* inverse_ = nullptr;
  const int* table_ = nullptr;
  int srcRange_ = -1, dstRange_ = -1;
};

// The bands worth making of a picture h rows high on cores cores: one for every 64 rows at most,
// so that small pictures are not handed to threads that would only wait for each other.
int PictureBands(int h, int cores);
