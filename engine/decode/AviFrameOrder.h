#pragma once
// Frame positions among the chunks of our AVI index (FrameIndex), for StreamDecoder, which reads
// the chunks where the index says they lie.
//
// Decoders that never reorder pictures deliver one picture per chunk: a position is its chunk's
// time stamp, and a position without a picture of its own (a drop chunk, a chunk that decodes to
// nothing) repeats the picture before it. Decoders that reorder (B-frames) deliver pictures in
// presentation order, one per chunk: the n-th picture takes the place of the n-th chunk, and the
// drop positions after that chunk repeat it. Places are counted from a key chunk k, where the
// first picture from a chunk at or after k takes k's place, since every chunk before a key frame
// is shown before it.
// When a key frame's group may begin with pictures that lean on the group before (an open group),
// decoding starts one key frame earlier, until the group is known to be closed: a key picture that
// says so itself (an H.264 IDR picture, an MPEG-4 group of VOPs marked closed) needs nothing before.
// Nor does a picture past those leading pictures once their number is known, from an earlier
// decode or, for MPEG-4, from the types of the pictures that follow the key picture.
//
// Once a reordering decoder has shown every picture of a group, the place of each chunk's
// picture is known; a later decode through that group skips the pictures no other picture refers
// to where they fall before what the cache can hold, and places the rest by their chunk, not by
// counting.

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/FfmpegPtr.h"
#include "engine/decode/FrameOrder.h"
#include "engine/decode/StreamDecoder.h"
#include "engine/index/FrameIndex.h"

// A decoder for stream st of fmt (whose own reader the chunks are read through), or nullptr when
// its codec is missing or cannot be opened. palette: the stream's colour table (0xFFRRGGBB), given
// to decoders of palettised pictures.
std::unique_ptr<StreamDecoder> NewAviDecoder(AVFormatContext* fmt, AVStream* st, const FrameIndex* index,
                                             std::vector<uint32_t> palette);

// Whether the stream's last chunk, decoded alone from a fresh start, gives a picture (false too
// when no decoder opens).
bool LastChunkDecodesAlone(AVFormatContext* fmt, AVStream* st, const FrameIndex* index,
                           std::vector<uint32_t> palette);

class AviFrameOrder final : public FrameOrder
{
public:
  AviFrameOrder(AVFormatContext* fmt, const AVStream* st, const FrameIndex* index, std::vector<uint32_t> palette);

  Feed NextFeed() const override;
  bool ReadPacket(AVPacket* pkt) override;
  void BeforeSend(AVCodecContext* codec, const AVPacket* pkt) override;
  int32_t CacheKey(int32_t p) const override;
  const AVFrame* Decode(int32_t p, StreamDecoder& d) override;
  // Whether the stream's last chunk, decoded alone from a fresh start, gives a picture.
  bool LastDecodesAlone(StreamDecoder& d);
  // Whether the codec reorders pictures (B-frames).
  bool Reorders() const { return reorders_; }

private:
  const AVFrame* PictureInOrder(int32_t p, StreamDecoder& d);
  // The picture in the place of entry t.
  const AVFrame* PictureReordered(int t, StreamDecoder& d);

  // Forgets decoder state and makes entry e the next one to feed.
  void Restart(int e, StreamDecoder& d);
  bool ReadChunk(const FrameEntry& entry, AVPacket* pkt);
  // Whether every chunk from entry start to the end of the group holding entry t has a known
  // place.
  bool KnowsPlaces(int start, int t) const;
  // Whether key entry e's picture says that nothing shown after it leans on what came before.
  bool KeyIsClosed(int e, const AVCodecContext* ctx);
  // Whether key entry e's picture is coded alone (see IsIntraPicture): a recovery point of an
  // intra refresh is flagged as a key but shows nothing of its own for a while after a start.
  bool KeyIsIntra(int e, const AVCodecContext* ctx);
  // The last key entry at or before e that a decode can start from: intra pictures only, else the
  // first key.
  int StartAtOrBefore(int e, const AVCodecContext* ctx);
  // The pictures of key entry e's group shown before it, read from the chunks that follow it
  // where the stream's own headers tell (MPEG-4 part 2: the B-pictures right behind the key
  // picture); -1 where they do not.
  int32_t LeadingFromChunks(int e);
  static int64_t TagOf(const AVFrame* f);

  AVFormatContext* fmt_ = nullptr;
  int streamIndex_ = -1;
  AVCodecID codecId_ = AV_CODEC_ID_NONE;
  const FrameIndex* index_ = nullptr;
  std::vector<uint32_t> palette_;
  bool reorders_ = false;
  std::vector<int8_t> closed_; // per entry: -1 not looked at, 0 open or not a key, 1 closed
  std::vector<int8_t> intra_;  // per entry: -1 not looked at, 0 a key picture that is not intra, 1 intra

  // The running decode.
  int next_ = 0;              // entry to feed next
  int feedLimit_ = INT_MAX;   // the last entry this request may feed
  bool running_ = false;      // the decoder holds a state that can go on

  // In-order decoders: pictures of positions up to lastTag_ were all delivered in this run.
  // Reordering decoders: the anchor of the run and the place (entry number) of the next picture.
  bool anchored_ = false;
  bool anchorExact_ = false; // anchor on the picture whose tag is anchorTag_ (else first tag >=)
  int64_t anchorTag_ = 0;
  int anchorPlace_ = 0;
  int nextPlace_ = 0;
  // For each key entry: -1 unknown, else the number of pictures of its group shown before it.
  std::vector<int32_t> leading_;
  // For each entry: -1 unknown, else the place its picture is shown in (reordering decoders).
  std::vector<int32_t> shownAt_;
  bool byTag_ = false;            // this run places pictures by shownAt_ and may skip
  int32_t skipBelow_ = INT32_MIN; // this run skips unreferenced pictures shown before this place
};
