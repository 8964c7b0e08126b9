#pragma once
// The index's side of a decode: where a frame position's picture lies among the stream's
// packets, which packets a decode for it feeds, and which place each picture the codec gives
// takes. Each index has its own (AviFrameOrder for our AVI index's chunks, PacketFrameOrder for
// libavformat's packets); the decoder they drive (StreamDecoder) is the same for both.

#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
class StreamDecoder;

class FrameOrder
{
public:
  virtual ~FrameOrder() = default;

  // What the next packet to feed the codec is, as far as the running decode goes.
  enum class Feed
  {
    Ready, // a packet can be read
    Held,  // none before the next request: the running decode has gone as far as it needs
    End,   // the stream has no more: the codec is drained
  };
  virtual Feed NextFeed() const = 0;
  // Reads the packet Ready promised into pkt; false when it could not be read (damage), the
  // decode going on with the next.
  virtual bool ReadPacket(AVPacket* pkt) = 0;
  // Called with each packet right before the codec gets it: the moment to tell the codec which
  // pictures it need not make in full.
  virtual void BeforeSend(AVCodecContext* codec, const AVPacket* pkt)
  {
    (void)codec;
    (void)pkt;
  }

  // The cache key of the picture at frame position p (the position of the packet whose picture
  // it shows, which drops repeat), or -1 where p is outside the stream.
  virtual int32_t CacheKey(int32_t p) const = 0;
  // Decodes the picture at position p through decoder and returns decoder.Out() holding it, or
  // nullptr when none could be decoded or the decoder's abandon said so.
  virtual const AVFrame* Decode(int32_t p, StreamDecoder& decoder) = 0;
};
