#include "engine/index/PacketTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/FfmpegPtr.h"
#include "engine/index/KeyPicture.h"
#include "engine/OpenProgress.h"
#include "engine/index/Mp4SampleTables.h"

namespace {

// Frame positions are signed 32-bit numbers.
constexpr size_t kMaxPackets = static_cast<size_t>(std::numeric_limits<int32_t>::max()) - 1;
// Packets between two progress reports of a scan.
constexpr int kReportEvery = 256;

bool IsMovFamily(const AVFormatContext* fmt)
{
  return fmt->iformat && std::strncmp(fmt->iformat->name, "mov,", 4) == 0;
}

// A VP8 packet whose frame is decoded for reference only (an alternate reference frame) shows
// nothing: the show_frame bit of its frame tag is clear.
bool HiddenVp8(const AVPacket* pkt)
{
  return pkt->size > 0 && (pkt->data[0] & 0x10) == 0;
}

} // namespace

bool PacketTable::FromIndex(AVFormatContext* fmt, AVStream* st, const std::string& path, int64_t fileSize,
                            PacketTable& table)
{
  if (!fmt || !st || !IsMovFamily(fmt) || IsFragmentedMp4(path))
    return false;
  const int count = avformat_index_get_entries_count(st);
  if (count <= 0)
    return false;
  table = PacketTable();
  table.packets_.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count && table.packets_.size() < kMaxPackets; ++k) {
    const AVIndexEntry* e = avformat_index_get_entry(st, k);
    if (!e)
      return false;
    // A packet cut off at the file's end is not there, and packets after it in decoding order may
    // lean on it: the stream ends before it.
    if (e->pos < 0 || e->pos > fileSize || e->size > fileSize - e->pos)
      break;
    MediaPacket p;
    p.dts = e->timestamp;
    p.pts = AV_NOPTS_VALUE;
    p.pos = e->pos;
    p.size = e->size;
    p.key = (e->flags & AVINDEX_KEYFRAME) != 0;
    p.shown = (e->flags & AVINDEX_DISCARD_FRAME) == 0;
    table.packets_.push_back(p);
  }
  table.indexed_ = true;
  table.ComposeTimes(path, fileSize, static_cast<uint32_t>(st->id));
  table.Finish();
  return true;
}

void PacketTable::ComposeTimes(const std::string& path, int64_t fileSize, uint32_t trackId)
{
  Mp4CompositionOffsets offsets;
  if (!ReadMp4CompositionOffsets(path, fileSize, trackId, offsets))
    return;
  // Each packet's offset is its sample's, found by where the sample lies: an edit list may leave
  // samples out or show one twice, and libavformat's index follows it.
  std::vector<int64_t> pts(packets_.size());
  const auto& byPosition = offsets.byPosition;
  size_t next = 0; // packets follow the samples' order but where an edit list reorders them
  for (size_t k = 0; k < packets_.size(); ++k) {
    const MediaPacket& p = packets_[k];
    int64_t offset = 0;
    if (offsets.present) {
      if (next >= byPosition.size() || byPosition[next].first != p.pos)
        next = static_cast<size_t>(std::lower_bound(byPosition.begin(), byPosition.end(),
                                                    std::pair<int64_t, int32_t>{p.pos, INT32_MIN}) -
                                   byPosition.begin());
      if (next >= byPosition.size() || byPosition[next].first != p.pos)
        return; // the tables do not describe the index: the times are learned as the file is read
      offset = byPosition[next++].second;
    }
    if (p.dts == AV_NOPTS_VALUE)
      return;
    pts[k] = p.dts + offset;
  }
  for (size_t k = 0; k < packets_.size(); ++k) {
    packets_[k].pts = pts[k];
    packets_[k].ptsKnown = true;
    packets_[k].ownPts = false;
  }
}

