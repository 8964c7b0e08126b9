#include "platform/frames/SmallLuma.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// Whether the frame's first plane holds its luma alone, one sample a step of bytes (8 bits) or
// two (9 to 16 bits, native order): planar and semi-planar YUV and grey.
bool LumaPlane(const AVPixFmtDescriptor* d, int& bytes)
{
  if (!d || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                         AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BAYER | AV_PIX_FMT_FLAG_FLOAT)))
    return false;
  const AVComponentDescriptor& y = d->comp[0];
  if (y.plane != 0 || y.offset != 0 || y.shift != 0)
    return false;
  // Another component in the same plane (packed YUYV) interleaves with the luma.
  for (int c = 1; c < d->nb_components; ++c)
    if (d->comp[c].plane == 0)
      return false;
  if (y.depth == 8 && y.step == 1) {
    bytes = 1;
    return true;
  }
  if (y.depth > 8 && y.depth <= 16 && y.step == 2 && !(d->flags & AV_PIX_FMT_FLAG_BE)) {
    bytes = 2;
    return true;
  }
  return false;
}

// The cell edges of n cells over size samples: cell i spans [edge[i], edge[i + 1]), at least one.
std::vector<int> Edges(int size, int n)
{
  std::vector<int> edge(static_cast<size_t>(n) + 1);
  for (int i = 0; i <= n; ++i)
    edge[static_cast<size_t>(i)] = static_cast<int>(int64_t {size} * i / n);
  for (int i = 0; i < n; ++i)
    if (edge[static_cast<size_t>(i) + 1] <= edge[static_cast<size_t>(i)])
      edge[static_cast<size_t>(i) + 1] = std::min(size, edge[static_cast<size_t>(i)] + 1);
  // A picture smaller than the cells: the last cells repeat its last sample.
  for (int i = 0; i < n; ++i)
    if (edge[static_cast<size_t>(i)] >= size) {
      edge[static_cast<size_t>(i)] = size - 1;
      edge[static_cast<size_t>(i) + 1] = size;
    }
  return edge;
}

template <typename Sample>
void Average(const AVFrame* f, int width, int height, int shift, uint8_t* out)
{
  const std::vector<int> xs = Edges(f->width, width);
  const std::vector<int> ys = Edges(f->height, height);
  // The rows of a band are summed column by column first (a loop the compiler makes wide), then
  // the columns of each cell.
  std::vector<uint32_t> columns(static_cast<size_t>(f->width));
  uint32_t* sums = columns.data();
  const int w = f->width;
  for (int cy = 0; cy < height; ++cy) {
    std::fill(columns.begin(), columns.end(), 0u);
    const int top = ys[static_cast<size_t>(cy)], bottom = ys[static_cast<size_t>(cy) + 1];
    // Four rows of a cell or more, evenly spread, say its brightness as well as all of them: the
    // frame is read once from memory another thread wrote, and reading a third of it is a third
    // of the time.
    const int step = std::max(1, (bottom - top) / 4);
    int rows = 0;
    for (int y = top; y < bottom; y += step, ++rows) {
      const auto* row = reinterpret_cast<const Sample*>(f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0]);
      for (int x = 0; x < w; ++x)
        sums[x] += row[x];
    }
    for (int cx = 0; cx < width; ++cx) {
      const int left = xs[static_cast<size_t>(cx)], right = xs[static_cast<size_t>(cx) + 1];
      uint64_t sum = 0;
      for (int x = left; x < right; ++x)
        sum += sums[x];
      const uint64_t cell = uint64_t(rows) * uint64_t(right - left);
      const uint64_t mean = (sum + cell / 2) / cell;
      out[static_cast<size_t>(cy) * static_cast<size_t>(width) + static_cast<size_t>(cx)] =
          static_cast<uint8_t>(std::min<uint64_t>(255, mean >> shift));
    }
  }
}

} // namespace

bool SmallLuma::Reduce(const AVFrame* frame, int width, int height, uint8_t* out)
{
  if (!frame || !out || width <= 0 || height <= 0 || frame->width <= 0 || frame->height <= 0 || !frame->data[0])
    return false;
  // A column's sum over a band of rows stays within 32 bits.
  const auto format = static_cast<AVPixelFormat>(frame->format);
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  int bytes = 0;
  const int64_t band = int64_t {frame->height} / height + 2;
  if (LumaPlane(d, bytes) && band * 65535 < int64_t {UINT32_MAX}) {
    if (bytes == 1)
      Average<uint8_t>(frame, width, height, 0, out);
    else
      Average<uint16_t>(frame, width, height, d->comp[0].depth - 8, out);
    return true;
  }
  fallback_ = sws_getCachedContext(fallback_, frame->width, frame->height, format, width, height, AV_PIX_FMT_GRAY8,
                                   SWS_AREA, nullptr, nullptr, nullptr);
  owner_.release();
  owner_.reset(fallback_);
  if (!fallback_)
    return false;
  // Studio range, as the luma planes of YUV pictures hold it, so that the same picture compares
  // the same whatever it is stored as.
  int* inverse = nullptr;
  int* table = nullptr;
  int sourceRange = 0, range = 0, brightness = 0, contrast = 0, saturation = 0;
  if (sws_getColorspaceDetails(fallback_, &inverse, &sourceRange, &table, &range, &brightness, &contrast,
                               &saturation) >= 0 && range != 0)
    sws_setColorspaceDetails(fallback_, inverse, sourceRange, table, 0, brightness, contrast, saturation);
  uint8_t* planes[4] = {out, nullptr, nullptr, nullptr};
  int strides[4] = {width, 0, 0, 0};
  return sws_scale(fallback_, frame->data, frame->linesize, 0, frame->height, planes, strides) == height;
}
