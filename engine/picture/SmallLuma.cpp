#include "engine/picture/SmallLuma.h"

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

// One plane of a frame, as Average reads it: a component every Step samples from Offset bytes
// into each row, planeWidth x planeHeight of them.
struct Plane
{
  const uint8_t* data = nullptr;
  int linesize = 0;
  int width = 0;
  int height = 0;
  int offset = 0; // bytes
};

template <typename Sample, int Step>
void Average(const Plane& f, int width, int height, int shift, uint8_t* out)
{
  const std::vector<int> xs = Edges(f.width, width);
  const std::vector<int> ys = Edges(f.height, height);
  // The rows of a band are summed column by column first (a loop the compiler makes wide), then
  // the columns of each cell.
  std::vector<uint32_t> columns(static_cast<size_t>(f.width));
  uint32_t* sums = columns.data();
  const int w = f.width;
  for (int cy = 0; cy < height; ++cy) {
    std::fill(columns.begin(), columns.end(), 0u);
    const int top = ys[static_cast<size_t>(cy)], bottom = ys[static_cast<size_t>(cy) + 1];
    // Four rows of a cell or more, evenly spread, say its brightness as well as all of them: the
    // frame is read once from memory another thread wrote, and reading a third of it is a third
    // of the time.
    const int step = std::max(1, (bottom - top) / 4);
    int rows = 0;
    for (int y = top; y < bottom; y += step, ++rows) {
      const auto* row =
          reinterpret_cast<const Sample*>(f.data + static_cast<ptrdiff_t>(y) * f.linesize + f.offset);
      for (int x = 0; x < w; ++x)
        sums[x] += row[x * Step];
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

// Averages component c of the frame into width x height bytes; false for a layout not read here
// (packed, big-endian, more than 16 bits, a step of other than one or two samples).
bool AverageComponent(const AVFrame* frame, const AVPixFmtDescriptor* d, int c, int width, int height,
                      uint8_t* out)
{
  const AVComponentDescriptor& comp = d->comp[c];
  const int bytes = comp.depth <= 8 ? 1 : 2;
  if (comp.shift != 0 || comp.depth > 16 || (bytes == 2 && (d->flags & AV_PIX_FMT_FLAG_BE)) ||
      comp.step % bytes != 0 || !frame->data[comp.plane])
    return false;
  const int step = comp.step / bytes;
  const bool chroma = c == 1 || c == 2;
  Plane plane;
  plane.data = frame->data[comp.plane];
  plane.linesize = frame->linesize[comp.plane];
  plane.width = chroma ? AV_CEIL_RSHIFT(frame->width, d->log2_chroma_w) : frame->width;
  plane.height = chroma ? AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h) : frame->height;
  plane.offset = comp.offset;
  if (plane.width <= 0 || plane.height <= 0)
    return false;
  // A column's sum over a band of rows stays within 32 bits.
  if ((int64_t {plane.height} / height + 2) * 65535 >= int64_t {UINT32_MAX})
    return false;
  const int shift = comp.depth - 8;
  if (bytes == 1 && step == 1)
    Average<uint8_t, 1>(plane, width, height, 0, out);
  else if (bytes == 1 && step == 2)
    Average<uint8_t, 2>(plane, width, height, 0, out);
  else if (bytes == 2 && step == 1)
    Average<uint16_t, 1>(plane, width, height, shift, out);
  else if (bytes == 2 && step == 2)
    Average<uint16_t, 2>(plane, width, height, shift, out);
  else
    return false;
  return true;
}

// Whether the frame holds its colour as two planes of Cb and Cr beside the luma (planar or
// semi-planar YUV), which AverageComponent reads as they are.
bool ColourPlanes(const AVPixFmtDescriptor* d)
{
  if (!d || d->nb_components < 3 ||
      (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
                   AV_PIX_FMT_FLAG_BAYER | AV_PIX_FMT_FLAG_FLOAT)))
    return false;
  return d->comp[1].plane != 0 && d->comp[2].plane != 0;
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
    Plane plane {frame->data[0], frame->linesize[0], frame->width, frame->height, 0};
    if (bytes == 1)
      Average<uint8_t, 1>(plane, width, height, 0, out);
    else
      Average<uint16_t, 1>(plane, width, height, d->comp[0].depth - 8, out);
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

bool SmallLuma::ReduceColour(const AVFrame* frame, int width, int height, uint8_t* out)
{
  if (!frame || !out || width <= 0 || height <= 0 || frame->width <= 0 || frame->height <= 0 || !frame->data[0])
    return false;
  const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
  const auto format = static_cast<AVPixelFormat>(frame->format);
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  if (ColourPlanes(d) && AverageComponent(frame, d, 1, width, height, out) &&
      AverageComponent(frame, d, 2, width, height, out + cells))
    return true;
  // Grey pictures have no colour: neutral everywhere.
  if (d && !(d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) && d->nb_components < 3 &&
      !(d->flags & AV_PIX_FMT_FLAG_HWACCEL)) {
    std::fill(out, out + 2 * cells, uint8_t {128});
    return true;
  }
  // RGB, a palette, packed YUV: libswscale makes a small YUV picture of it, whose colour planes
  // are the ones wanted.
  colourFallback_ = sws_getCachedContext(colourFallback_, frame->width, frame->height, format, width, height,
                                         AV_PIX_FMT_YUV444P, SWS_AREA, nullptr, nullptr, nullptr);
  colourOwner_.release();
  colourOwner_.reset(colourFallback_);
  if (!colourFallback_)
    return false;
  scratch_.resize(cells);
  uint8_t* planes[4] = {scratch_.data(), out, out + cells, nullptr};
  int strides[4] = {width, width, width, 0};
  return sws_scale(colourFallback_, frame->data, frame->linesize, 0, frame->height, planes, strides) == height;
}
