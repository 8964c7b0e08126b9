#include "engine/picture/ColourTable.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engine/FfmpegPtr.h"
#include "engine/picture/FilterChain.h"
#include "engine/picture/RowBands.h"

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

// A grid point's value as the graph gives it, only kept finite: values out of 0..1 are kept, so
// that the points between them interpolate as the graph itself would.
float Finite(float v) { return std::isfinite(v) ? std::clamp(v, -64.0f, 64.0f) : 0.0f; }

// Where a full-resolution row or column takes its chroma from: the two samples about it and the
// weight of the second, in eighths.
struct Tap
{
  int32_t first;
  int32_t second;
  int32_t weight;
};

// The tap of luma position p, with 2^log2 luma samples a chroma sample and the chroma samples
// siting luma samples from the first luma sample of theirs (0: over it).
Tap TapAt(int p, int log2, int samples, double siting)
{
  const double at = (p - siting) / (1 << log2);
  int first = static_cast<int>(std::floor(at));
  int weight = static_cast<int>(std::lround((at - first) * 8));
  if (weight == 8)
    ++first, weight = 0;
  return Tap{std::clamp(first, 0, samples - 1), std::clamp(first + 1, 0, samples - 1), weight};
}

// One tap for each of count luma positions.
std::vector<Tap> Taps(int count, int log2, int samples, double siting)
{
  std::vector<Tap> taps(static_cast<size_t>(std::max(count, 0)));
  for (int p = 0; p < count; ++p)
    taps[static_cast<size_t>(p)] = TapAt(p, log2, samples, siting);
  return taps;
}

// Where the frame's chroma samples stand, in luma samples from the first of theirs: across
// (left of the pair unless the frame says centred) and down (centred unless it says top or bottom).
void ChromaSiting(const AVFrame* frame, int cw, int ch, double& across, double& down)
{
  const int wide = (1 << cw) - 1, high = (1 << ch) - 1;
  switch (frame->chroma_location) {
  case AVCHROMA_LOC_CENTER: across = wide / 2.0; down = high / 2.0; break;
  case AVCHROMA_LOC_TOPLEFT: across = 0; down = 0; break;
  case AVCHROMA_LOC_TOP: across = wide / 2.0; down = 0; break;
  case AVCHROMA_LOC_BOTTOMLEFT: across = 0; down = high; break;
  case AVCHROMA_LOC_BOTTOM: across = wide / 2.0; down = high; break;
  default: across = 0; down = high / 2.0; break; // left, as MPEG-2 and later codecs site 4:2:0
  }
}

// Two pixels' R, G, B and light side by side, and their integer lanes.
using PixelPair = float __attribute__((vector_size(32)));
using PairLanes = int32_t __attribute__((vector_size(32)));

// What the pixels of one row are made from: each pixel's luma and chroma samples (chroma of the
// pixel already, at most top), the table, its axes and the coding of light (first: the float
// bits, shifted, of its first entry; last: its last entry).
template <typename Sample, typename Entry, typename Axis>
struct PixelRow
{
  const Sample* luma;
  const uint32_t* cu;
  const uint32_t* cv;
  int width;
  int top;
  const Entry* table;
  const Axis* byLuma;
  const Axis* byBlue;
  const Axis* byRed;
  const uint8_t* encode;
  int shift;
  int32_t first;
  int32_t last;
  uint32_t* out;
};

