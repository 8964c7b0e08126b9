#pragma once
// Decodes the picture at any frame position of one video stream, keeping the demuxer and decoder
// open between requests: the next position costs one decode, a position behind costs a decode
// from its key frame. Whatever the order of requests, position i gives the picture that a full
// sequential decode of the stream gives at i.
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
// Pictures decoded on the way are kept in the decoder's cache under their position, so that a
// step back, the pictures that come out of the final drain and the pictures just passed cost no
// decode. What the cache gives is the very picture the decode gave. A decode from a key frame
// keeps a window of pictures up to the one asked for, which grows while the user steps back; a
// decode that goes on forward keeps the last few pictures it passes, in a small share of the
// budget.
//
// Once a reordering decoder has shown every picture of a group, the place of each chunk's
// picture is known; a later decode through that group skips the pictures no other picture refers
// to where they fall before what the cache can hold, and places the rest by their chunk, not by
// counting.

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/FfmpegPtr.h"
#include "engine/memory/BackWindow.h"
#include "engine/memory/FrameCache.h"
#include "engine/index/FrameIndex.h"
#include "engine/VideoFile.h"

class FrameDecoder final : public PictureDecoder
{
public:
  // A decoder for stream st of fmt, or nullptr when its codec is missing or cannot be opened.
  // palette: the stream's colour table (0xFFRRGGBB), given to decoders of palettised pictures.
  static std::unique_ptr<FrameDecoder> Create(AVFormatContext* fmt, AVStream* st,
                                              const FrameIndex* index,
                                              std::vector<uint32_t> palette);

  // The picture at position p, owned by the decoder and valid until the next call; nullptr when
  // p is outside the stream or nothing could be decoded for it, or when abandon, asked before each
  // chunk is read, said true (Abandoned() tells; the decode can go on at the next request).
  const AVFrame* Picture(int32_t p, const std::function<bool()>& abandon = {}) override;
  // Whether the last Picture call was given up because abandon said so.
  bool Abandoned() const override { return abandoned_; }
  // The pictures kept between requests.
  FrameCache& Cache() { return cache_; }
  // Lets go of the picture Picture returned, so that no decoded picture outlives its request.
  void ReleasePicture() override;
  void DecodeRoughly() override;
  // Whether the stream's last chunk, decoded alone from a fresh start, gives a picture.
  bool LastDecodesAlone();

private:
  FrameDecoder() = default;

  const AVFrame* PictureInOrder(int32_t p);
  // The picture in the place of entry t.
  const AVFrame* PictureReordered(int t);

  // Forgets decoder state and makes entry e the next one to feed.
  void Restart(int e);
  // The next picture the decoder delivers, feeding entries up to feedLimit as needed; false when
  // it has none left to give without going past feedLimit (at the stream's end: after draining).
  bool NextOutput(AVFrame* out, int feedLimit);
  bool ReadChunk(const FrameEntry& entry, AVPacket* pkt);
  // Sets the decoder to skip the picture of the chunk tagged tag when it is not wanted.
  void ChooseSkip(int64_t tag);
  // Whether every chunk from entry start to the end of the group holding entry t has a known
  // place.
  bool KnowsPlaces(int start, int t) const;
  // Whether key entry e's picture says that nothing shown after it leans on what came before.
  bool KeyIsClosed(int e);
  // The pictures of key entry e's group shown before it, read from the chunks that follow it
  // where the stream's own headers tell (MPEG-4 part 2: the B-pictures right behind the key
  // picture); -1 where they do not.
  int32_t LeadingFromChunks(int e);
  static int64_t TagOf(const AVFrame* f);

  AVFormatContext* fmt_ = nullptr;
  int streamIndex_ = -1;
  const FrameIndex* index_ = nullptr;
  std::vector<uint32_t> palette_;
  CodecContextPtr ctx_;
  BsfPtr bsf_;
  PacketPtr pkt_;
  PacketPtr filtered_;
  FramePtr out_;
  FramePtr scratch_;
  bool reorders_ = false;
  FrameCache cache_;
  BackWindow window_{cache_};
  const std::function<bool()>* abandon_ = nullptr;
  bool abandoned_ = false;
  std::vector<int8_t> closed_; // per entry: -1 not looked at, 0 open or not a key, 1 closed

  // The running decode.
  int next_ = 0;           // entry to feed next
  bool draining_ = false;  // end of entries reached, decoder told so
  bool decoderDrained_ = false; // the decoder itself was told the stream ended
  bool havePending_ = false;    // filtered_ holds a packet not yet sent
  bool running_ = false;   // the decoder holds a state that can go on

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
  int32_t keepFrom_ = INT32_MIN;  // this run keeps the pictures shown from this place on
  int64_t pictureBytes_ = 0;      // the memory of the last picture decoded
};
