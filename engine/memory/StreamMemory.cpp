#include "engine/memory/StreamMemory.h"

#include <algorithm>
#include <atomic>

#include "engine/memory/MemoryPolicy.h"
#include "engine/memory/ProcessCores.h"
#include "engine/memory/ProcessMemory.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/codec_desc.h>
#include <libavcodec/codec_par.h>
}

namespace {

std::atomic<int64_t> gBudget{0};

// Bytes of one decoded picture as decoders hold it, padded on each side: two bytes a pixel, what
// 8-bit 4:2:2 and 10-bit 4:2:0 take (8-bit 4:2:0, the rule, takes less).
int64_t PictureBytes(int width, int height)
{
  return (int64_t{width} + 64) * (int64_t{height} + 64) * 2;
}

// Pictures a decoder keeps between requests besides those of its frame threads.
int HeldPictures(AVCodecID codec)
{
  switch (codec) {
  case AV_CODEC_ID_H264:
  case AV_CODEC_ID_HEVC:
    return 17; // up to 16 references and the picture being decoded
  case AV_CODEC_ID_VP9:
  case AV_CODEC_ID_AV1:
    return 9; // eight reference slots and the picture being decoded
  default:
    break;
  }
  const AVCodecDescriptor* d = avcodec_descriptor_get(codec);
  if (d && (d->props & AV_CODEC_PROP_INTRA_ONLY))
    return 1;
  if (d && (d->props & AV_CODEC_PROP_REORDER))
    return 4; // two references, a B-picture and the one being decoded
  return 2;   // the reference and the picture being decoded
}

// Pictures larger than kMaxPicturePixels are never decoded (the decoder refuses them): a header
// that claims one is damage, and its size says nothing of what the stream will cost.
bool Decodable(int width, int height)
{
  return width > 0 && height > 0 && int64_t{width} * height <= kMaxPicturePixels;
}

// Whether a decoder of codec may decode several pictures at once, each into a picture of its own:
// frame threads, or dav1d's frames in flight (which the engine keeps to one where it keeps frame
// threads to one, see OpenPictureCodec).
bool DecodesAhead(AVCodecID codec)
{
  if (codec == AV_CODEC_ID_AV1)
    return true;
  const AVCodec* decoder = avcodec_find_decoder(codec);
  return decoder && (decoder->capabilities & AV_CODEC_CAP_FRAME_THREADS);
}

// What frame threads may cost in pictures of their own, all together.
constexpr int64_t kFrameThreadPictures = int64_t{192} << 20;
// Full-size 32-bit bitmaps of the frame path: the service's bitmap and the window's picture.
constexpr int kBitmaps = 2;

} // namespace

int FrameThreadsFor(int width, int height)
{
  const int cores = ProcessCores();
  const int wanted = std::min(cores + 1, 16);
  if (!Decodable(width, height))
    return wanted;
  const int64_t affordable = kFrameThreadPictures / PictureBytes(width, height);
  return static_cast<int>(std::clamp<int64_t>(affordable, 1, wanted));
}

int64_t EstimateStreamMemory(AVCodecID codec, int width, int height)
{
  if (!Decodable(width, height))
    return 0;
  const int64_t picture = PictureBytes(width, height);
  // The AVI index runs frame threads for decoders that reorder pictures only, the packet index for
  // every decoder that has them: the estimate counts them wherever they may run.
  const int threads = DecodesAhead(codec) ? FrameThreadsFor(width, height) : 1;
  const int64_t bitmap = int64_t{width} * height * 4;
  return picture * (HeldPictures(codec) + (threads > 1 ? threads : 0)) + bitmap * kBitmaps;
}

int64_t StreamMemoryBudget()
{
  const int64_t set = gBudget.load();
  if (set > 0)
    return set;
  // Read once: the caches ask at every picture they keep.
  static const int64_t fromMemory = StreamBudgetFor(ProcessMemoryBytes());
  return fromMemory;
}

int64_t SetStreamMemoryBudget(int64_t bytes)
{
  return gBudget.exchange(std::max<int64_t>(bytes, 0));
}

bool StreamFitsMemory(const AVCodecParameters* par)
{
  return !par || EstimateStreamMemory(par->codec_id, par->width, par->height) <= StreamMemoryBudget();
}