// The encoding's indices for pixels x and x1 of the row (lanes 0-2 and 4-6: R, G, B), each lane
// doing the very operations of one pixel in the same order (trilinear along Cr, then Cb, then Y';
// no fused multiply-add), so that the pixels are the same whether the machine takes both pixels
// in one vector or in two.
template <typename Sample, typename Entry, typename Axis>
[[gnu::always_inline]] inline void Indices(const PixelRow<Sample, Entry, Axis>& r, int x, int x1, PairLanes& i)
{
  constexpr int A = ColourTable::kPoints * ColourTable::kPoints, B = ColourTable::kPoints;
  const int top = r.top;
  const Axis& a0 = r.byLuma[std::min<int>(r.luma[x], top)];
  const Axis& b0 = r.byBlue[r.cu[x]];
  const Axis& c0 = r.byRed[r.cv[x]];
  const Axis& a1 = r.byLuma[std::min<int>(r.luma[x1], top)];
  const Axis& b1 = r.byBlue[r.cu[x1]];
  const Axis& c1 = r.byRed[r.cv[x1]];
  const Entry* p = r.table + a0.offset + b0.offset + c0.offset;
  const Entry* q = r.table + a1.offset + b1.offset + c1.offset;
#define STILLCUT_PAIR(k) __builtin_shufflevector(p[k], q[k], 0, 1, 2, 3, 4, 5, 6, 7)
  const PixelPair fc = {c0.weight, c0.weight, c0.weight, c0.weight, c1.weight, c1.weight, c1.weight, c1.weight};
  const PixelPair fb = {b0.weight, b0.weight, b0.weight, b0.weight, b1.weight, b1.weight, b1.weight, b1.weight};
  const PixelPair fa = {a0.weight, a0.weight, a0.weight, a0.weight, a1.weight, a1.weight, a1.weight, a1.weight};
  const PixelPair p00 = STILLCUT_PAIR(0), p01 = STILLCUT_PAIR(B), p10 = STILLCUT_PAIR(A), p11 = STILLCUT_PAIR(A + B);
  const PixelPair e00 = p00 + (STILLCUT_PAIR(1) - p00) * fc;
  const PixelPair e01 = p01 + (STILLCUT_PAIR(B + 1) - p01) * fc;
  const PixelPair e10 = p10 + (STILLCUT_PAIR(A + 1) - p10) * fc;
  const PixelPair e11 = p11 + (STILLCUT_PAIR(A + B + 1) - p11) * fc;
#undef STILLCUT_PAIR
  const PixelPair e0 = e00 + (e01 - e00) * fb;
  const PixelPair e1 = e10 + (e11 - e10) * fb;
  const PixelPair rgb = e0 + (e1 - e0) * fa;
  // The light's float bits index the encoding: negative light and light below its first
  // entry give 0, light above 1 the last entry.
  const PairLanes zero = {};
  i = ((PairLanes)rgb >> r.shift) - r.first; // the float bits
  i = i < zero ? zero : i;
  const PairLanes last = zero + r.last;
  i = i > last ? last : i;
}

// The row's pixels, two at a time; an odd last pixel is made twice and written once.
template <typename Sample, typename Entry, typename Axis>
void PixelsPlain(const PixelRow<Sample, Entry, Axis>& r)
{
  const uint8_t* encode = r.encode;
  for (int x = 0; x < r.width; x += 2) {
    const int x1 = x + 1 < r.width ? x + 1 : x;
    PairLanes i;
    Indices(r, x, x1, i);
    r.out[x] = 0xff000000u | static_cast<uint32_t>(encode[i[0]]) << 16 | static_cast<uint32_t>(encode[i[1]]) << 8 |
               static_cast<uint32_t>(encode[i[2]]);
    r.out[x1] = 0xff000000u | static_cast<uint32_t>(encode[i[4]]) << 16 | static_cast<uint32_t>(encode[i[5]]) << 8 |
                static_cast<uint32_t>(encode[i[6]]);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// The same pixels compiled for AVX2 (two pixels a vector, the clamps in one instruction, the
// levels of both pixels fetched by one gather and packed by one shuffle); the plain build must
// run on any x86-64, so the choice is made when the program runs. AVX2 alone, without FMA: a
// fused multiply-add would round otherwise.
template <typename Sample, typename Entry, typename Axis>
[[gnu::target("avx2")]] void PixelsAvx2(const PixelRow<Sample, Entry, Axis>& r)
{
  // Each lane's level is the low byte of the four read at its index (the encoding has three
  // bytes to spare at its end); bytes B, G, R of each pixel to its first word, 255 after.
  const auto* levels = reinterpret_cast<const int*>(r.encode);
  const __m256i pack = _mm256_setr_epi8(8, 4, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 4, 0, -1, -1,
                                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
  const __m256i both = _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0);
  for (int x = 0; x < r.width; x += 2) {
    const int x1 = x + 1 < r.width ? x + 1 : x;
    PairLanes i;
    Indices(r, x, x1, i);
    const __m256i got = _mm256_i32gather_epi32(levels, (__m256i)i, 1);
    const __m128i pixels =
      _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_or_si256(_mm256_shuffle_epi8(got, pack), opaque), both));
    if (x1 != x)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(r.out + x), pixels);
    else
      r.out[x] = static_cast<uint32_t>(_mm_cvtsi128_si32(pixels));
  }
}
#endif

std::atomic<bool> allowWide{true};

bool WideVectors()
{
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has && allowWide.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

} // namespace

void ColourTable::AllowWideVectors(bool allow)
{
  allowWide.store(allow, std::memory_order_relaxed);
}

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

