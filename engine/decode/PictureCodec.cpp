#include "engine/decode/PictureCodec.h"

#include <cstring>

#include "engine/memory/StreamMemory.h"

CodecContextPtr OpenPictureCodec(const AVCodecParameters* par, AVRational timeBase, bool frameThreads, int width,
                                 int height)
{
  const AVCodec* codec = par ? avcodec_find_decoder(par->codec_id) : nullptr;
  if (!codec)
    return nullptr;
  CodecContextPtr ctx(avcodec_alloc_context3(codec));
  if (!ctx || avcodec_parameters_to_context(ctx.get(), par) < 0)
    return nullptr;
  ctx->pkt_timebase = timeBase;
  ctx->max_pixels = kMaxPicturePixels;
  if (width > 0 && height > 0 && (width != par->width || height != par->height)) {
    ctx->width = width;
    ctx->height = height;
  }
  const int threads = frameThreads ? FrameThreadsFor(ctx->width, ctx->height) : 1;
  ctx->thread_count = threads > 1 ? threads : 0;
  ctx->thread_type = threads > 1 ? (FF_THREAD_FRAME | FF_THREAD_SLICE) : FF_THREAD_SLICE;
  // dav1d has frame threads of its own, which the thread type does not reach: each frame it has
  // in flight holds a picture, and it hands a packet's picture back only frames later. Where the
  // engine wants one frame at a time, it gets one (which changes no picture, only when it comes).
  if (threads <= 1 && std::strcmp(codec->name, "libdav1d") == 0)
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
    return nullptr;
  return ctx;
}
