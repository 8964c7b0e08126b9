#include "platform/frames/packets/MediaDecoder.h"

#include <algorithm>
#include <climits>

#include "platform/frames/PictureCodec.h"

namespace {
// Decoder errors in a row after which a request gives up.
constexpr int kMaxErrors = 16;
// Packets a running decode may still have to go through before a later key packet rather than
// starting over there.
constexpr int kGoOnPackets = 32;

int64_t SeekStamp(const MediaPacket& p)
{
  return p.dts != AV_NOPTS_VALUE ? p.dts : p.pts;
}

// Whether pkt is the table's packet m. Presentation stamps are the container's own; decoding
// stamps may be guessed by libavformat and then depend on where reading began, so they only
// count while the presentation stamp is not known yet (sample tables, whose stamps are exact).
bool SamePacket(const AVPacket* pkt, const MediaPacket& m)
{
  if (pkt->size != m.size)
    return false;
  if (m.ptsKnown && m.ownPts)
    return pkt->pts == m.pts;
  return pkt->dts == m.dts;
}
} // namespace

std::unique_ptr<MediaDecoder> MediaDecoder::Create(AVFormatContext* fmt, AVStream* st, PacketTable* table, int width,
                                                   int height)
{
  if (!fmt || !st || !table || st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || table->Packets().empty())
    return nullptr;
  std::unique_ptr<MediaDecoder> d(new MediaDecoder());
  d->fmt_ = fmt;
  d->st_ = st;
  d->table_ = table;
  d->read_.reset(av_packet_alloc());
  d->out_.reset(av_frame_alloc());
  d->scratch_.reset(av_frame_alloc());
  if (!d->read_ || !d->out_ || !d->scratch_)
    return nullptr;
  // Pictures are told apart by their time stamps, so the delay of frame threads costs nothing.
  d->ctx_ = OpenPictureCodec(st->codecpar, st->time_base, true, width, height);
  if (!d->ctx_)
    return nullptr;

  d->regionStart_.assign(table->Keys().size(), -1);
  d->seekFrom_.assign(table->Keys().size(), -1);
  d->badStart_.assign(table->Keys().size(), 0);
  d->regionStart_[0] = 0;
  if (table->AllPtsKnown()) {
    for (const MediaPacket& p : table->Packets())
      if (p.shown)
        d->sortedPts_.push_back(p.pts);
    std::sort(d->sortedPts_.begin(), d->sortedPts_.end());
  }
  for (unsigned k = 0; k < fmt->nb_streams; ++k)
    fmt->streams[k]->discard = fmt->streams[k] == st ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  // Samples of a sample table are whole pictures with all their time stamps: a parser would only
  // look them over again, and it starts afresh (at a high cost) after every seek.
  if (table->Indexed())
    fmt->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
  return d;
}

int64_t MediaDecoder::StampOf(const AVFrame* f)
{
  return f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
}

int MediaDecoder::LeadingEnd(int e, int64_t ts) const
{
  const auto& packets = table_->Packets();
  int k = e + 1;
  while (k < static_cast<int>(packets.size()) && packets[static_cast<size_t>(k)].dts != AV_NOPTS_VALUE &&
         packets[static_cast<size_t>(k)].dts < ts)
    ++k;
  return k;
}

bool MediaDecoder::LearnPts(int from, int to)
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
    if (!Restart(*(it - 1)))
      return false;
  }
  while (readNext_ < to)
    if (!ReadNext())
      return false;
  return true;
}

int64_t MediaDecoder::RegionStart(int j)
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
  if (!LearnPts(k, k + 1))
    return -1;
  const int64_t ts = packets[static_cast<size_t>(k)].pts;
  const int end = LeadingEnd(k, ts);
  if (!LearnPts(k, end))
    return -1;
  int64_t leading = 0;
  for (int e = k + 1; e < end; ++e)
    if (packets[static_cast<size_t>(e)].shown && packets[static_cast<size_t>(e)].pts < ts)
      ++leading;
  start = table_->ShownBefore(k) + leading;
  return start;
}

