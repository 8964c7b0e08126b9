#include "engine/decode/PacketFrameOrder.h"

#include <algorithm>
#include <climits>

#include "engine/index/KeyPicture.h"

namespace {
// Packets a running decode may still have to go through before a later key packet rather than
// starting over there.
constexpr int kGoOnPackets = 32;

int64_t SeekStamp(const MediaPacket& p)
{
  return p.dts != AV_NOPTS_VALUE ? p.dts : p.pts;
}

// A container's stamp as the table holds it.
int64_t Shifted(int64_t stamp, int64_t shift)
{
  return stamp == AV_NOPTS_VALUE ? stamp : stamp + shift;
}

// Whether pkt is the table's packet m. Presentation stamps are the container's own; decoding
// stamps may be guessed by libavformat and then depend on where reading began, so they only
// count while the presentation stamp is not known yet (sample tables, whose stamps are exact).
bool SamePacket(const AVPacket* pkt, const MediaPacket& m)
{
  if (pkt->size != m.size)
    return false;
  if (m.ptsKnown && m.ownPts)
    return Shifted(pkt->pts, m.shift) == m.pts;
  return Shifted(pkt->dts, m.shift) == m.dts;
}
} // namespace

PacketFrameOrder::PacketFrameOrder(AVFormatContext* fmt, AVStream* st, PacketTable* table)
  : fmt_(fmt), st_(st), table_(table), read_(av_packet_alloc())
{
  regionStart_.assign(table->Keys().size(), -1);
  seekFrom_.assign(table->Keys().size(), -1);
  badStart_.assign(table->Keys().size(), 0);
  regionStart_[0] = 0;
  if (table->AllPtsKnown()) {
    for (const MediaPacket& p : table->Packets())
      if (p.shown)
        sortedPts_.push_back(p.pts);
    std::sort(sortedPts_.begin(), sortedPts_.end());
  }
  // Times that rise in decoding order, for a codec whose decoder may present pictures in another
  // order, say nothing of that order: each picture takes the place of its turn in the decoder's
  // output. Every picture of the packets before a key packet comes out before any picture of the
  // packets from it on, so key number j's region begins after the pictures of the packets before
  // it, and the time of the n-th place is the n-th shown packet's.
  const AVCodecDescriptor* desc = avcodec_descriptor_get(st->codecpar->codec_id);
  decodeOrder_ = table->PtsInDecodingOrder() && desc && (desc->props & AV_CODEC_PROP_REORDER);
  if (decodeOrder_) {
    for (size_t j = 0; j < table->Keys().size(); ++j)
      regionStart_[j] = table->ShownBefore(table->Keys()[j]);
    leading_.assign(table->Keys().size(), -1);
    closed_.assign(table->Keys().size(), -1);
  }
}

std::unique_ptr<StreamDecoder> NewPacketDecoder(AVFormatContext* fmt, AVStream* st, PacketTable* table, int width,
                                                int height)
{
  if (!fmt || !st || !table || st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || table->Packets().empty())
    return nullptr;
  auto order = std::make_unique<PacketFrameOrder>(fmt, st, table);
  if (!order->Allocated())
    return nullptr;
  // Pictures are told apart by their time stamps, so the delay of frame threads costs nothing.
  StreamDecoder::Codec codec;
  codec.frameThreads = true;
  codec.width = width;
  codec.height = height;
  std::unique_ptr<StreamDecoder> d = StreamDecoder::Create(st, std::move(order), codec);
  if (!d)
    return nullptr;
  for (unsigned k = 0; k < fmt->nb_streams; ++k)
    fmt->streams[k]->discard = fmt->streams[k] == st ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  // Samples of a sample table are whole pictures with all their time stamps: a parser would only
  // look them over again, and it starts afresh (at a high cost) after every seek.
  if (table->Indexed())
    fmt->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
  return d;
}

int64_t PacketFrameOrder::StampOf(const AVFrame* f)
{
  return f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
}

