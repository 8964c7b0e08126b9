/*
 * Runs frames through a libavfilter graph parsed from text, set between a buffer source and a
 * buffer sink. Build has to succeed first; Push then feeds frames, Finish ends the input and Pull
 * collects results. Build records what it was given, and BuiltFor compares against that so a
 * caller can reuse the graph. Without a graph, Push and Finish return false and Pull returns an
 * error.
 */
#include "engine/picture/FilterChain.h"

#include <new>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

FilterChain::~FilterChain() { Reset(); }

void FilterChain::Reset()
{
  // This also frees the source and sink contexts, which the graph owns, and sets graph_ to null,
  // the sign of an empty chain that the other methods test.
  avfilter_graph_free(&graph_);
  source_ = sink_ = nullptr;
  description_.clear();
  format_ = -1;
}

bool FilterChain::BuiltFor(const AVFrame* like, const std::string& description) const
{
  return graph_ && like->width == width_ && like->height == height_ && like->format == format_ &&
         av_cmp_q(like->sample_aspect_ratio, aspect_) == 0 && description == description_;
}

bool FilterChain::Build(const AVFrame* like, const std::string& description, int threads)
{
  Reset();
  graph_ = avfilter_graph_alloc();
  if (!graph_)
    throw std::bad_alloc();
  graph_->nb_threads = threads;
  const AVRational aspect = like->sample_aspect_ratio.num > 0 ? like->sample_aspect_ratio : AVRational{1, 1};
  const std::string args = "video_size=" + std::to_string(like->width) + "x" + std::to_string(like->height) +
                           ":pix_fmt=" + std::to_string(like->format) + ":time_base=1/1:pixel_aspect=" +
                           std::to_string(aspect.num) + "/" + std::to_string(aspect.den);
  AVFilterInOut* outputs = nullptr;
  AVFilterInOut* inputs = nullptr;
  bool ok = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr,
                                         graph_) >= 0 &&
            avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         graph_) >= 0;
  if (ok) {
    outputs = avfilter_inout_alloc();
    inputs = avfilter_inout_alloc();
    ok = outputs && inputs;
  }
  if (ok) {
    // The names look crossed because they are seen from outside the description: the source's
    // output feeds its input, and its output feeds the sink.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    ok = outputs->name && inputs->name &&
         avfilter_graph_parse_ptr(graph_, description.c_str(), &inputs, &outputs, nullptr) >= 0 &&
         avfilter_graph_config(graph_, nullptr) >= 0;
  }
  // Reached on success and failure alike; parsing may have changed both lists, and a null list is
  // accepted.
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (!ok) {
    Reset();
    return false;
  }
  description_ = description;
  width_ = like->width;
  height_ = like->height;
  format_ = like->format;
  // The frame's own aspect is kept, not the 1/1 put in for an unset one: otherwise a frame with
  // 0/1 would never match in BuiltFor and the graph would be rebuilt each time.
  aspect_ = like->sample_aspect_ratio;
  return true;
}

bool FilterChain::Push(const AVFrame* frame)
{
  return graph_ &&
         av_buffersrc_add_frame_flags(source_, const_cast<AVFrame*>(frame), AV_BUFFERSRC_FLAG_KEEP_REF) >= 0;
}

bool FilterChain::Finish() { return graph_ && av_buffersrc_add_frame_flags(source_, nullptr, 0) >= 0; }

int FilterChain::Pull(AVFrame* out)
{
  av_frame_unref(out);
  return graph_ ? av_buffersink_get_frame(sink_, out) : AVERROR(EINVAL);
}