bool MediaDecoder::Locate(int32_t p, int& region, int64_t& pts)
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
      if (RegionStart(mid) <= p)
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
    const int64_t start = RegionStart(j);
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
      if (!LearnPts(k, next + 1))
        return false;
      nextPts = packets[static_cast<size_t>(next)].pts;
      end = std::max(end, LeadingEnd(next, nextPts));
    }
    if (!LearnPts(k, end))
      return false;
    const int64_t low = j == 0 ? INT64_MIN : packets[static_cast<size_t>(k)].pts;
    std::vector<int64_t> stamps;
    for (int e = k; e < end; ++e) {
      const MediaPacket& m = packets[static_cast<size_t>(e)];
      if (m.shown && m.pts >= low && m.pts < nextPts)
        stamps.push_back(m.pts);
    }
    std::sort(stamps.begin(), stamps.end());
    const int64_t offset = p - RegionStart(j);
    if (offset >= 0 && offset < static_cast<int64_t>(stamps.size())) {
      region = j;
      pts = stamps[static_cast<size_t>(offset)];
      regionFirst_ = RegionStart(j);
      regionStamps_ = std::move(stamps);
      return true;
    }
    if (offset < 0)
      return false;
  }
  return false;
}

bool MediaDecoder::Restart(int k)
{
  ++restarts_;
  avcodec_flush_buffers(ctx_.get());
  queue_.clear();
  running_ = false;
  demuxEnd_ = false;
  drainSent_ = false;
  decoderEnd_ = false;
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
      const int64_t ts = SeekStamp(packets[static_cast<size_t>(keys[static_cast<size_t>(from)])]);
      if (ts != AV_NOPTS_VALUE)
        r = av_seek_frame(fmt_, st_->index, ts, AVSEEK_FLAG_BACKWARD);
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
      if (want.dts != AV_NOPTS_VALUE && read_->dts != AV_NOPTS_VALUE && read_->dts > want.dts)
        break; // landed past it
    }
    if (from < 0)
      break;
    from = from > 0 ? std::max(0, from - step) : -1;
  }
  av_packet_unref(read_.get());
  return false;
}

