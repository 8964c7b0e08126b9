#pragma once
// A colour conversion that libavfilter makes (HDR tone mapping, a change of primaries), sampled
// once on a grid of every Y'CbCr value and then applied to whole pictures by interpolating
// between the grid's points. zscale and tonemap work in floating point on every pixel: about
// 75 ms for a 4K picture on two cores, three times its decode. The grid holds their own results
// in linear light, out-of-range values included: interpolating coded values, or values clamped
// first, would give light to the channels a saturated colour has none of (a green bar's red). The
// interpolated light is then coded by a table that zscale's transfer fills, indexed by the light's
// own float bits. Applying both costs a fraction of the chain; the curves stay theirs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/FfmpegPtr.h"

// What a picture's light amounts to, as players measure it to choose their tone map: over its
// pixels, the largest of red, green and blue (Peak) and the mean of its logarithm (LogAverage).
struct TLightStats
{
  float Peak = 0.0f;
  float LogAverage = 0.0f;
};

class ColourTable
{
public:
  // Whether pictures of this pixel format can be converted by a table: planar Y'CbCr of 8 to 16
  // bits, without alpha.
  static bool Takes(int format);

  // Samples graph (a libavfilter description that ends in linear RGB of 32-bit floats,
  // gbrpf32le, 1.0 for white) on every point of the grid, for pictures of like's format and
  // colour tags, with the coding of transfer (an AVColorTransferCharacteristic that zscale codes
  // light by; AVCOL_TRC_LINEAR for none: a table that only measures). False when libavfilter
  // refuses the graph or the transfer. May throw std::bad_alloc.
  bool Build(const AVFrame* like, const std::string& graph, int transfer);
  // The same from a grid already sampled (SampleGrid, then maybe FilterGrid), named key.
  bool Build(const AVFrame* like, const AVFrame* sampled, const std::string& key, int transfer);
  // The grid's points through graph, as a picture of 32-bit float RGB (gbrpf32le) kPoints wide
  // and kPoints^2 high, into sampled; false when libavfilter refuses the graph. The conversions
  // that several tables share are sampled once this way.
  static bool SampleGrid(const AVFrame* like, const std::string& graph, FramePtr& sampled);
  // A sampled grid through more filters (graph ends in gbrpf32le), into filtered.
  static bool FilterGrid(const AVFrame* grid, const std::string& graph, FramePtr& filtered);
  // The same with each channel of each point through graph on its own, as a grey pixel: filters
  // that work on the brightest channel (tonemap) then work on every channel.
  static bool FilterGridByChannel(const AVFrame* grid, const std::string& graph, FramePtr& filtered);
  // Whether the table is built for pictures like these through that graph and transfer.
  bool BuiltFor(const AVFrame* like, const std::string& graph, int transfer) const;

  // Writes frame's pixels, converted and coded, into rows of 32-bit pixels 0xffRRGGBB (rowStep
  // pixels from one row to the next), on up to threads threads. The frame must be of the format
  // the table was built for, with a transfer other than linear. Subsampled chroma is
  // interpolated between its samples where the frame says they stand (chroma_location; left of
  // the pair for 4:2:0 that says nothing), as players do.
  void Apply(const AVFrame* frame, uint32_t* rows, ptrdiff_t rowStep, int threads) const;

  // The light of frame's pixels through the table (a graph that gives linear light), from one
  // pixel in kMeasureStep of one row in kMeasureStep (the chroma of the sample under it): the
  // same figures whatever the number of threads. Values below 1/1000 count as 1/1000 in the
  // logarithm.
  TLightStats Measure(const AVFrame* frame, int threads) const;
  // Whether Apply may use the machine's wide vectors (AVX2), for tests: the pixels are the same
  // either way.
  static void AllowWideVectors(bool allow);

  // Grid points along each axis: with 33, saturated colours of BT.2020 come out up to 4 levels
  // (mean) from the chain's own; with 49, about 2, for a table of 1.8 MB.
  static constexpr int kPoints = 49;
  // A sixteenth of a picture's pixels tells its light as well as all of them, but for the
  // smallest highlights, at a fraction of the cost.
  static constexpr int kMeasureStep = 4;

private:
  // The coding of light from 2^-24 to 1 by the float's exponent and its ten first bits of
  // mantissa: a step of a thousandth of the light, a tenth of a level at most.
  static constexpr int32_t kEncodedBase = 0x33800000; // 2^-24
  static constexpr int kEncodedShift = 13;
  static constexpr int kEncodedEntries = ((0x3F800000 - kEncodedBase) >> kEncodedShift) + 1; // up to 1.0

  // The levels of light coded by transfer, kEncodedEntries of them (none for linear); nullptr
  // when zscale refuses the transfer.
  static std::shared_ptr<const std::vector<uint8_t>> Encoding(int transfer);

  struct Axis
  {
    int32_t offset; // of the grid point at or below the value, in table entries
    float weight;   // of the point above, from 0 to 1
  };
  // R, G, B as the graph gives them, and the logarithm of the largest of the three.
  using Entry = float __attribute__((vector_size(16)));
  template <typename Sample>
  void ApplyRows(const AVFrame* frame, int from, int to, uint32_t* rows, ptrdiff_t rowStep) const;
  template <typename Sample>
  void MeasureRows(const AVFrame* frame, int from, int to, float* peaks, double* logSums) const;
  // The table's value for one sample of each plane.
  Entry At(int y, int u, int v) const;

  std::vector<Entry> table_;
  std::vector<Axis> luma_, blue_, red_; // per sample value
  std::shared_ptr<const std::vector<uint8_t>> encoding_; // levels 0..255 by light, for Apply
  std::string key_;
  int format_ = -1;
  int transfer_ = -1;
};