bool PacketFrameOrder::KeyClosed(int j)
{
  if (j == 0)
    return true; // where the stream itself starts
  int8_t& known = closed_[static_cast<size_t>(j)];
  if (known >= 0)
    return known == 1;
  known = 0;
  const auto& packets = table_->Packets();
  const size_t k = static_cast<size_t>(table_->Keys()[static_cast<size_t>(j)]);
  if (!table_->Indexed()) {
    known = packets[k].standsAlone ? 1 : 0; // the scan read it
    return known == 1;
  }
  // Samples of a sample table lie where the table says, and the demuxer seeks to each one it
  // reads: the key picture's bytes (and the next picture's) can be read without disturbing a
  // running decode.
  AVIOContext* pb = fmt_->pb;
  std::vector<uint8_t> data;
  const auto read = [&](const MediaPacket& m) {
    data.resize(static_cast<size_t>(std::max(m.size, 0)));
    return pb && m.pos >= 0 && m.size > 0 && avio_seek(pb, m.pos, SEEK_SET) >= 0 &&
           avio_read(pb, data.data(), m.size) == m.size;
  };
  const AVCodecParameters* par = st_->codecpar;
  if (!read(packets[k]) ||
      KindOfKeyPicture(par->codec_id, par->extradata, par->extradata_size, data.data(), data.size()) !=
        KeyPictureKind::Closed)
    return false;
  if (par->codec_id == AV_CODEC_ID_MPEG4 && k + 1 < packets.size() &&
      (!read(packets[k + 1]) || StartsWithLeadingPicture(par->codec_id, data.data(), data.size())))
    return false;
  known = 1;
  return true;
}

void PacketFrameOrder::Anchor(int region, bool exact, int64_t place)
{
  const auto& packets = table_->Packets();
  const auto& keys = table_->Keys();
  anchored_ = false;
  anchorLost_ = false;
  anchorExact_ = exact;
  anchorStamp_ = packets[static_cast<size_t>(keys[static_cast<size_t>(region)])].pts;
  anchorLimit_ = static_cast<size_t>(region) + 1 < keys.size()
                   ? packets[static_cast<size_t>(keys[static_cast<size_t>(region) + 1])].pts
                   : INT64_MAX;
  anchorPlace_ = place;
}

bool PacketFrameOrder::Place(int64_t packetPts, int64_t& stamp)
{
  if (!anchored_) {
    // A picture of a later region before any of the anchor's: the decode gave none of them.
    if (packetPts >= anchorLimit_) {
      anchorLost_ = true;
      return false;
    }
    if (anchorExact_ ? packetPts != anchorStamp_ : packetPts < anchorStamp_)
      return false;
    anchored_ = true;
    nextPlace_ = anchorPlace_;
  }
  const int64_t place = nextPlace_++;
  if (place >= static_cast<int64_t>(sortedPts_.size()))
    return false; // more pictures than packets: damage, whose extra pictures have no place
  // The place of a key packet's own picture tells how many leading pictures its region has.
  const auto& packets = table_->Packets();
  const auto e = std::lower_bound(packets.begin(), packets.end(), packetPts,
                                  [](const MediaPacket& m, int64_t v) { return m.pts < v; });
  if (e != packets.end() && e->pts == packetPts && e->key) {
    const auto& keys = table_->Keys();
    const auto j = std::lower_bound(keys.begin(), keys.end(), static_cast<int>(e - packets.begin()));
    if (j != keys.end() && *j == e - packets.begin()) {
      int32_t& leading = leading_[static_cast<size_t>(j - keys.begin())];
      const int64_t start = regionStart_[static_cast<size_t>(j - keys.begin())];
      if (leading < 0 && place >= start && place - start <= INT32_MAX)
        leading = static_cast<int32_t>(place - start);
    }
  }
  stamp = sortedPts_[static_cast<size_t>(place)];
  return true;
}

int PacketFrameOrder::LeadingEnd(int e, int64_t ts) const
{
  const auto& packets = table_->Packets();
  int k = e + 1;
  while (k < static_cast<int>(packets.size()) && packets[static_cast<size_t>(k)].dts != AV_NOPTS_VALUE &&
         packets[static_cast<size_t>(k)].dts < ts)
    ++k;
  return k;
}

bool PacketFrameOrder::LearnPts(int from, int to, StreamDecoder& d)
{
  const auto& packets = table_->Packets();
  to = std::min(to, static_cast<int>(packets.size()));
  int first = from;
  while (first < to && packets[static_cast<size_t>(first)].ptsKnown)
    ++first;
  if (first >= to)
    return true;
  // Read on from where the demuxer stands when that is a little before the first unknown packet;
  // else start over at the last key packet before it.
  if (!running_ || readNext_ > first || first - readNext_ > kGoOnPackets || demuxEnd_) {
    const auto& keys = table_->Keys();
    auto it = std::upper_bound(keys.begin(), keys.end(), first);
    if (!Restart(*(it - 1), d))
      return false;
  }
  while (readNext_ < to)
    if (!ReadNext())
      return false;
  return true;
}

