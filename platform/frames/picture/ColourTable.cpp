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
  const int top = (1 << depth) - 1;
  return static_cast<int>((static_cast<int64_t>(i) * top + (n - 1) / 2) / (n - 1));
}

uint16_t Fraction(float v)
{
  if (!(v > 0.0f))
    return 0;
  if (v >= 1.0f)
    return 65535;
  return static_cast<uint16_t>(std::lround(v * 65535.0f));
}

uint32_t Channel8(int64_t fraction16x256)
{
  // From 16-bit fractions weighted out of 256 to 0-255, rounded.
  const int64_t v = (fraction16x256 * 255 + (int64_t{65535} * 128)) / (int64_t{65535} * 256);
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255));
}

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
    if (c.plane != k || c.shift != 0 || c.offset != 0 || c.depth != d->comp[0].depth || c.step != (c.depth > 8 ? 2 : 1))
      return false;
  }
  return true;
}

bool ColourTable::BuiltFor(const AVFrame* like, const std::string& graph) const
{
  return !table_.empty() && like->format == format_ && graph == key_;
}

bool ColourTable::Build(const AVFrame* like, const std::string& graph)
{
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
  if (!chain.Build(grid.get(), graph, 1) || !chain.Push(grid.get()) || chain.Pull(out.get()) != 0 ||
      out->format != AV_PIX_FMT_GBRPF32 || out->width != n || out->height != n * n)
    return false;

  table_.resize(static_cast<size_t>(n) * n * n);
  for (int row = 0; row < n * n; ++row) {
    // Planar RGB comes as G, B, R.
    const auto* g = reinterpret_cast<const float*>(out->data[0] + static_cast<ptrdiff_t>(row) * out->linesize[0]);
    const auto* b = reinterpret_cast<const float*>(out->data[1] + static_cast<ptrdiff_t>(row) * out->linesize[1]);
    const auto* r = reinterpret_cast<const float*>(out->data[2] + static_cast<ptrdiff_t>(row) * out->linesize[2]);
    for (int v = 0; v < n; ++v)
      table_[static_cast<size_t>(row) * n + v] = uint64_t{Fraction(r[v])} | uint64_t{Fraction(g[v])} << 16 |
                                                uint64_t{Fraction(b[v])} << 32;
  }

  // Where each sample value falls between the grid's points, once for every value.
  const int values = 1 << depth;
  const auto axis = [&](int stride) {
    std::vector<Axis> a(static_cast<size_t>(values));
    for (int s = 0; s < values; ++s) {
      const int64_t scaled = int64_t{s} * (n - 1) * 256 / (values - 1);
      int i = static_cast<int>(scaled / 256);
      int w = static_cast<int>(scaled % 256);
      if (i >= n - 1) {
        i = n - 2;
        w = 256;
      }
      a[static_cast<size_t>(s)] = Axis{i * stride, w};
    }
    return a;
  };
  luma_ = axis(n * n);
  blue_ = axis(n);
  red_ = axis(1);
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
  const uint64_t* t = table_.data();
  constexpr int n = kPoints;
  for (int y = from; y < to; ++y) {
    const auto* ly = reinterpret_cast<const Sample*>(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0]);
    const auto* lu = reinterpret_cast<const Sample*>(frame->data[1] + static_cast<ptrdiff_t>(y >> ch) * frame->linesize[1]);
    const auto* lv = reinterpret_cast<const Sample*>(frame->data[2] + static_cast<ptrdiff_t>(y >> ch) * frame->linesize[2]);
    uint32_t* out = rows + rowStep * y;
    for (int x = 0; x < frame->width; ++x) {
      const Axis& a = luma_[std::min<int>(ly[x], top)];
      const Axis& b = blue_[std::min<int>(lu[x >> cw], top)];
      const Axis& c = red_[std::min<int>(lv[x >> cw], top)];
      const uint64_t* base = t + a.offset + b.offset + c.offset;
      // Tetrahedral interpolation: the four corners of the cell's tetrahedron that holds the point.
      const int fa = a.weight, fb = b.weight, fc = c.weight;
      constexpr int A = n * n, B = n, C = 1;
      const uint64_t c000 = base[0], c111 = base[A + B + C];
      uint64_t p1, p2;
      int w0, w1, w2, w3;
      if (fa > fb) {
        if (fb > fc) { p1 = base[A]; p2 = base[A + B]; w0 = 256 - fa; w1 = fa - fb; w2 = fb - fc; w3 = fc; }
        else if (fa > fc) { p1 = base[A]; p2 = base[A + C]; w0 = 256 - fa; w1 = fa - fc; w2 = fc - fb; w3 = fb; }
        else { p1 = base[C]; p2 = base[A + C]; w0 = 256 - fc; w1 = fc - fa; w2 = fa - fb; w3 = fb; }
      } else {
        if (fc > fb) { p1 = base[C]; p2 = base[B + C]; w0 = 256 - fc; w1 = fc - fb; w2 = fb - fa; w3 = fa; }
        else if (fc > fa) { p1 = base[B]; p2 = base[B + C]; w0 = 256 - fb; w1 = fb - fc; w2 = fc - fa; w3 = fa; }
        else { p1 = base[B]; p2 = base[A + B]; w0 = 256 - fb; w1 = fb - fa; w2 = fa - fc; w3 = fc; }
      }
      uint32_t pixel = 0xff000000u;
      for (int shift = 0, place = 16; shift < 48; shift += 16, place -= 8) {
        const int64_t v = int64_t{w0} * ((c000 >> shift) & 0xffff) + int64_t{w1} * ((p1 >> shift) & 0xffff) +
                          int64_t{w2} * ((p2 >> shift) & 0xffff) + int64_t{w3} * ((c111 >> shift) & 0xffff);
        pixel |= Channel8(v) << place;
      }
      out[x] = pixel;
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
  threads = std::clamp(threads, 1, std::max(1, h / 64));
  if (threads == 1) {
    run(0, h);
    return;
  }
  std::vector<std::thread> helpers;
  const auto bound = [&](int k) { return static_cast<int>(int64_t{h} * k / threads); };
  for (int k = 1; k < threads; ++k)
    helpers.emplace_back(run, bound(k), bound(k + 1));
  run(0, bound(1));
  for (std::thread& t : helpers)
    t.join();
}
