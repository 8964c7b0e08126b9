#pragma once
// A libavfilter graph of one input and one output, for the pictures that need more than a change
// of format: tone mapping, a change of primaries, deinterlacing.

#include <string>

extern "C" {
#include <libavutil/rational.h>
}

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

class FilterChain
{
public:
  FilterChain() = default;
  ~FilterChain();
  FilterChain(const FilterChain&) = delete;
  FilterChain& operator=(const FilterChain&) = delete;

  // Builds the graph description (filters separated by commas) for frames like like (size,
  // format, pixel aspect), running on up to threads threads; false when libavfilter refuses it
  // (the chain is then empty). Any graph built before goes.
  bool Build(const AVFrame* like, const std::string& description, int threads);
  // Whether a graph is built, for frames like these and that description.
  bool BuiltFor(const AVFrame* like, const std::string& description) const;
  // Hands the graph a frame (a reference to it: frame stays the caller's); false on failure.
  bool Push(const AVFrame* frame);
  // Tells the graph that no frame follows, so that it gives the ones it holds.
  bool Finish();
  // The next picture out into out (unreferenced first): 0, AVERROR(EAGAIN) when the graph wants
  // more input, AVERROR_EOF after Finish, or another error.
  int Pull(AVFrame* out);
  void Reset();

private:
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  std::string description_;
  int width_ = 0, height_ = 0, format_ = -1;
  AVRational aspect_{0, 1};
};
