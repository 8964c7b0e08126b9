#pragma once
// A colour conversion that libavfilter makes (HDR tone mapping, a change of primaries), sampled
// once on a grid of every Y'CbCr value and then applied to whole pictures by interpolating
// between the grid's points. zscale and tonemap work in floating point on every pixel: about
// 75 ms for a 4K picture on two cores, three times its decode. The grid holds their own results,
// and applying it costs a fraction of that; the curve stays theirs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AVFrame;

class ColourTable
{
public:
  // Whether pictures of this pixel format can be converted by a table: planar Y'CbCr of 8 to 16
  // bits, without alpha.
  static bool Takes(int format);

  // Samples graph (a libavfilter description that ends in RGB of 32-bit floats, gbrpf32le) on
  // every point of the grid, for pictures of like's format and colour tags. False when
  // libavfilter refuses the graph. May throw std::bad_alloc.
  bool Build(const AVFrame* like, const std::string& graph);
  // Whether the table is built for pictures like these through that graph.
  bool BuiltFor(const AVFrame* like, const std::string& graph) const;

  // Writes frame's pixels, converted, into rows of 32-bit pixels 0xffRRGGBB (rowStep pixels from
  // one row to the next), on up to threads threads. The frame must be of the format the table was
  // built for.
  void Apply(const AVFrame* frame, uint32_t* rows, ptrdiff_t rowStep, int threads) const;

  static constexpr int kPoints = 33; // grid points along each axis

private:
  struct Axis
  {
    int32_t offset; // of the grid point at or below the value, in table entries
    float weight;   // of the point above, from 0 to 1
  };
  // R, G, B from 0 to 1, and a fourth lane that keeps entries aligned for vector loads.
  using Entry = float __attribute__((vector_size(16)));
  template <typename Sample>
  void ApplyRows(const AVFrame* frame, int from, int to, uint32_t* rows, ptrdiff_t rowStep) const;

  std::vector<Entry> table_;
  std::vector<Axis> luma_, blue_, red_; // per sample value
  std::string key_;
  int format_ = -1;
};