bool PacketTable::FromScan(AVFormatContext* fmt, AVStream* st, int64_t fileSize, PacketTable& table)
{
  if (!fmt || !st)
    return false;
  table = PacketTable();
  for (unsigned k = 0; k < fmt->nb_streams; ++k)
    fmt->streams[k]->discard = fmt->streams[k] == st ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  const bool vp8 = st->codecpar->codec_id == AV_CODEC_ID_VP8;
  PacketPtr pkt(av_packet_alloc());
  if (!pkt)
    return false;
  int sinceReport = 0;
  for (;;) {
    const int r = av_read_frame(fmt, pkt.get());
    if (r < 0)
      break; // the end, or damage from which the demuxer finds no way on: what came before stands
    // A packet the file's end cuts short is not there, and nothing follows it.
    if (pkt->stream_index == st->index && (pkt->flags & AV_PKT_FLAG_CORRUPT) && pkt->pos >= 0 &&
        pkt->pos + pkt->size >= fileSize)
      break;
    if (pkt->stream_index == st->index && table.packets_.size() < kMaxPackets) {
      MediaPacket p;
      p.dts = pkt->dts;
      p.pts = pkt->pts;
      p.ownPts = pkt->pts != AV_NOPTS_VALUE;
      p.ptsKnown = p.ownPts;
      p.pos = pkt->pos;
      p.size = pkt->size;
      p.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
      p.shown = (pkt->flags & AV_PKT_FLAG_DISCARD) == 0 && !(vp8 && HiddenVp8(pkt.get()));
      const AVCodecParameters* par = st->codecpar;
      p.standsAlone = p.key && KindOfKeyPicture(par->codec_id, par->extradata, par->extradata_size, pkt->data,
                                                static_cast<size_t>(pkt->size)) == KeyPictureKind::Closed;
      if (!table.packets_.empty() && table.packets_.back().standsAlone &&
          StartsWithLeadingPicture(par->codec_id, pkt->data, static_cast<size_t>(pkt->size)))
        table.packets_.back().standsAlone = false;
      table.packets_.push_back(p);
    }
    av_packet_unref(pkt.get());
    if (++sinceReport == kReportEvery) {
      sinceReport = 0;
      if (!ReportOpenProgress(fmt->pb ? avio_tell(fmt->pb) : 0, fileSize))
        return false;
    }
  }
  // Only containers that allow their times to start afresh (MPEG transport and program streams)
  // have pieces; elsewhere a decoding time that goes back is libavformat's guess, not a restart.
  if (fmt->iformat && (fmt->iformat->flags & AVFMT_TS_DISCONT))
    table.JoinRestarts();
  table.FillMissingPts();
  table.Finish();
  return true;
}

void PacketTable::JoinRestarts()
{
  // Decoding times rise through a piece; presentation times go back at every B-picture.
  const auto stampOf = [](const MediaPacket& p) { return p.dts; };
  constexpr int64_t kFar = int64_t{1} << 61; // beyond this, stamps are damage, not times
  int64_t previous = AV_NOPTS_VALUE;
  int64_t high = INT64_MIN;               // the latest presentation time so far, pieces laid end to end
  int64_t top = INT64_MIN, next = INT64_MIN; // the two latest presentation times of this piece
  int64_t shift = 0;
  for (size_t k = 0; k < packets_.size(); ++k) {
    MediaPacket& p = packets_[k];
    const int64_t stamp = stampOf(p);
    if (stamp != AV_NOPTS_VALUE && previous != AV_NOPTS_VALUE && stamp < previous) {
      // The decoding times go back: a new piece begins here, its times afresh. Its first picture
      // is laid one frame step (the last piece's last) after the last picture before it.
      int64_t low = INT64_MAX;
      for (size_t e = k; e < packets_.size(); ++e) {
        const MediaPacket& m = packets_[e];
        if (e > k && stampOf(m) != AV_NOPTS_VALUE && stampOf(m) < stampOf(packets_[e - 1]))
          break;
        if (m.pts != AV_NOPTS_VALUE || m.dts != AV_NOPTS_VALUE)
          low = std::min(low, m.pts != AV_NOPTS_VALUE ? m.pts : m.dts);
      }
      const int64_t step = next > INT64_MIN && top > next ? top - next : 1;
      if (high > kFar || low < -kFar || step > kFar)
        return;
      shift = high + step - low;
      restarts_ = true;
      top = next = INT64_MIN;
    }
    if (stamp != AV_NOPTS_VALUE)
      previous = stamp;
    p.shift = shift;
    if (p.pts != AV_NOPTS_VALUE) {
      p.pts += shift;
      if (p.pts > top) {
        next = top;
        top = p.pts;
      } else if (p.pts > next && p.pts < top) {
        next = p.pts;
      }
      high = std::max(high, p.pts);
    } else if (p.dts != AV_NOPTS_VALUE) {
      high = std::max(high, p.dts + shift);
    }
    if (p.dts != AV_NOPTS_VALUE)
      p.dts += shift;
  }
}

