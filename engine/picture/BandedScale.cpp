/*
 * Converts whole pictures through one cached swscale context whose slice threads share the rows.
 * Prepare has to succeed first, then SetColours sets the colour details, then Scale runs for each
 * picture. A new context starts without those details, so they have to be set again after it is
 * made. The context and the reused target frame are unlocked state, so calls on one object must
 * not overlap.
 */
#include "engine/picture/BandedScale.h"

#include <algorithm>
#include <cstdlib>
#include <new>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/opt.h>
}

namespace {

// The target frame only lends the caller's memory to swscale.
void KeepMemory(void*, uint8_t*) {}

} // namespace

int PictureBands(int h, int cores)
{
  // 1080 rows give 16 bands, or 8 on 8 cores; under 128 rows give one. The inner max keeps clamp's
  // bounds in order when cores is 0.
  return std::clamp(h / 64, 1, std::max(1, cores));
}

BandedScale::~BandedScale() = default;

bool BandedScale::Prepare(int srcW, int srcH, AVPixelFormat src, int dstW, int dstH, AVPixelFormat dst, int flags,
                          int threads)
{
  threads = std::max(1, threads);
  if (sws_ && srcW == srcW_ && srcH == srcH_ && src == src_ && dstW == dstW_ && dstH == dstH_ && dst == dst_ &&
      flags == flags_ && threads == bands_)
    return true;
  // Forgetting everything first means a refused setup leaves no context, and SetColours cannot
  // mistake old details for the new context's.
  sws_.reset();
  bands_ = 0;
  inverse_ = table_ = nullptr;
  srcRange_ = dstRange_ = -1;
  SwsContext* sws = sws_alloc_context();
  if (!sws)
    throw std::bad_alloc();
  sws_.reset(sws);
  if (av_opt_set_int(sws, "srcw", srcW, 0) < 0 || av_opt_set_int(sws, "srch", srcH, 0) < 0 ||
      av_opt_set_int(sws, "src_format", src, 0) < 0 || av_opt_set_int(sws, "dstw", dstW, 0) < 0 ||
      av_opt_set_int(sws, "dsth", dstH, 0) < 0 || av_opt_set_int(sws, "dst_format", dst, 0) < 0 ||
      av_opt_set_int(sws, "sws_flags", flags, 0) < 0 || av_opt_set_int(sws, "threads", threads, 0) < 0 ||
      sws_init_context(sws, nullptr, nullptr) < 0) {
    sws_.reset();
    return false;
  }
  srcW_ = srcW;
  srcH_ = srcH;
  src_ = src;
  dstW_ = dstW;
  dstH_ = dstH;
  dst_ = dst;
  flags_ = flags;
  bands_ = threads;
  return true;
}

bool BandedScale::SetColours(const int* inverse, bool srcFullRange, const int* table, bool dstFullRange)
{
  if (!sws_)
    return false;
  const int srcRange = srcFullRange ? 1 : 0, dstRange = dstFullRange ? 1 : 0;
  // Tables are compared by address, so new coefficients written into the same array go unnoticed.
  if (inverse == inverse_ && table == table_ && srcRange == srcRange_ && dstRange == dstRange_)
    return true;
  // The context hands the details on to each band's.
  if (sws_setColorspaceDetails(sws_.get(), inverse, srcRange, table, dstRange, 0, 1 << 16, 1 << 16) < 0)
    return false;
  inverse_ = inverse;
  table_ = table;
  srcRange_ = srcRange;
  dstRange_ = dstRange;
  return true;
}

bool BandedScale::Scale(const AVFrame* picture, uint8_t* dst, int dstStride)
{
  if (!sws_ || !picture || !dst || picture->width != srcW_ || picture->height != srcH_)
    return false;
  if (!target_) {
    target_.reset(av_frame_alloc());
    if (!target_)
      throw std::bad_alloc();
  }
  AVFrame* out = target_.get();
  av_frame_unref(out);
  const size_t span = static_cast<size_t>(std::abs(dstStride)) * static_cast<size_t>(dstH_);
  // Bottom-up, dst is the highest row: with stride -400 and 3 rows the memory starts at dst - 800
  // and spans 1200 bytes.
  uint8_t* lowest = dstStride < 0 ? dst + static_cast<ptrdiff_t>(dstStride) * (dstH_ - 1) : dst;
  out->buf[0] = av_buffer_create(lowest, span, KeepMemory, nullptr, 0);
  if (!out->buf[0])
    throw std::bad_alloc();
  out->data[0] = dst;
  out->linesize[0] = dstStride;
  out->width = dstW_;
  out->height = dstH_;
  out->format = dst_;
  // The frame calls share the rows between the bands; the picture's own properties (its colour
  // tags) are not read: the details set above hold.
  const int rc = sws_scale_frame(sws_.get(), out, picture);
  av_frame_unref(out);
  return rc >= 0;
}