int64_t PacketFrameOrder::RegionStart(int j, StreamDecoder& d)
{
  int64_t& start = regionStart_[static_cast<size_t>(j)];
  if (start >= 0)
    return start;
  const int k = table_->Keys()[static_cast<size_t>(j)];
  const auto& packets = table_->Packets();
  if (!sortedPts_.empty()) {
    const int64_t ts = packets[static_cast<size_t>(k)].pts;
    start = std::lower_bound(sortedPts_.begin(), sortedPts_.end(), ts) - sortedPts_.begin();
    return start;
  }
  // Pictures shown before the key picture: every shown packet before it in decoding order, and
  // its leading pictures, which come after it in decoding order and before it on screen.
  if (!LearnPts(k, k + 1, d))
    return -1;
  const int64_t ts = packets[static_cast<size_t>(k)].pts;
  const int end = LeadingEnd(k, ts);
  if (!LearnPts(k, end, d))
    return -1;
  int64_t leading = 0;
  for (int e = k + 1; e < end; ++e)
    if (packets[static_cast<size_t>(e)].shown && packets[static_cast<size_t>(e)].pts < ts)
      ++leading;
  start = table_->ShownBefore(k) + leading;
  return start;
}

bool PacketFrameOrder::Locate(int32_t p, int& region, int64_t& pts, StreamDecoder& d)
{
  const auto& keys = table_->Keys();
  const auto& packets = table_->Packets();
  const int last = static_cast<int>(keys.size()) - 1;
  if (!sortedPts_.empty()) {
    pts = sortedPts_[static_cast<size_t>(p)];
    // Region starts rise with the key number.
    int lo = 0, hi = last;
    while (lo < hi) {
      const int mid = (lo + hi + 1) / 2;
      if (RegionStart(mid, d) <= p)
        lo = mid;
      else
        hi = mid - 1;
    }
    region = lo;
    return true;
  }

  // A region never starts before the shown packets ahead of its key: the last key with no more
  // of them than p is the latest candidate; leading pictures may push the start back.
  int j = static_cast<int>(std::upper_bound(keys.begin(), keys.end(), p,
                                            [&](int32_t v, int k) { return v < table_->ShownBefore(k); }) -
                           keys.begin()) - 1;
  j = std::max(j, 0);
  for (;;) {
    const int64_t start = RegionStart(j, d);
    if (start < 0)
      return false;
    if (start <= p || j == 0)
      break;
    --j;
  }
  for (; j <= last; ++j) {
    const int k = keys[static_cast<size_t>(j)];
    const int next = j < last ? keys[static_cast<size_t>(j + 1)] : static_cast<int>(packets.size());
    int end = next;
    int64_t nextPts = INT64_MAX;
    if (j < last) {
      if (!LearnPts(k, next + 1, d))
        return false;
      nextPts = packets[static_cast<size_t>(next)].pts;
      end = std::max(end, LeadingEnd(next, nextPts));
    }
    if (!LearnPts(k, end, d))
      return false;
    const int64_t low = j == 0 ? INT64_MIN : packets[static_cast<size_t>(k)].pts;
    std::vector<int64_t> stamps;
    for (int e = k; e < end; ++e) {
      const MediaPacket& m = packets[static_cast<size_t>(e)];
      if (m.shown && m.pts >= low && m.pts < nextPts)
        stamps.push_back(m.pts);
    }
    std::sort(stamps.begin(), stamps.end());
    const int64_t offset = p - RegionStart(j, d);
    if (offset >= 0 && offset < static_cast<int64_t>(stamps.size())) {
      region = j;
      pts = stamps[static_cast<size_t>(offset)];
      regionFirst_ = RegionStart(j, d);
      regionStamps_ = std::move(stamps);
      return true;
    }
    if (offset < 0)
      return false;
  }
  return false;
}

