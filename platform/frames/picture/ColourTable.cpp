/*
 * Pushes a synthetic picture holding every grid colour through the filter graph once, and keeps
 * the float RGB that comes back as a lookup table. Build fills that table plus three axis arrays,
 * which turn a raw sample into a table offset and a weight, so the per-pixel work needs no
 * division. Apply splits a frame into bands of rows and ApplyRows blends the eight table entries
 * around each pixel. Build must have succeeded for the frame's format before Apply runs; BuiltFor
 * tells whether it has.
 */
#include "platform/frames/picture/ColourTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "platform/frames/FfmpegPtr.h"
#include "platform/frames/picture/FilterChain.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// The 4:4:4 format of the same depth, in which the grid is laid out.
AVPixelFormat GridFormat(int depth)
{
  switch (depth) {
  case 8: return AV_PIX_FMT_YUV444P;
  case 9: return AV_PIX_FMT_YUV444P9;
  case 10: return AV_PIX_FMT_YUV444P10;
  case 12: return AV_PIX_FMT_YUV444P12;
  case 14: return AV_PIX_FMT_YUV444P14;
  case 16: return AV_PIX_FMT_YUV444P16;
  default: return AV_PIX_FMT_NONE;
  }
}

// The sample value of grid point i of n on a scale of depth bits.
int GridValue(int i, int n, int depth)
{
  // Rounded to nearest, with both ends exact: at 8 bits and n = 33, point 1 is (255 + 16) / 32 =
  // 8, point 16 is 128 and point 32 is 255.
  const int top = (1 << depth) - 1;
  return static_cast<int>((static_cast<int64_t>(i) * top + (n - 1) / 2) / (n - 1));
}

// The comparisons are ordered so that a NaN fails the first one and becomes 0.
float Clamped(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

} // namespace

bool ColourTable::Takes(int format)
{
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
  if (!d || d->nb_components != 3 || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_ALPHA |
                                                  AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BITSTREAM |
                                                  AV_PIX_FMT_FLAG_HWACCEL)))
    return false;
  if (!(d->flags & AV_PIX_FMT_FLAG_PLANAR) || GridFormat(d->comp[0].depth) == AV_PIX_FMT_NONE)
    return false;
  for (int k = 0; k < 3; ++k) {
    const AVComponentDescriptor& c = d->comp[k];
    // ApplyRows reads component k straight from plane k as whole bytes or 16-bit words, so
    // interleaved chroma and samples held in the high bits of a word are turned away.
    if (c.plane != k || c.shift != 0 || c.offset != 0 || c.depth != d->comp[0].depth || c.step != (c.depth > 8 ? 2 : 1))
      return false;
  }
  return true;
}

// The colour tags are not compared, so a graph must spell out the input colours it assumes, as
// PictureMaker's graphs do; a change of tags then changes the key.
bool ColourTable::BuiltFor(const AVFrame* like, const std::string& graph) const
{
  return !table_.empty() && like->format == format_ && graph == key_;
}

bool ColourTable::Build(const AVFrame* like, const std::string& graph)
{
  // Forgotten first, so that after a failed build BuiltFor answers false instead of matching the
  // previous table.
  table_.clear();
  key_.clear();
  format_ = -1;
  if (!Takes(like->format))
    return false;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(like->format));
  const int depth = d->comp[0].depth;
  constexpr int n = kPoints;

  // Every grid point as one pixel of a picture n wide and n * n high: Cr along a row, then Cb,
  // then Y' down the rows.
  FramePtr grid(av_frame_alloc());
  if (!grid)
    throw std::bad_alloc();
  // Without chroma subsampling each pixel carries its own Cb and Cr, so one pixel can stand for
  // one grid point.
  grid->format = GridFormat(depth);
  grid->width = n;
  grid->height = n * n;
  if (av_frame_get_buffer(grid.get(), 0) < 0)
    throw std::bad_alloc();
  grid->colorspace = like->colorspace;
  grid->color_range = like->color_range;
  grid->color_primaries = like->color_primaries;
  grid->color_trc = like->color_trc;
  grid->sample_aspect_ratio = AVRational{1, 1};
  for (int y = 0; y < n; ++y)
    for (int u = 0; u < n; ++u)
      for (int v = 0; v < n; ++v) {
        const int row = y * n + u;
        const int values[3] = {GridValue(y, n, depth), GridValue(u, n, depth), GridValue(v, n, depth)};
        for (int k = 0; k < 3; ++k) {
          uint8_t* at = grid->data[k] + static_cast<ptrdiff_t>(row) * grid->linesize[k];
          if (depth > 8)
            reinterpret_cast<uint16_t*>(at)[v] = static_cast<uint16_t>(values[k]);
          else
            at[v] = static_cast<uint8_t>(values[k]);
        }
      }

  FilterChain chain;
  FramePtr out(av_frame_alloc());
  if (!out)
    throw std::bad_alloc();
  // The size must come back unchanged, because a pixel's position is all that says which grid
  // point it belongs to.
  if (!chain.Build(grid.get(), graph, 1) || !chain.Push(grid.get()) || chain.Pull(out.get()) != 0 ||
      out->format != AV_PIX_FMT_GBRPF32 || out->width != n || out->height != n * n)
    return false;

  // 33 * 33 * 33 = 35937 entries of 16 bytes, about 575 KB.
  table_.resize(static_cast<size_t>(n) * n * n);
  for (int row = 0; row < n * n; ++row) {
    // Planar RGB comes as G, B, R.
    const auto* g = reinterpret_cast<const float*>(out->data[0] + static_cast<ptrdiff_t>(row) * out->linesize[0]);
    const auto* b = reinterpret_cast<const float*>(out->data[1] + static_cast<ptrdiff_t>(row) * out->linesize[1]);
    const auto* r = reinterpret_cast<const float*>(out->data[2] + static_cast<ptrdiff_t>(row) * out->linesize[2]);
    for (int v = 0; v < n; ++v)
      table_[static_cast<size_t>(row) * n + v] = Entry{Clamped(r[v]), Clamped(g[v]), Clamped(b[v]), 0.0f};
  }

  // Where each sample value falls between the grid's points, once for every value.
  const int values = 1 << depth;
  const auto axis = [&](int stride) {
    std::vector<Axis> a(static_cast<size_t>(values));
    for (int s = 0; s < values; ++s) {
      const double at = static_cast<double>(s) * (n - 1) / (values - 1);
      // Capped at n - 2 so that a point above always exists to blend with: the top value gives at
      // = 32, stored as point 31 with weight 1. At 8 bits, sample 100 gives 12.549, so point 12
      // with weight 0.549.
      const int i = std::min(static_cast<int>(at), n - 2);
      a[static_cast<size_t>(s)] = Axis{i * stride, static_cast<float>(at - i)};
    }
    return a;
  };
  // The strides mirror the grid's layout, entry (y * n + u) * n + v, so the three offsets simply
  // add up.
  luma_ = axis(n * n);
  blue_ = axis(n);
  red_ = axis(1);
  // Set last: if an allocation above throws, format_ is still -1 and the table matches no frame.
  key_ = graph;
  format_ = like->format;
  return true;
}

