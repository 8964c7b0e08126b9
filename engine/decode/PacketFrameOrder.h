#pragma once
// Frame positions among the packets of one video stream of a container read through libavformat
// (PacketTable), for StreamDecoder, which reads them through the file's demuxer.
//
// Position i is the i-th picture that a full sequential decode presents, in presentation order.
// The pictures are divided at the key packets: region j holds the pictures whose time stamps lie
// from key packet j's own up to the next key packet's, so every picture of region j decodes
// correctly from key packet j, leading pictures of the next key included (as long as the stream
// shows no picture of an earlier group after a later key picture, which real encoders never do).
// A request finds its region and its picture's time stamp, decodes from the region's key packet
// and takes the output that carries that time stamp; outputs are never counted.
//
// Where the time stamps rise in decoding order for a codec that reorders pictures (an MP4 remuxed
// from a raw stream or from AVI, a camera that writes no composition times), they say nothing of
// the display order: the pictures are then those the decoder presents, in its order. Every
// picture of the packets before a key packet comes out before any picture of the packets from it
// on, so region j holds the pictures of key packet j's group in the order they come out, counted
// from the first of them; a picture's time stamp is the time of its place.

#include <climits>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "engine/FfmpegPtr.h"
#include "engine/decode/FrameOrder.h"
#include "engine/decode/StreamDecoder.h"
#include "engine/index/PacketTable.h"

// A decoder for stream st of fmt whose packets table lists, with pictures of width x height as
// the stream codes them (see StreamPictureSize), or nullptr when its codec is missing or cannot
// be opened. fmt and table must outlive the decoder; the decoder moves the demuxer as it pleases.
std::unique_ptr<StreamDecoder> NewPacketDecoder(AVFormatContext* fmt, AVStream* st, PacketTable* table, int width,
                                                int height);

class PacketFrameOrder final : public FrameOrder
{
public:
  PacketFrameOrder(AVFormatContext* fmt, AVStream* st, PacketTable* table);
  // Whether the order got the memory it reads packets into.
  bool Allocated() const { return read_ != nullptr; }

  Feed NextFeed() const override;
  bool ReadPacket(AVPacket* pkt) override;
  int32_t CacheKey(int32_t p) const override;
  const AVFrame* Decode(int32_t p, StreamDecoder& d) override;

private:
  // The region (key number) holding position p and the time stamp of p's picture.
  bool Locate(int32_t p, int& region, int64_t& pts, StreamDecoder& d);
  // Number of pictures shown before key number j's region begins; -1 when it cannot be learned.
  int64_t RegionStart(int j, StreamDecoder& d);
  // Makes sure the time stamps of packets [from, to) are known, reading them where needed.
  bool LearnPts(int from, int to, StreamDecoder& d);
  // First packet after e whose decoding time stamp is at or past ts: where the leading
  // pictures of a key packet with presentation time ts must end.
  int LeadingEnd(int e, int64_t ts) const;

  // Starts a new decode at packet k: flushes the decoder and moves the demuxer to packet k.
  bool Restart(int k, StreamDecoder& d);
  // Reads the next packet of the stream into the queue; false at the end or on a packet that is
  // not the one the table expects.
  bool ReadNext();
  // Decodes on until the picture with time stamp pts comes out.
  const AVFrame* DecodeUntil(int64_t pts, StreamDecoder& d);
  // Whether a decode from key number j's packet presents the same pictures of its region as a
  // full decode (the key picture says so itself), as far as can be read without disturbing the
  // running decode.
  bool KeyClosed(int j);
  // Counts the places of the next decode from the first picture of region's key packet on (or
  // from the key picture itself when exact), the first of them being place.
  void Anchor(int region, bool exact, int64_t place);
  // The time stamp of the place of a picture the decoder presents, from the time stamp of the
  // packet it came from; false for pictures before the anchor or without a place.
  bool Place(int64_t packetPts, int64_t& stamp);
  // The position of the picture with time stamp stamp, where the tables tell; else -1.
  int32_t PositionOf(int64_t stamp) const;
  static int64_t StampOf(const AVFrame* f);

  AVFormatContext* fmt_ = nullptr;
  AVStream* st_ = nullptr;
  PacketTable* table_ = nullptr;
  PacketPtr read_;

  // Scanned tables: the time stamps of all shown pictures in presentation order.
  std::vector<int64_t> sortedPts_;
  // Per key number: the position its region starts at, -1 while not known.
  std::vector<int64_t> regionStart_;
  // Per key number: the key number whose time stamp a seek to it uses (where a seek to its own
  // landed past it), -1 while none failed; and whether decoding from it gave no picture.
  std::vector<int> seekFrom_;
  std::vector<uint8_t> badStart_;

  // The running decode.
  bool running_ = false;
  int sessionKey_ = 0;         // packet the decode started at
  int64_t sessionKeyPts_ = 0;  // its presentation time: outputs before it lean on what was not decoded
  int readNext_ = 0;           // packet the demuxer gives next
  bool demuxEnd_ = false;
  bool outputSeen_ = false;
  int64_t lastOutPts_ = 0;
  std::deque<std::pair<int, PacketPtr>> queue_; // read, not yet sent to the decoder

  // The pictures are in the decoder's order, not in the order of their time stamps.
  bool decodeOrder_ = false;
  // Per key number, in the decoder's order: how many pictures of its region come out before the
  // key picture (-1 while not known), and whether it is known to stand alone (-1 not known).
  std::vector<int32_t> leading_;
  std::vector<int8_t> closed_;
  // The running decode's count of places, in the decoder's order.
  bool anchored_ = false;     // the count has begun
  bool anchorLost_ = false;   // a later region's picture came before any of the anchor's
  bool anchorExact_ = false;  // begins at the picture of the packet stamped anchorStamp_, else at
                              // the first picture of a packet stamped at or after it
  int64_t anchorStamp_ = 0;
  int64_t anchorLimit_ = 0;   // the next region's key packet's stamp
  int64_t anchorPlace_ = 0;   // the place the count begins at
  int64_t nextPlace_ = 0;

  // The region of the latest request: its first position and its pictures' stamps, ascending
  // (tables whose stamps are not all known yet).
  int64_t regionFirst_ = -1;
  std::vector<int64_t> regionStamps_;
  uint64_t restarts_ = 0;     // decodes started so far
};