bool PacketFrameOrder::Restart(int k, StreamDecoder& d)
{
  ++restarts_;
  d.Restart();
  queue_.clear();
  running_ = false;
  demuxEnd_ = false;
  outputSeen_ = false;
  const auto& packets = table_->Packets();
  const auto& keys = table_->Keys();
  const MediaPacket& want = packets[static_cast<size_t>(k)];
  const int j = static_cast<int>(std::upper_bound(keys.begin(), keys.end(), k) - keys.begin()) - 1;

  // A seek lands at or before the packet as a rule; packets before it are read and passed by. One
  // that lands past it is tried again from earlier key packets, and where that worked is kept, so
  // that the next start there seeks right at once.
  int from = j >= 0 && seekFrom_[static_cast<size_t>(j)] >= 0 ? seekFrom_[static_cast<size_t>(j)] : j;
  for (int step = 1;; step *= 2) {
    int r = -1;
    if (from >= 0) {
      const MediaPacket& at = packets[static_cast<size_t>(keys[static_cast<size_t>(from)])];
      const int64_t ts = SeekStamp(at);
      // Where the times start afresh, a time leads to as many places as there are pieces.
      if (table_->Restarts() && at.pos >= 0)
        r = av_seek_frame(fmt_, st_->index, at.pos, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD);
      else if (ts != AV_NOPTS_VALUE)
        r = av_seek_frame(fmt_, st_->index, Shifted(ts, -at.shift), AVSEEK_FLAG_BACKWARD);
    } else {
      r = av_seek_frame(fmt_, st_->index, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD);
    }
    for (size_t read = 0; r >= 0 && read <= packets.size(); ++read) {
      av_packet_unref(read_.get());
      if (av_read_frame(fmt_, read_.get()) < 0)
        break;
      if (read_->stream_index != st_->index)
        continue;
      if (SamePacket(read_.get(), want)) {
        if (j >= 0)
          seekFrom_[static_cast<size_t>(j)] = from;
        readNext_ = k;
        running_ = true;
        sessionKey_ = k;
        // The packet in hand is the one the table expects next.
        const bool ok = ReadNext();
        sessionKeyPts_ = packets[static_cast<size_t>(k)].pts;
        return ok;
      }
      if (table_->Restarts() ? want.pos >= 0 && read_->pos > want.pos
                             : want.dts != AV_NOPTS_VALUE && read_->dts != AV_NOPTS_VALUE && read_->dts > want.dts)
        break; // landed past it
    }
    if (from < 0)
      break;
    from = from > 0 ? std::max(0, from - step) : -1;
  }
  av_packet_unref(read_.get());
  return false;
}

bool PacketFrameOrder::ReadNext()
{
  auto& packets = table_->Packets();
  if (demuxEnd_ || readNext_ >= static_cast<int>(packets.size())) {
    demuxEnd_ = true;
    return false;
  }
  // read_ may already hold the packet (right after a seek found it).
  if (!read_->data && read_->size == 0) {
    do {
      av_packet_unref(read_.get());
      if (av_read_frame(fmt_, read_.get()) < 0) {
        demuxEnd_ = true;
        return false;
      }
    } while (read_->stream_index != st_->index);
  }
  MediaPacket& m = packets[static_cast<size_t>(readNext_)];
  const int64_t pts = read_->pts != AV_NOPTS_VALUE ? read_->pts : read_->dts;
  if (!SamePacket(read_.get(), m)) {
    // The file reads differently from its table: decode no further than the table is right.
    av_packet_unref(read_.get());
    demuxEnd_ = true;
    return false;
  }
  if (!m.ptsKnown) {
    m.pts = Shifted(pts, m.shift);
    m.ptsKnown = true;
    m.ownPts = read_->pts != AV_NOPTS_VALUE;
  } else if (!m.ownPts) {
    // The decoder carries the time the table gave the packet over to its picture.
    read_->pts = m.pts;
  }
  if (m.shift != 0) {
    // Likewise the times of a piece laid after the pieces before it.
    read_->pts = m.ownPts ? Shifted(read_->pts, m.shift) : m.pts;
    read_->dts = Shifted(read_->dts, m.shift);
  }
  PacketPtr held(av_packet_alloc());
  if (!held) {
    av_packet_unref(read_.get());
    demuxEnd_ = true;
    return false;
  }
  av_packet_move_ref(held.get(), read_.get());
  queue_.emplace_back(readNext_++, std::move(held));
  return true;
}

int32_t PacketFrameOrder::PositionOf(int64_t stamp) const
{
  const std::vector<int64_t>& stamps = sortedPts_.empty() ? regionStamps_ : sortedPts_;
  const int64_t first = sortedPts_.empty() ? regionFirst_ : 0;
  const auto it = std::lower_bound(stamps.begin(), stamps.end(), stamp);
  if (first < 0 || it == stamps.end() || *it != stamp)
    return -1;
  const int64_t p = first + (it - stamps.begin());
  return p <= INT32_MAX ? static_cast<int32_t>(p) : -1;
}

FrameOrder::Feed PacketFrameOrder::NextFeed() const
{
  return !queue_.empty() || !demuxEnd_ ? Feed::Ready : Feed::End;
}