bool ColourTable::BuiltFor(const AVFrame* like, const std::string& graph, int transfer) const
{
  return !table_.empty() && like->format == format_ && graph == key_ && transfer == transfer_;
}

std::shared_ptr<const std::vector<uint8_t>> ColourTable::Encoding(int transfer)
{
  // Made once for each transfer in the process, by every table's first build.
  static std::mutex lock;
  static std::map<int, std::shared_ptr<const std::vector<uint8_t>>> made;
  std::lock_guard hold(lock);
  if (auto it = made.find(transfer); it != made.end())
    return it->second;
  auto levels = std::make_shared<std::vector<uint8_t>>();
  if (transfer != AVCOL_TRC_LINEAR) {
    // One pixel for each entry, its three channels alike: the light of the middle of the
    // entry's span of floats.
    FramePtr strip(av_frame_alloc());
    FramePtr out(av_frame_alloc());
    if (!strip || !out)
      throw std::bad_alloc();
    strip->format = AV_PIX_FMT_GBRPF32;
    strip->width = kEncodedEntries;
    strip->height = 1;
    if (av_frame_get_buffer(strip.get(), 0) < 0)
      throw std::bad_alloc();
    strip->colorspace = AVCOL_SPC_RGB;
    strip->color_range = AVCOL_RANGE_JPEG;
    strip->color_primaries = AVCOL_PRI_BT709;
    strip->color_trc = AVCOL_TRC_LINEAR;
    strip->sample_aspect_ratio = AVRational{1, 1};
    for (int i = 0; i < kEncodedEntries; ++i) {
      const int32_t bits = kEncodedBase + (i << kEncodedShift) + (1 << (kEncodedShift - 1));
      float light = 0;
      std::memcpy(&light, &bits, sizeof light);
      for (int k = 0; k < 3; ++k)
        reinterpret_cast<float*>(strip->data[k])[i] = i == 0 ? 0.0f : light;
    }
    FilterChain chain;
    const std::string graph = "zscale=t=" + std::to_string(transfer) + ",format=gbrpf32le";
    if (!chain.Build(strip.get(), graph, 1) || !chain.Push(strip.get()) || chain.Pull(out.get()) != 0 ||
        out->format != AV_PIX_FMT_GBRPF32 || out->width != kEncodedEntries)
      return nullptr;
    // Three bytes to spare, so that the levels can be read four bytes at a time from any entry.
    levels->resize(kEncodedEntries + 3);
    const auto* g = reinterpret_cast<const float*>(out->data[0]);
    for (int i = 0; i < kEncodedEntries; ++i)
      (*levels)[static_cast<size_t>(i)] =
        static_cast<uint8_t>(std::lround(std::clamp(std::isfinite(g[i]) ? g[i] : 0.0f, 0.0f, 1.0f) * 255));
  }
  made.emplace(transfer, levels);
  return levels;
}

bool ColourTable::SampleGrid(const AVFrame* like, const std::string& graph, FramePtr& sampled)
{
  sampled.reset();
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
  return FilterGrid(grid.get(), graph, sampled);
}

bool ColourTable::FilterGrid(const AVFrame* grid, const std::string& graph, FramePtr& filtered)
{
  filtered.reset(av_frame_alloc());
  if (!filtered)
    throw std::bad_alloc();
  FilterChain chain;
  if (!chain.Build(grid, graph, 1) || !chain.Push(grid) || chain.Pull(filtered.get()) != 0 ||
      filtered->format != AV_PIX_FMT_GBRPF32 || filtered->width != kPoints || filtered->height != kPoints * kPoints) {
    filtered.reset();
    return false;
  }
  return true;
}

