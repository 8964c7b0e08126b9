#include "platform/media/MediaDecoder.h"

#include <algorithm>
#include <climits>

#include "platform/avifile/StreamMemory.h"

namespace {
// Larger pictures than 8K by 8K are taken for damage, as in the AVI service.
constexpr int64_t kMaxPixels = int64_t{8192} * 8192;
// Decoded pictures kept for stepping back, in bytes (about 3 MB each at 1080p).
constexpr int64_t kRecentBytes = int64_t{96} << 20;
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
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec)
    return nullptr;
  std::unique_ptr<MediaDecoder> d(new MediaDecoder());
  d->fmt_ = fmt;
  d->st_ = st;
  d->table_ = table;
  d->ctx_.reset(avcodec_alloc_context3(codec));
  d->read_.reset(av_packet_alloc());
  d->out_.reset(av_frame_alloc());
  d->scratch_.reset(av_frame_alloc());
  if (!d->ctx_ || !d->read_ || !d->out_ || !d->scratch_)
    return nullptr;
  AVCodecContext* ctx = d->ctx_.get();
  if (avcodec_parameters_to_context(ctx, st->codecpar) < 0)
    return nullptr;
  ctx->pkt_timebase = st->time_base;
  ctx->max_pixels = kMaxPixels;
  if (width != st->codecpar->width || height != st->codecpar->height) {
    // The container misstates the size: the decoder starts from the stream's own.
    ctx->width = width;
    ctx->height = height;
  }
  // Pictures are told apart by their time stamps, so the delay of frame threads costs nothing;
  // each holds a picture of its own, so large pictures get fewer of them.
  const int frameThreads = FrameThreadsFor(width, height);
  ctx->thread_count = frameThreads > 1 ? frameThreads : 0;
  ctx->thread_type = frameThreads > 1 ? (FF_THREAD_FRAME | FF_THREAD_SLICE) : FF_THREAD_SLICE;
  if (avcodec_open2(ctx, codec, nullptr) < 0)
    return nullptr;

  const int64_t picture = std::max<int64_t>(1, int64_t{width} * height * 2);
  d->recentMax_ = static_cast<size_t>(std::clamp<int64_t>(kRecentBytes / picture, 2, 32));
  d->regionStart_.assign(table->Keys().size(), -1);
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
      return true;
    }
    if (offset < 0)
      return false;
  }
  return false;
}

bool MediaDecoder::Restart(int k)
{
  avcodec_flush_buffers(ctx_.get());
  queue_.clear();
  recent_.clear();
  running_ = false;
  demuxEnd_ = false;
  drainSent_ = false;
  decoderEnd_ = false;
  outputSeen_ = false;
  const auto& packets = table_->Packets();
  const MediaPacket& want = packets[static_cast<size_t>(k)];
  const int64_t ts = SeekStamp(want);
  const int64_t firstTs = SeekStamp(packets.front());

  // The seek lands at or before the packet as a rule; packets before it are read and passed by.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int r = -1;
    if (attempt == 0 && ts != AV_NOPTS_VALUE)
      r = av_seek_frame(fmt_, st_->index, ts, AVSEEK_FLAG_BACKWARD);
    else if (attempt == 1 && firstTs != AV_NOPTS_VALUE)
      r = av_seek_frame(fmt_, st_->index, firstTs, AVSEEK_FLAG_BACKWARD);
    else if (attempt == 2)
      r = av_seek_frame(fmt_, st_->index, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD);
    if (r < 0)
      continue;
    for (size_t read = 0; read <= packets.size(); ++read) {
      av_packet_unref(read_.get());
      if (av_read_frame(fmt_, read_.get()) < 0)
        break;
      if (read_->stream_index != st_->index)
        continue;
      if (SamePacket(read_.get(), want)) {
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

void MediaDecoder::Remember(const AVFrame* f)
{
  FramePtr copy(av_frame_clone(f));
  if (!copy)
    return;
  recent_.push_back(std::move(copy));
  while (recent_.size() > recentMax_)
    recent_.pop_front();
}

const AVFrame* MediaDecoder::Recalled(int64_t pts)
{
  for (const FramePtr& f : recent_)
    if (StampOf(f.get()) == pts) {
      av_frame_ref(out_.get(), f.get());
      return out_.get();
    }
  return nullptr;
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
      // Pictures ahead of the key picture lean on pictures this decode never saw.
      const bool sound = sessionKey_ == 0 || stamp >= sessionKeyPts_;
      if (sound)
        Remember(scratch_.get());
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

const AVFrame* MediaDecoder::Picture(int32_t p)
{
  av_frame_unref(out_.get());
  if (p < 0 || p >= table_->Frames())
    return nullptr;
  int region = 0;
  int64_t pts = 0;
  if (!Locate(p, region, pts))
    return nullptr;
  if (const AVFrame* kept = Recalled(pts))
    return kept;
  const int key = table_->Keys()[static_cast<size_t>(region)];
  // Going on is worth it while the running decode has not shown the picture yet and has not
  // far to go before the region's key packet.
  const int fed = queue_.empty() ? readNext_ : queue_.front().first;
  const bool goOn = running_ && !decoderEnd_ && sessionKey_ <= key && (!outputSeen_ || lastOutPts_ < pts) &&
                    (sessionKey_ == key || fed + kGoOnPackets >= key);
  if (!goOn && !Restart(key)) {
    running_ = false;
    return nullptr;
  }
  const AVFrame* f = DecodeUntil(pts);
  if (!f)
    running_ = false;
  return f;
}

void MediaDecoder::ReleasePicture()
{
  av_frame_unref(out_.get());
}