bool PacketFrameOrder::ReadPacket(AVPacket* pkt)
{
  if (queue_.empty())
    ReadNext();
  if (queue_.empty())
    return false;
  // A packet the decoder rejects shows nothing; the decode goes on with the next.
  av_packet_move_ref(pkt, queue_.front().second.get());
  queue_.pop_front();
  return true;
}

const AVFrame* PacketFrameOrder::DecodeUntil(int64_t pts, StreamDecoder& d)
{
  AVFrame* scratch = d.Scratch();
  while (d.Receive(scratch)) {
    int64_t stamp = StampOf(scratch);
    bool sound = true;
    if (decodeOrder_) {
      // Pictures before the anchor lean on pictures this decode never saw, or are not counted.
      sound = Place(stamp, stamp);
      if (anchorLost_) {
        av_frame_unref(scratch);
        return nullptr;
      }
    } else {
      // Pictures ahead of the key picture lean on pictures this decode never saw.
      sound = sessionKey_ == 0 || stamp >= sessionKeyPts_;
    }
    if (sound || !decodeOrder_) {
      outputSeen_ = true;
      lastOutPts_ = stamp;
    }
    if (sound)
      d.Keep(scratch, PositionOf(stamp));
    if (sound && stamp == pts) {
      av_frame_move_ref(d.Out(), scratch);
      return d.Out();
    }
    av_frame_unref(scratch);
    if (sound && stamp > pts)
      return nullptr; // presentation order has gone past it: the decoder gave no such picture
  }
  return nullptr;
}

int32_t PacketFrameOrder::CacheKey(int32_t p) const
{
  return p < 0 || p >= table_->Frames() ? -1 : p;
}

const AVFrame* PacketFrameOrder::Decode(int32_t p, StreamDecoder& d)
{
  int region = 0;
  int64_t pts = 0;
  // Locating p may read the packets of its group, and start a decode there for the purpose.
  const uint64_t restarts = restarts_;
  if (!Locate(p, region, pts, d))
    return nullptr;
  const bool fresh = restarts != restarts_;
  // A region whose key packet turned out to give no picture is decoded from an earlier one.
  int start = region;
  while (start > 0 && badStart_[static_cast<size_t>(start)])
    --start;
  for (;;) {
    // In the decoder's order, the places a decode counts begin at its region's first picture, or
    // at the key picture itself once its leading pictures are known; a key picture that may let
    // its leading pictures lean on the region before is decoded from that region's key.
    bool exact = false;
    int64_t anchorPlace = decodeOrder_ ? RegionStart(region, d) : 0;
    if (decodeOrder_ && start == region) {
      const int32_t leading = leading_[static_cast<size_t>(region)];
      if (leading >= 0 && p >= anchorPlace + leading) {
        exact = true;
        anchorPlace += leading;
      } else if (!KeyClosed(region)) {
        start = region - 1;
        while (start > 0 && badStart_[static_cast<size_t>(start)])
          --start;
      }
    }
    const int key = table_->Keys()[static_cast<size_t>(start)];
    // Going on is worth it while the running decode has not shown the picture yet and has not
    // far to go before the start's key packet.
    const int fed = queue_.empty() ? readNext_ : queue_.front().first;
    const bool before = decodeOrder_ && !anchored_ ? anchorPlace_ <= p : !outputSeen_ || lastOutPts_ < pts;
    const bool goOn = running_ && !d.Ended() && sessionKey_ <= key && before &&
                      (sessionKey_ == key || fed + kGoOnPackets >= key);
    if (goOn && !fresh) {
      d.KeepPassing();
    } else {
      // A few pictures up to p, more while the user goes on stepping back; those before would
      // only be copied to be let go.
      d.KeepBackFrom(p);
    }
    if (!goOn) {
      if (!Restart(key, d)) {
        running_ = false;
        return nullptr;
      }
      if (decodeOrder_)
        Anchor(region, exact, anchorPlace);
    }
    const AVFrame* f = DecodeUntil(pts, d);
    if (f || d.Abandoned())
      return f;
    running_ = false;
    // Decoded from a key packet, the picture did not come: the decode went past it, or the
    // stream ended before the decoder gave a picture at all. That key is no start (a key flag on
    // a picture that leans on others, or a recovery point whose refresh the region does not
    // complete); the region is decoded from the one before, now and from now on.
    const bool passedIt = (decodeOrder_ && anchorLost_) || (outputSeen_ && lastOutPts_ > pts) ||
                          (!outputSeen_ && d.Ended());
    if (goOn || start == 0 || !passedIt)
      return nullptr;
    badStart_[static_cast<size_t>(start)] = 1;
    --start;
  }
}