bool MediaDecoder::ReadNext()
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
    m.pts = pts;
    m.ptsKnown = true;
    m.ownPts = read_->pts != AV_NOPTS_VALUE;
  } else if (!m.ownPts) {
    // The decoder carries the time the table gave the packet over to its picture.
    read_->pts = m.pts;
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

int32_t MediaDecoder::PositionOf(int64_t stamp) const
{
  const std::vector<int64_t>& stamps = sortedPts_.empty() ? regionStamps_ : sortedPts_;
  const int64_t first = sortedPts_.empty() ? regionFirst_ : 0;
  const auto it = std::lower_bound(stamps.begin(), stamps.end(), stamp);
  if (first < 0 || it == stamps.end() || *it != stamp)
    return -1;
  const int64_t p = first + (it - stamps.begin());
  return p <= INT32_MAX ? static_cast<int32_t>(p) : -1;
}

void MediaDecoder::Remember(const AVFrame* f, int64_t stamp)
{
  const int32_t p = PositionOf(stamp);
  if (p >= keepFrom_)
    cache_.Put(p, f, passing_);
}

const AVFrame* MediaDecoder::DecodeUntil(int64_t pts)
{
  AVCodecContext* ctx = ctx_.get();
  int errors = 0;
  for (;;) {
    const int r = avcodec_receive_frame(ctx, scratch_.get());
    if (r == 0) {
      errors = 0;
      const int64_t stamp = StampOf(scratch_.get());
      outputSeen_ = true;
      lastOutPts_ = stamp;
      pictureBytes_ = FrameCache::SizeOf(scratch_.get());
      // Pictures ahead of the key picture lean on pictures this decode never saw.
      const bool sound = sessionKey_ == 0 || stamp >= sessionKeyPts_;
      if (sound)
        Remember(scratch_.get(), stamp);
      if (sound && stamp == pts) {
        av_frame_move_ref(out_.get(), scratch_.get());
        return out_.get();
      }
      av_frame_unref(scratch_.get());
      if (sound && stamp > pts)
        return nullptr; // presentation order has gone past it: the decoder gave no such picture
      continue;
    }
    if (r == AVERROR_EOF) {
      decoderEnd_ = true;
      return nullptr;
    }
    if (r != AVERROR(EAGAIN) && ++errors > kMaxErrors)
      return nullptr;
    // The decoder wants a new packet: the moment to give up a decode nobody wants.
    if (abandon_ && *abandon_ && (!queue_.empty() || !demuxEnd_) && (*abandon_)()) {
      abandoned_ = true;
      return nullptr;
    }
    if (queue_.empty())
      ReadNext();
    if (!queue_.empty()) {
      // A packet the decoder rejects shows nothing; the decode goes on with the next.
      avcodec_send_packet(ctx, queue_.front().second.get());
      queue_.pop_front();
      continue;
    }
    if (drainSent_)
      return nullptr;
    drainSent_ = true;
    avcodec_send_packet(ctx, nullptr);
  }
}

const AVFrame* MediaDecoder::Picture(int32_t p, const std::function<bool()>& abandon)
{
  av_frame_unref(out_.get());
  abandoned_ = false;
  if (p < 0 || p >= table_->Frames())
    return nullptr;
  if (cache_.Get(p, out_.get()))
    return out_.get();
  int region = 0;
  int64_t pts = 0;
  // Locating p may read the packets of its group, and start a decode there for the purpose.
  const uint64_t restarts = restarts_;
  if (!Locate(p, region, pts))
    return nullptr;
  const bool fresh = restarts != restarts_;
  // A region whose key packet turned out to give no picture is decoded from an earlier one.
  int start = region;
  while (start > 0 && badStart_[static_cast<size_t>(start)])
    --start;
  for (;;) {
    const int key = table_->Keys()[static_cast<size_t>(start)];
    // Going on is worth it while the running decode has not shown the picture yet and has not
    // far to go before the start's key packet.
    const int fed = queue_.empty() ? readNext_ : queue_.front().first;
    const bool goOn = running_ && !decoderEnd_ && sessionKey_ <= key && (!outputSeen_ || lastOutPts_ < pts) &&
                      (sessionKey_ == key || fed + kGoOnPackets >= key);
    passing_ = goOn && !fresh;
    if (!passing_) {
      // A few pictures up to p, more while the user goes on stepping back; those before would
      // only be copied to be let go.
      keepFrom_ = window_.FirstKept(p, pictureBytes_, cache_.Budget());
    }
    if (!goOn) {
      if (!Restart(key)) {
        running_ = false;
        return nullptr;
      }
    }
    abandon_ = &abandon;
    const AVFrame* f = DecodeUntil(pts);
    abandon_ = nullptr;
    if (f || abandoned_)
      return f;
    running_ = false;
    // Decoded from its own key packet, the picture did not come: that key is no start (a key
    // flag on a picture that leans on others); the region is decoded from the one before, now
    // and from now on.
    if (goOn || start == 0 || start != region || !outputSeen_ || lastOutPts_ <= pts)
      return nullptr;
    badStart_[static_cast<size_t>(start)] = 1;
    --start;
  }
}

void MediaDecoder::ReleasePicture()
{
  av_frame_unref(out_.get());
}

void MediaDecoder::DecodeRoughly()
{
  // Frame threads take the setting over from the context at their next picture.
  ctx_->skip_loop_filter = AVDISCARD_ALL;
  cache_.Clear();
}