bool ColourTable::FilterGridByChannel(const AVFrame* grid, const std::string& graph, FramePtr& filtered)
{
  filtered.reset();
  constexpr int n = kPoints;
  if (grid->format != AV_PIX_FMT_GBRPF32 || grid->width != n || grid->height != n * n)
    return false;
  // Each channel of a point as a grey pixel of its own: red, green and blue side by side.
  FramePtr grey(av_frame_alloc());
  if (!grey)
    throw std::bad_alloc();
  grey->format = AV_PIX_FMT_GBRPF32;
  grey->width = 3 * n;
  grey->height = n * n;
  if (av_frame_get_buffer(grey.get(), 0) < 0 || av_frame_copy_props(grey.get(), grid) < 0)
    throw std::bad_alloc();
  for (int row = 0; row < n * n; ++row)
    for (int k = 0; k < 3; ++k) {
      const auto* from = reinterpret_cast<const float*>(grid->data[k] + static_cast<ptrdiff_t>(row) * grid->linesize[k]);
      for (int p = 0; p < 3; ++p)
        std::memcpy(reinterpret_cast<float*>(grey->data[p] + static_cast<ptrdiff_t>(row) * grey->linesize[p]) + k * n,
                    from, sizeof(float) * n);
    }
  FramePtr out(av_frame_alloc());
  if (!out)
    throw std::bad_alloc();
  FilterChain chain;
  if (!chain.Build(grey.get(), graph, 1) || !chain.Push(grey.get()) || chain.Pull(out.get()) != 0 ||
      out->format != AV_PIX_FMT_GBRPF32 || out->width != 3 * n || out->height != n * n)
    return false;
  filtered.reset(av_frame_alloc());
  if (!filtered)
    throw std::bad_alloc();
  filtered->format = AV_PIX_FMT_GBRPF32;
  filtered->width = n;
  filtered->height = n * n;
  if (av_frame_get_buffer(filtered.get(), 0) < 0 || av_frame_copy_props(filtered.get(), out.get()) < 0)
    throw std::bad_alloc();
  for (int row = 0; row < n * n; ++row)
    for (int k = 0; k < 3; ++k)
      std::memcpy(reinterpret_cast<float*>(filtered->data[k] + static_cast<ptrdiff_t>(row) * filtered->linesize[k]),
                  reinterpret_cast<const float*>(out->data[0] + static_cast<ptrdiff_t>(row) * out->linesize[0]) + k * n,
                  sizeof(float) * n);
  return true;
}

bool ColourTable::Build(const AVFrame* like, const std::string& graph, int transfer)
{
  FramePtr sampled;
  return SampleGrid(like, graph, sampled) && Build(like, sampled.get(), graph, transfer);
}

bool ColourTable::Build(const AVFrame* like, const AVFrame* sampled, const std::string& key, int transfer)
{
  table_.clear();
  key_.clear();
  format_ = -1;
  transfer_ = -1;
  if (!Takes(like->format) || sampled->format != AV_PIX_FMT_GBRPF32 || sampled->width != kPoints ||
      sampled->height != kPoints * kPoints)
    return false;
  const int depth = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(like->format))->comp[0].depth;
  constexpr int n = kPoints;
  const AVFrame* out = sampled;
  table_.resize(static_cast<size_t>(n) * n * n);
  for (int row = 0; row < n * n; ++row) {
    // Planar RGB comes as G, B, R.
    const auto* g = reinterpret_cast<const float*>(out->data[0] + static_cast<ptrdiff_t>(row) * out->linesize[0]);
    const auto* b = reinterpret_cast<const float*>(out->data[1] + static_cast<ptrdiff_t>(row) * out->linesize[1]);
    const auto* r = reinterpret_cast<const float*>(out->data[2] + static_cast<ptrdiff_t>(row) * out->linesize[2]);
    for (int v = 0; v < n; ++v) {
      const float red = Finite(r[v]), green = Finite(g[v]), blue = Finite(b[v]);
      const float light = std::log(std::max({red, green, blue, 1e-3f}));
      table_[static_cast<size_t>(row) * n + v] = Entry{red, green, blue, light};
    }
  }

  encoding_ = Encoding(transfer);
  if (!encoding_) {
    table_.clear();
    return false;
  }

  // Where each sample value falls between the grid's points, once for every value.
  const int values = 1 << depth;
  const auto axis = [&](int stride) {
    std::vector<Axis> a(static_cast<size_t>(values));
    for (int s = 0; s < values; ++s) {
      const double at = static_cast<double>(s) * (n - 1) / (values - 1);
      const int i = std::min(static_cast<int>(at), n - 2);
      a[static_cast<size_t>(s)] = Axis{i * stride, static_cast<float>(at - i)};
    }
    return a;
  };
  luma_ = axis(n * n);
  blue_ = axis(n);
  red_ = axis(1);
  key_ = key;
  format_ = like->format;
  transfer_ = transfer;
  return true;
}