void PacketTable::FillMissingPts()
{
  std::vector<int64_t> known, slots;
  int64_t firstDts = AV_NOPTS_VALUE;
  bool missing = false;
  for (const MediaPacket& p : packets_) {
    if (p.dts != AV_NOPTS_VALUE) {
      slots.push_back(p.dts);
      if (firstDts == AV_NOPTS_VALUE)
        firstDts = p.dts;
    }
    if (p.ownPts)
      known.push_back(p.pts);
    else
      missing = true;
  }
  if (!missing)
    return;
  // At a constant rate the presentation times are the decoding times shifted by the reordering
  // delay; the times that no stamped packet holds belong, in decoding order, to the others.
  std::sort(known.begin(), known.end());
  std::sort(slots.begin(), slots.end());
  const int64_t delay = !known.empty() && firstDts != AV_NOPTS_VALUE && known.front() > firstDts
                          ? known.front() - firstDts
                          : 0;
  std::vector<int64_t> free;
  for (int64_t slot : slots)
    if (!std::binary_search(known.begin(), known.end(), slot + delay))
      free.push_back(slot + delay);
  size_t next = 0;
  for (MediaPacket& p : packets_) {
    if (p.ownPts)
      continue;
    if (next < free.size())
      p.pts = free[next++];
    else
      p.pts = p.dts;
    p.ptsKnown = p.pts != AV_NOPTS_VALUE;
  }
}

void PacketTable::Finish()
{
  if (!packets_.empty())
    packets_.front().key = true; // where every full decode begins
  keys_.clear();
  shownBefore_.assign(packets_.size() + 1, 0);
  int32_t shown = 0;
  allPtsKnown_ = true;
  for (size_t k = 0; k < packets_.size(); ++k) {
    const MediaPacket& p = packets_[k];
    if (p.key)
      keys_.push_back(static_cast<int>(k));
    shownBefore_[k] = shown;
    if (p.shown) {
      ++shown;
      allPtsKnown_ = allPtsKnown_ && p.ptsKnown && p.pts != AV_NOPTS_VALUE;
    }
    largest_ = std::max(largest_, p.size);
  }
  shownBefore_[packets_.size()] = shown;
  frames_ = shown;
  ptsInDecodingOrder_ = !packets_.empty();
  for (size_t k = 0; k < packets_.size() && ptsInDecodingOrder_; ++k)
    ptsInDecodingOrder_ = packets_[k].ptsKnown && packets_[k].pts != AV_NOPTS_VALUE &&
                          (k == 0 || packets_[k].pts > packets_[k - 1].pts);
}

bool IsFragmentedMp4(const std::string& path)
{
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f)
    return false;
  int64_t at = 0;
  // A whole file holds a handful of top-level boxes; a fragmented one meets "moof" early.
  for (int boxes = 0; boxes < 4096; ++boxes) {
    unsigned char h[16];
    if (fseeko(f.get(), at, SEEK_SET) != 0 || std::fread(h, 1, 8, f.get()) != 8)
      return false;
    uint64_t size = (uint64_t{h[0]} << 24) | (uint64_t{h[1]} << 16) | (uint64_t{h[2]} << 8) | h[3];
    if (std::memcmp(h + 4, "moof", 4) == 0)
      return true;
    if (size == 1) {
      if (std::fread(h + 8, 1, 8, f.get()) != 8)
        return false;
      size = 0;
      for (int i = 8; i < 16; ++i)
        size = (size << 8) | h[i];
    } else if (size == 0) {
      return false; // the box runs to the end of the file
    }
    if (size < 8 || size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - at))
      return false;
    at += static_cast<int64_t>(size);
  }
  return false;
}
