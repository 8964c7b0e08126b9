#pragma once
// What an open video stream may cost in memory: how many frame threads its decoder gets for its
// picture size, what it needs at most, and the budget beyond which a stream is refused. Each frame
// thread of a decoder holds a picture of its own; for large pictures that, not the decode, is
// what fills the machine.

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVCodecParameters;

// Larger pictures than 8K by 8K are taken for damage: refusing them keeps a hostile header from
// making a decoder allocate gigabytes.
constexpr int64_t kMaxPicturePixels = int64_t{8192} * 8192;

// Frame threads for a decoder of pictures width x height (1: slice threads only). Small pictures
// get as many as the process may use cores (ProcessCores), plus one; larger ones fewer, down to
// one above 4K.
int FrameThreadsFor(int width, int height);

// Bytes an open stream of codec with pictures width x height needs at most: the pictures its
// decoder may hold (references, reordering, one per frame thread) and the full-size bitmaps of
// the frame path. 0 when the size is unknown or beyond what decoders accept (their own limits
// then apply).
int64_t EstimateStreamMemory(AVCodecID codec, int width, int height);

// The most an open stream may need: StreamBudgetFor the memory this process may use
// (ProcessMemoryBytes: the machine's, or less under a cgroup or an address-space limit, read once). It is also the one budget that every decoder, every frame in flight and the shared
// frame caches are counted against together (see MemoryClaim).
int64_t StreamMemoryBudget();
// Sets the budget (bytes; 0 puts back the one from the process's memory); returns the previous
// setting. For tests and for hosts that know better.
int64_t SetStreamMemoryBudget(int64_t bytes);

// Whether a stream of these parameters fits the budget: what an open stream may need, judged
// before its index is built, so that a stream too large for the machine fails as an open.
bool StreamFitsMemory(const AVCodecParameters* par);