ColourTable::Entry ColourTable::At(int y, int u, int v) const
{
  const Axis& a = luma_[static_cast<size_t>(y)];
  const Axis& b = blue_[static_cast<size_t>(u)];
  const Axis& c = red_[static_cast<size_t>(v)];
  const Entry* p = table_.data() + a.offset + b.offset + c.offset;
  constexpr int A = kPoints * kPoints, B = kPoints;
  // Trilinear: along Cr, then Cb, then Y'. No branch, whatever the noise of the picture.
  const float fc = c.weight, fb = b.weight, fa = a.weight;
  const Entry e00 = p[0] + (p[1] - p[0]) * fc;
  const Entry e01 = p[B] + (p[B + 1] - p[B]) * fc;
  const Entry e10 = p[A] + (p[A + 1] - p[A]) * fc;
  const Entry e11 = p[A + B] + (p[A + B + 1] - p[A + B]) * fc;
  const Entry e0 = e00 + (e01 - e00) * fb;
  const Entry e1 = e10 + (e11 - e10) * fb;
  return e0 + (e1 - e0) * fa;
}

template <typename Sample>
void ColourTable::ApplyRows(const AVFrame* frame, int from, int to, uint32_t* rows, ptrdiff_t rowStep) const
{
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  const int cw = d->log2_chroma_w;
  const int ch = d->log2_chroma_h;
  const int top = (1 << d->comp[0].depth) - 1;
  const int width = frame->width;
  const int chromaWidth = AV_CEIL_RSHIFT(width, cw);
  const int chromaHeight = AV_CEIL_RSHIFT(frame->height, ch);
  double across = 0, down = 0;
  ChromaSiting(frame, cw, ch, across, down);
  // Each band works out its own rows' taps, and the columns' where pixels are not in pairs.
  const bool paired = cw == 1 && across == 0;
  const std::vector<Tap> columns = paired ? std::vector<Tap>() : Taps(width, cw, chromaWidth, across);
  // One row of chroma at a time: blended between its two chroma rows at chroma width (eighths),
  // then across to each pixel (sixty-fourths, rounded to a sample value).
  std::vector<uint32_t> blended(2 * static_cast<size_t>(chromaWidth));
  uint32_t* bu = blended.data();
  uint32_t* bv = bu + chromaWidth;
  // The chroma of each pixel of a row, its samples' values at most top.
  std::vector<uint32_t> chroma(2 * static_cast<size_t>(width));
  uint32_t* cu = chroma.data();
  uint32_t* cv = cu + width;
  const uint32_t utop = static_cast<uint32_t>(top);
  const bool wide = WideVectors();
  for (int y = from; y < to; ++y) {
    const Tap line = TapAt(y, ch, chromaHeight, down);
    const auto plane = [&](int k, int r) {
      return reinterpret_cast<const Sample*>(frame->data[k] + static_cast<ptrdiff_t>(r) * frame->linesize[k]);
    };
    const Sample *u0 = plane(1, line.first), *u1 = plane(1, line.second);
    const Sample *v0 = plane(2, line.first), *v1 = plane(2, line.second);
    // Each weight its own loop, so that the compiler makes shifts and adds of it on whole vectors.
    const auto blend = [&](auto w1) {
      constexpr uint32_t high = decltype(w1)::value, low = 8 - high;
      for (int x = 0; x < chromaWidth; ++x) {
        bu[x] = u0[x] * low + u1[x] * high;
        bv[x] = v0[x] * low + v1[x] * high;
      }
    };
    switch (line.weight) {
    case 0: blend(std::integral_constant<uint32_t, 0>()); break;
    case 2: blend(std::integral_constant<uint32_t, 2>()); break;
    case 4: blend(std::integral_constant<uint32_t, 4>()); break;
    case 6: blend(std::integral_constant<uint32_t, 6>()); break;
    default:
      for (int x = 0; x < chromaWidth; ++x) {
        const uint32_t w1 = static_cast<uint32_t>(line.weight), w0 = 8 - w1;
        bu[x] = u0[x] * w0 + u1[x] * w1;
        bv[x] = v0[x] * w0 + v1[x] * w1;
      }
    }
    // The chroma of each pixel of the row, then the pixels from it.
    if (paired) {
      // 4:2:0 and 4:2:2 as codecs site them: a pixel over its sample, the next halfway to the next.
      const int pairs = width / 2;
      const auto pair = [&](int k, int next) {
        cu[2 * k] = std::min<uint32_t>((bu[k] + 4) >> 3, utop);
        cv[2 * k] = std::min<uint32_t>((bv[k] + 4) >> 3, utop);
        cu[2 * k + 1] = std::min<uint32_t>((bu[k] + bu[next] + 8) >> 4, utop);
        cv[2 * k + 1] = std::min<uint32_t>((bv[k] + bv[next] + 8) >> 4, utop);
      };
      for (int k = 0; k + 1 < pairs; ++k)
        pair(k, k + 1);
      if (pairs > 0)
        pair(pairs - 1, pairs < chromaWidth ? pairs : pairs - 1);
      if (width & 1) {
        cu[width - 1] = std::min<uint32_t>((bu[pairs] + 4) >> 3, utop);
        cv[width - 1] = std::min<uint32_t>((bv[pairs] + 4) >> 3, utop);
      }
    } else {
      for (int x = 0; x < width; ++x) {
        const Tap& column = columns[static_cast<size_t>(x)];
        const uint32_t h1 = static_cast<uint32_t>(column.weight), h0 = 8 - h1;
        cu[x] = std::min<uint32_t>((bu[column.first] * h0 + bu[column.second] * h1 + 32) >> 6, utop);
        cv[x] = std::min<uint32_t>((bv[column.first] * h0 + bv[column.second] * h1 + 32) >> 6, utop);
      }
    }
    const PixelRow<Sample, Entry, Axis> row{plane(0, y), cu, cv, width, top, table_.data(), luma_.data(),
                                            blue_.data(), red_.data(), encoding_->data(), kEncodedShift,
                                            kEncodedBase >> kEncodedShift, kEncodedEntries - 1, rows + rowStep * y};
#if defined(__x86_64__) || defined(__i386__)
    if (wide) {
      PixelsAvx2(row);
      continue;
    }
#endif
    (void)wide;
    PixelsPlain(row);
  }
}

