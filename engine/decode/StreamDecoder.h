#pragma once
// Decodes the picture at any frame position of one video stream, whatever its index, keeping the
// demuxer and codec open between requests: the next position costs one decode, a position behind
// costs a decode from its key frame. Whatever the order of requests, position i gives the picture
// that a full sequential decode of the stream gives at i.
//
// The index's FrameOrder says which packets to feed and which place each picture takes; the
// decoder owns everything else, written once for every container: the codec and its
// send/receive loop, giving up a decode nobody wants, and what a decode keeps in the cache.
//
// What a decode keeps: pictures decoded on the way are kept under their position, so that a step
// back, the pictures that come out of the final drain and the pictures just passed cost no
// decode. A decode from a key frame keeps a window of pictures up to the one asked for, which
// grows while the user steps back (BackWindow); a decode that goes on forward keeps the pictures
// it passes, in a small share of the budget (FrameCache's passing pictures). What the cache gives
// is the very picture the decode gave.

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/FfmpegPtr.h"
#include "engine/decode/FrameOrder.h"
#include "engine/memory/BackWindow.h"
#include "engine/memory/FrameCache.h"

class StreamDecoder
{
public:
  // How the codec of a stream is opened.
  struct Codec
  {
    const char* filter = nullptr; // a bitstream filter every packet goes through first, if any
    bool frameThreads = true;     // false where each packet's picture must come back before the next
    int width = 0;                // the size the stream codes, where the container misstates it
    int height = 0;
  };

  // A decoder for stream st driven by order, or nullptr when its codec (or filter) is missing or
  // cannot be opened.
  static std::unique_ptr<StreamDecoder> Create(const AVStream* st, std::unique_ptr<FrameOrder> order,
                                               const Codec& codec);

  // The picture at position p (the p-th picture a full sequential decode presents), owned by the
  // decoder and valid until the next call; nullptr when p is outside the stream or nothing could
  // be decoded for it, or when abandon, asked before each packet is read, said true (Abandoned()
  // tells; the decode can go on at the next request). May throw std::bad_alloc.
  const AVFrame* Picture(int32_t p, const std::function<bool()>& abandon = {});
  bool Abandoned() const { return abandoned_; }
  // Lets go of the picture Picture returned, so that no decoded picture outlives its request.
  void ReleasePicture();
  // From now on, pictures only for comparing frames with each other: the codec's loop filter
  // (deblocking) is skipped, which makes them a little rougher and a good deal quicker. Never for
  // a decoder whose pictures are shown; what it kept before is let go.
  void DecodeRoughly();
  // Keeps owned (a reader of the file of the decoder's own, and whatever else it reads through)
  // for the decoder's life, letting it go after everything else of the decoder.
  void HoldReader(std::shared_ptr<void> owned) { reader_ = std::move(owned); }
  // The pictures kept between requests.
  FrameCache& Cache() { return cache_; }

  // For the order, while it decodes.
  AVCodecContext* Context() { return ctx_.get(); }
  // Where the picture a request returns goes, and a picture on its way.
  AVFrame* Out() { return out_.get(); }
  AVFrame* Scratch() { return scratch_.get(); }
  // Forgets the codec's state: the next packet fed starts a new decode.
  void Restart();
  // The next picture the codec gives, fed the packets the order has; false when it has none to
  // give (the order holds its packets back, the stream has ended, the codec only fails, or the
  // request was abandoned).
  bool Receive(AVFrame* out);
  // The order had no packet left and the filter (if any) was told so; the codec itself was told
  // so; the codec gave its last picture.
  bool Draining() const { return draining_; }
  bool Drained() const { return drained_; }
  bool Ended() const { return ended_; }

  // A decode from a key frame for the picture at place target: keeps the pictures from the
  // returned place on (a few behind target, more while the user steps back).
  int32_t KeepBackFrom(int32_t target);
  // A decode that goes on from the last one: keeps the pictures it passes as passing pictures.
  void KeepPassing() { passing_ = true; }
  // Keeps f under cache key key when its place falls where the running decode keeps.
  void Keep(const AVFrame* f, int32_t place, int32_t key);
  void Keep(const AVFrame* f, int32_t place) { Keep(f, place, place); }

private:
  StreamDecoder() = default;

  std::shared_ptr<void> reader_; // first, so that it goes last
  std::unique_ptr<FrameOrder> order_;
  CodecContextPtr ctx_;
  BsfPtr bsf_;
  PacketPtr pkt_;
  PacketPtr filtered_;
  FramePtr out_;
  FramePtr scratch_;
  const std::function<bool()>* abandon_ = nullptr;
  bool abandoned_ = false;

  // The send/receive loop.
  bool havePending_ = false; // filtered_ holds a packet not yet sent
  bool draining_ = false;
  bool drained_ = false;
  bool ended_ = false;

  // What the running decode keeps.
  FrameCache cache_;
  BackWindow window_{cache_};
  int32_t keepFrom_ = INT32_MIN; // keeps the pictures from this place on
  bool passing_ = false;         // goes on from the last decode: keeps what it passes
  int64_t pictureBytes_ = 0;     // the memory of the last picture decoded
};