template <typename Sample>
void ColourTable::ApplyRows(const AVFrame* frame, int from, int to, uint32_t* rows, ptrdiff_t rowStep) const
{
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  const int cw = d->log2_chroma_w;
  const int ch = d->log2_chroma_h;
  const int top = (1 << d->comp[0].depth) - 1;
  const Entry* t = table_.data();
  constexpr int A = kPoints * kPoints, B = kPoints;
  using Lanes = int32_t __attribute__((vector_size(16)));
  for (int y = from; y < to; ++y) {
    const auto* ly = reinterpret_cast<const Sample*>(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0]);
    // Subsampled chroma is repeated, not interpolated: in 4:2:0, rows 6 and 7 both read chroma row
    // 3.
    const auto* lu = reinterpret_cast<const Sample*>(frame->data[1] + static_cast<ptrdiff_t>(y >> ch) * frame->linesize[1]);
    const auto* lv = reinterpret_cast<const Sample*>(frame->data[2] + static_cast<ptrdiff_t>(y >> ch) * frame->linesize[2]);
    uint32_t* out = rows + rowStep * y;
    for (int x = 0; x < frame->width; ++x) {
      // A 10-bit sample sits in a 16-bit word that could hold more than 1023; the limit keeps such
      // a value inside the axis arrays.
      const Axis& a = luma_[std::min<int>(ly[x], top)];
      const Axis& b = blue_[std::min<int>(lu[x >> cw], top)];
      const Axis& c = red_[std::min<int>(lv[x >> cw], top)];
      const Entry* p = t + a.offset + b.offset + c.offset;
      // Trilinear: along Cr, then Cb, then Y'. No branch, whatever the noise of the picture.
      const float fc = c.weight, fb = b.weight, fa = a.weight;
      const Entry e00 = p[0] + (p[1] - p[0]) * fc;
      const Entry e01 = p[B] + (p[B + 1] - p[B]) * fc;
      const Entry e10 = p[A] + (p[A + 1] - p[A]) * fc;
      const Entry e11 = p[A + B] + (p[A + B + 1] - p[A + B]) * fc;
      const Entry e0 = e00 + (e01 - e00) * fb;
      const Entry e1 = e10 + (e11 - e10) * fb;
      // The conversion to integers truncates, so adding 0.5 rounds to nearest: 0.5 becomes 128.
      // Entries were clamped to 0 to 1, so a lane stays within 255 and cannot spill into the next
      // channel's bits.
      const Entry rgb = (e0 + (e1 - e0) * fa) * 255.0f + 0.5f;
      const Lanes v = __builtin_convertvector(rgb, Lanes);
      out[x] = 0xff000000u | static_cast<uint32_t>(v[0]) << 16 | static_cast<uint32_t>(v[1]) << 8 |
               static_cast<uint32_t>(v[2]);
    }
  }
}

void ColourTable::Apply(const AVFrame* frame, uint32_t* rows, ptrdiff_t rowStep, int threads) const
{
  const bool wide = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format))->comp[0].depth > 8;
  const auto run = [&](int from, int to) {
    if (wide)
      ApplyRows<uint16_t>(frame, from, to, rows, rowStep);
    else
      ApplyRows<uint8_t>(frame, from, to, rows, rowStep);
  };
  const int h = frame->height;
  // At least 64 rows for each thread: 1080 rows allow up to 16, and fewer than 128 rows stay on
  // the calling thread.
  threads = std::clamp(threads, 1, std::max(1, h / 64));
  if (threads == 1) {
    run(0, h);
    return;
  }
  std::vector<std::thread> helpers;
  // Neighbouring bands share a bound, so no row is skipped or written twice: 1080 rows on 4
  // threads split at 270, 540 and 810. The product is 64-bit so that it cannot overflow.
  const auto bound = [&](int k) { return static_cast<int>(int64_t{h} * k / threads); };
  for (int k = 1; k < threads; ++k)
    helpers.emplace_back(run, bound(k), bound(k + 1));
  // The calling thread converts the first band itself, so one helper fewer is started.
  run(0, bound(1));
  // The helpers use this call's locals by reference, so they must end before it returns.
  for (std::thread& t : helpers)
    t.join();
}
