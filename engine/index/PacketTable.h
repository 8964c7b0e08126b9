#pragma once
// Every packet of one video stream of a container, in decoding order, with what is needed to
// count and order its pictures without decoding: time stamps, key flags, and whether a full
// decode shows the packet's picture at all (an edit list or a hidden frame may keep it back).
//
// The table comes from the container's own index where that index lists every packet with its
// place and size (MP4 and MOV sample tables); presentation time stamps come from the composition
// offsets of the file's tables, or where those cannot be read are learned the first time a group
// of pictures is read. Containers without such an index (Matroska, WebM,
// MPEG-TS, ...) are scanned packet by packet once, without decoding.

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVStream;

struct MediaPacket
{
  int64_t dts = 0;   // AV_NOPTS_VALUE when the container gives none
  int64_t pts = 0;   // AV_NOPTS_VALUE when the container gives none or it is not learned yet
  int64_t pos = -1;  // where the packet's data starts in the file, -1 where unknown
  int64_t shift = 0; // added to the container's stamps to make dts and pts (pieces whose times restart)
  int32_t size = 0;
  bool key = false;   // decoding may start here
  bool shown = true;  // a full decode presents this packet's picture
  bool ptsKnown = false;
  bool ownPts = false; // pts is the container's own as demuxed, not filled in or computed here
  // A key picture that says nothing after it leans on what came before (an IDR picture), as a
  // scan reads it; indexed tables leave it to the decoder, which reads the picture when it asks.
  bool standsAlone = false;
};

class PacketTable
{
public:
  // The stream's packets from the container's index, or false when the container keeps no full
  // index of them (pts are then learned lazily). The table ends before the first packet whose
  // data runs past the end of the file (fileSize bytes): a file cut short lists what it holds.
  static bool FromIndex(AVFormatContext* fmt, AVStream* st, const std::string& path, int64_t fileSize,
                        PacketTable& table);
  // The stream's packets from one pass over the file, the other streams skipped; reports progress
  // and gives up (false) when asked to stop. Leaves the demuxer anywhere: seek before reading on.
  static bool FromScan(AVFormatContext* fmt, AVStream* st, int64_t fileSize, PacketTable& table);

  std::vector<MediaPacket>& Packets() { return packets_; }
  const std::vector<MediaPacket>& Packets() const { return packets_; }
  // The packets a decode may start from, ascending (the first packet always counts as one).
  const std::vector<int>& Keys() const { return keys_; }
  // Shown packets before packet e in decoding order.
  int32_t ShownBefore(int e) const { return shownBefore_[static_cast<size_t>(e)]; }
  // Pictures a full decode presents.
  int32_t Frames() const { return frames_; }
  // The largest packet in bytes.
  int32_t LargestPacket() const { return largest_; }
  // Whether every shown packet's pts is known (scanned containers).
  bool AllPtsKnown() const { return allPtsKnown_; }
  // Whether the table comes from the container's own index, whose packets are whole as stored.
  bool Indexed() const { return indexed_; }
  // Whether the container's times start afresh somewhere (pieces of a stream joined end to end):
  // the pieces' stamps are then moved so that they follow one another in the file's order, and
  // only the file's places, not its times, lead to a packet.
  bool Restarts() const { return restarts_; }
  // Whether every packet's pts is known and they rise in decoding order: the times then say
  // nothing of the order in which a decoder that reorders pictures presents them.
  bool PtsInDecodingOrder() const { return ptsInDecodingOrder_; }

private:
  void Finish();
  // Gives every packet of an indexed MP4 or MOV track (track trackId of the file at path) its
  // presentation time from the file's composition offsets; leaves them unknown where those
  // cannot be read.
  void ComposeTimes(const std::string& path, int64_t fileSize, uint32_t trackId);
  // Moves the stamps of each piece whose decoding times go back (a piece of a stream joined to
  // the end of another) past those of the pieces before it.
  void JoinRestarts();
  // Gives the packets the container left without a presentation time stamp (MPEG program
  // streams stamp only some pictures) the times no other packet takes.
  void FillMissingPts();

  std::vector<MediaPacket> packets_;
  std::vector<int> keys_;
  std::vector<int32_t> shownBefore_;
  int32_t frames_ = 0;
  int32_t largest_ = 0;
  bool allPtsKnown_ = false;
  bool indexed_ = false;
  bool ptsInDecodingOrder_ = false;
  bool restarts_ = false;
};

// Whether the file at path is an MP4/MOV made of fragments (a "moof" box at its top level):
// its index then grows while it is read and lists only part of the packets at open.
bool IsFragmentedMp4(const std::string& path);