template <typename Sample>
void ColourTable::MeasureRows(const AVFrame* frame, int from, int to, float* peaks, double* logSums) const
{
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  const int cw = d->log2_chroma_w;
  const int ch = d->log2_chroma_h;
  const int top = (1 << d->comp[0].depth) - 1;
  for (int y = from; y < to; y += kMeasureStep) {
    const auto plane = [&](int k, int r) {
      return reinterpret_cast<const Sample*>(frame->data[k] + static_cast<ptrdiff_t>(r) * frame->linesize[k]);
    };
    const Sample* ly = plane(0, y);
    const Sample* lu = plane(1, y >> ch);
    const Sample* lv = plane(2, y >> ch);
    Entry peak = {0, 0, 0, 0};
    double sum = 0;
    for (int x = 0; x < frame->width; x += kMeasureStep) {
      const Entry e = At(std::min<int>(ly[x], top), std::min<int>(lu[x >> cw], top), std::min<int>(lv[x >> cw], top));
      peak = e > peak ? e : peak;
      sum += e[3];
    }
    peaks[y / kMeasureStep] = std::max({peak[0], peak[1], peak[2]});
    logSums[y / kMeasureStep] = sum;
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
  // Four bands a thread, taken by whichever thread is free, of at least 16 rows.
  threads = std::clamp(threads, 1, std::max(1, h / 64));
  ForRowBands(h, std::max(16, (h + 4 * threads - 1) / (4 * threads)), threads, run);
}

TLightStats ColourTable::Measure(const AVFrame* frame, int threads) const
{
  const bool wide = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format))->comp[0].depth > 8;
  const int h = frame->height;
  const int measured = (h + kMeasureStep - 1) / kMeasureStep;
  std::vector<float> peaks(static_cast<size_t>(measured), 0.0f);
  std::vector<double> logSums(static_cast<size_t>(measured), 0.0);
  const auto run = [&](int from, int to) {
    if (wide)
      MeasureRows<uint16_t>(frame, from, to, peaks.data(), logSums.data());
    else
      MeasureRows<uint8_t>(frame, from, to, peaks.data(), logSums.data());
  };
  // Bands of whole steps of rows; each row's figures are summed in row order after, so that the
  // result does not depend on how the rows were shared.
  threads = std::clamp(threads, 1, std::max(1, h / 256));
  const int bandRows = std::max(64, (h + 4 * threads - 1) / (4 * threads));
  ForRowBands(h, (bandRows + kMeasureStep - 1) / kMeasureStep * kMeasureStep, threads, run);
  TLightStats stats;
  double sum = 0;
  for (int k = 0; k < measured; ++k) {
    stats.Peak = std::max(stats.Peak, peaks[static_cast<size_t>(k)]);
    sum += logSums[static_cast<size_t>(k)];
  }
  const int64_t samples = int64_t{measured} * ((frame->width + kMeasureStep - 1) / kMeasureStep);
  stats.LogAverage = samples > 0 ? static_cast<float>(sum / static_cast<double>(samples)) : 0.0f;
  return stats;
}
