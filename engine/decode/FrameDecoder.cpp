#include "engine/decode/FrameDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/index/KeyPicture.h"
#include "engine/decode/PictureCodec.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {
// Chunks in a row that may decode to nothing before a request gives up.
constexpr int kMaxEmptyRetries = 8;
} // namespace

std::unique_ptr<FrameDecoder> FrameDecoder::Create(AVFormatContext* fmt, AVStream* st,
                                                   const FrameIndex* index,
                                                   std::vector<uint32_t> palette)
{
  if (!fmt || !st || !index || st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
    return nullptr;

  std::unique_ptr<FrameDecoder> d(new FrameDecoder());
  d->fmt_ = fmt;
  d->streamIndex_ = st->index;
  d->index_ = index;
  d->palette_ = std::move(palette);
  d->palette_.resize(std::min<size_t>(d->palette_.size(), 256));

  const AVCodecParameters* par = st->codecpar;
  if (par->codec_id == AV_CODEC_ID_MPEG4) {
    // Packed B-frames (two pictures in one chunk, then an empty one) are unpacked into one
    // picture per chunk, which keeps every chunk's picture tagged with its own position.
    const AVBitStreamFilter* filter = av_bsf_get_by_name("mpeg4_unpack_bframes");
    AVBSFContext* bsf = nullptr;
    if (filter && av_bsf_alloc(filter, &bsf) == 0) {
      d->bsf_.reset(bsf);
      if (avcodec_parameters_copy(bsf->par_in, par) < 0)
        return nullptr;
      bsf->time_base_in = st->time_base;
      if (av_bsf_init(bsf) < 0)
        return nullptr;
      par = bsf->par_out;
    }
  }

  d->pkt_.reset(av_packet_alloc());
  d->filtered_.reset(av_packet_alloc());
  d->out_.reset(av_frame_alloc());
  d->scratch_.reset(av_frame_alloc());
  if (!d->pkt_ || !d->filtered_ || !d->out_ || !d->scratch_)
    return nullptr;
  const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
  d->reorders_ = desc && (desc->props & AV_CODEC_PROP_REORDER);
  // Frame threads delay every picture by a few chunks; in-order decoders must hand each chunk's
  // picture back before the next chunk is sent.
  d->ctx_ = OpenPictureCodec(par, st->time_base, d->reorders_);
  if (!d->ctx_)
    return nullptr;

  d->leading_.assign(index->Entries().size(), -1);
  d->closed_.assign(index->Entries().size(), -1);
  d->shownAt_.assign(index->Entries().size(), -1);
  if (!d->leading_.empty())
    d->leading_[0] = 0; // nothing comes before the first picture
  return d;
}

int64_t FrameDecoder::TagOf(const AVFrame* f)
{
  if (f->pts != AV_NOPTS_VALUE)
    return f->pts;
  if (f->best_effort_timestamp != AV_NOPTS_VALUE)
    return f->best_effort_timestamp;
  return f->pkt_dts;
}

void FrameDecoder::Restart(int e)
{
  avcodec_flush_buffers(ctx_.get());
  if (bsf_)
    av_bsf_flush(bsf_.get());
  av_packet_unref(pkt_.get());
  av_packet_unref(filtered_.get());
  havePending_ = false;
  next_ = e;
  draining_ = false;
  decoderDrained_ = false;
  running_ = true;
  anchored_ = false;
  byTag_ = false;
  skipBelow_ = INT32_MIN;
  keepFrom_ = INT32_MIN;
  ctx_->skip_frame = AVDISCARD_DEFAULT;
}

void FrameDecoder::ChooseSkip(int64_t tag)
{
  if (!byTag_)
    return;
  const int e = tag >= 0 && tag <= INT32_MAX ? index_->EntryAt(static_cast<int32_t>(tag)) : -1;
  const int32_t shown = e >= 0 ? shownAt_[static_cast<size_t>(e)] : -1;
  ctx_->skip_frame = shown >= 0 && shown < skipBelow_ ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
}

bool FrameDecoder::KnowsPlaces(int start, int t) const
{
  const auto& entries = index_->Entries();
  for (size_t e = static_cast<size_t>(start); e < entries.size(); ++e) {
    if (static_cast<int>(e) > t && entries[e].key)
      return true;
    if (shownAt_[e] < 0)
      return false;
  }
  return true;
}

bool FrameDecoder::ReadChunk(const FrameEntry& entry, AVPacket* pkt)
{
  AVIOContext* pb = fmt_->pb;
  uint8_t head[8];
  if (!pb || avio_seek(pb, entry.pos, SEEK_SET) < 0 || avio_read(pb, head, 8) != 8)
    return false;
  // The index must lead to a chunk of this stream; anything else is a damaged index.
  if (head[0] != '0' + streamIndex_ / 10 || head[1] != '0' + streamIndex_ % 10)
    return false;
  const uint32_t declared = static_cast<uint32_t>(head[4]) | (static_cast<uint32_t>(head[5]) << 8) |
                            (static_cast<uint32_t>(head[6]) << 16) |
                            (static_cast<uint32_t>(head[7]) << 24);
  const uint32_t size = std::min(declared, entry.size);
  if (size == 0 || size > static_cast<uint32_t>(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
    return false;
  av_packet_unref(pkt);
  if (av_new_packet(pkt, static_cast<int>(size)) < 0)
    return false;
  if (avio_read(pb, pkt->data, static_cast<int>(size)) != static_cast<int>(size)) {
    av_packet_unref(pkt);
    return false;
  }
  pkt->pts = pkt->dts = entry.position;
  pkt->flags = entry.key ? AV_PKT_FLAG_KEY : 0;
  pkt->stream_index = streamIndex_;
  pkt->pos = entry.pos;
  // Every chunk carries the colours in force at its position, so that a palette change holds
  // whatever order the positions are asked in.
  const std::vector<uint32_t>* changed = index_->PaletteAt(entry.position);
  const std::vector<uint32_t>& palette = changed ? *changed : palette_;
  if (!palette.empty()) {
    uint8_t* side = av_packet_new_side_data(pkt, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (side) {
      std::memset(side, 0, AVPALETTE_SIZE);
      std::memcpy(side, palette.data(), std::min<size_t>(palette.size(), 256) * sizeof(uint32_t));
    }
  }
  return true;
}

bool FrameDecoder::NextOutput(AVFrame* out, int feedLimit)
{
  AVCodecContext* ctx = ctx_.get();
  int errors = 0;
  for (;;) {
    const int r = avcodec_receive_frame(ctx, out);
    if (r == 0)
      return true;
    if (r == AVERROR_EOF)
      return false;
    // A damaged chunk shows nothing; a decoder that only fails has nothing to give.
    if (r != AVERROR(EAGAIN) && ++errors > 16)
      return false;
    if (havePending_) {
      ChooseSkip(filtered_->pts);
      avcodec_send_packet(ctx, filtered_.get()); // a chunk the decoder rejects shows nothing
      av_packet_unref(filtered_.get());
      havePending_ = false;
      continue;
    }
    if (bsf_) {
      const int b = av_bsf_receive_packet(bsf_.get(), filtered_.get());
      if (b == 0) {
        havePending_ = true;
        continue;
      }
      if (b == AVERROR_EOF) {
        if (decoderDrained_)
          return false;
        decoderDrained_ = true;
        avcodec_send_packet(ctx, nullptr);
        continue;
      }
      if (b != AVERROR(EAGAIN))
        return false;
    }
    // The decoder and the filter want a new chunk: the moment to give up a decode nobody wants.
    const auto& entries = index_->Entries();
    if (abandon_ && *abandon_ && next_ <= feedLimit && next_ < static_cast<int>(entries.size()) &&
        (*abandon_)()) {
      abandoned_ = true;
      return false;
    }
    bool sent = false;
    while (!sent && next_ <= feedLimit && next_ < static_cast<int>(entries.size())) {
      if (!ReadChunk(entries[static_cast<size_t>(next_++)], pkt_.get()))
        continue;
      if (bsf_)
        av_bsf_send_packet(bsf_.get(), pkt_.get());
      else {
        ChooseSkip(pkt_->pts);
        avcodec_send_packet(ctx, pkt_.get());
      }
      av_packet_unref(pkt_.get());
      sent = true;
    }
    if (sent)
      continue;
    if (next_ <= feedLimit && !draining_) {
      // No chunk left: let the decoder give out the pictures it still holds.
      draining_ = true;
      if (bsf_) {
        av_bsf_send_packet(bsf_.get(), nullptr);
      } else {
        decoderDrained_ = true;
        avcodec_send_packet(ctx, nullptr);
      }
      continue;
    }
    return false;
  }
}

const AVFrame* FrameDecoder::Picture(int32_t p, const std::function<bool()>& abandon)
{
  av_frame_unref(out_.get());
  abandoned_ = false;
  if (p < 0 || p >= index_->Positions() || index_->Entries().empty())
    return nullptr;
  // A picture is kept under the position of the chunk that holds its place, which the drop
  // positions after it repeat.
  const int t = index_->EntryAtOrBefore(p);
  if (t < 0)
    return nullptr;
  if (cache_.Get(index_->Entries()[static_cast<size_t>(t)].position, out_.get()))
    return out_.get();
  abandon_ = &abandon;
  const AVFrame* picture = reorders_ ? PictureReordered(t) : PictureInOrder(p);
  abandon_ = nullptr;
  return picture;
}

bool FrameDecoder::KeyIsClosed(int e)
{
  int8_t& known = closed_[static_cast<size_t>(e)];
  if (known >= 0)
    return known == 1;
  known = 0;
  const AVCodecID codec = ctx_->codec_id;
  if (codec != AV_CODEC_ID_H264 && codec != AV_CODEC_ID_HEVC && codec != AV_CODEC_ID_MPEG4)
    return false;
  PacketPtr pkt(av_packet_alloc());
  if (!pkt || !ReadChunk(index_->Entries()[static_cast<size_t>(e)], pkt.get()))
    return false;
  if (KindOfKeyPicture(codec, ctx_->extradata, ctx_->extradata_size, pkt->data, static_cast<size_t>(pkt->size)) !=
      KeyPictureKind::Closed)
    return false;
  const auto& entries = index_->Entries();
  if (static_cast<size_t>(e) + 1 < entries.size() && ReadChunk(entries[static_cast<size_t>(e) + 1], pkt.get()) &&
      StartsWithLeadingPicture(codec, pkt->data, static_cast<size_t>(pkt->size)))
    return false;
  known = 1;
  return true;
}

int32_t FrameDecoder::LeadingFromChunks(int e)
{
  if (ctx_->codec_id != AV_CODEC_ID_MPEG4)
    return -1;
  // The VOPs of one chunk: their start codes and coding types (0 I, 1 P, 2 B, 3 S).
  const auto types = [this](int entry, std::vector<int>& out) {
    out.clear();
    PacketPtr pkt(av_packet_alloc());
    if (!pkt || !ReadChunk(index_->Entries()[static_cast<size_t>(entry)], pkt.get()))
      return false;
    const uint8_t* d = pkt->data;
    const size_t n = static_cast<size_t>(pkt->size);
    for (size_t at = 0; at + 4 < n; ++at)
      if (d[at] == 0 && d[at + 1] == 0 && d[at + 2] == 1 && d[at + 3] == 0xb6)
        out.push_back(d[at + 4] >> 6);
    return true;
  };
  // Only plain streams, one VOP a chunk, are read: packed pictures are moved about by the filter
  // that unpacks them, and a damaged or empty chunk leaves the count to a decode.
  constexpr int kMaxLeading = 16;
  const auto& entries = index_->Entries();
  std::vector<int> vops;
  if (!types(e, vops) || vops.size() != 1 || vops[0] != 0)
    return -1;
  for (int k = 1; k <= kMaxLeading && static_cast<size_t>(e + k) < entries.size(); ++k) {
    if (entries[static_cast<size_t>(e + k)].key || !types(e + k, vops) || vops.size() != 1)
      return -1;
    if (vops[0] != 2)
      return k - 1;
  }
  return -1;
}

void FrameDecoder::ReleasePicture()
{
  av_frame_unref(out_.get());
}

const AVFrame* FrameDecoder::PictureInOrder(int32_t p)
{
  const auto& entries = index_->Entries();
  for (int attempt = 0; attempt < kMaxEmptyRetries; ++attempt) {
    const int t = index_->EntryAtOrBefore(p);
    const int k = t >= 0 ? index_->KeyAtOrBefore(t) : -1;
    if (k < 0)
      return nullptr;
    // A request the running decode goes on to only passes pictures on the way forward.
    const bool passing = running_ && !draining_ && next_ <= t && k <= next_;
    const int64_t last = entries[static_cast<size_t>(t)].position;
    if (!passing) {
      Restart(k);
      // Counted back from the picture p shows, which drop positions repeat.
      keepFrom_ = window_.FirstKept(static_cast<int32_t>(last), pictureBytes_, cache_.Budget());
    }
    const int from = next_;
    bool have = false;
    while (NextOutput(scratch_.get(), t)) {
      const int64_t tag = TagOf(scratch_.get());
      pictureBytes_ = FrameCache::SizeOf(scratch_.get());
      if (tag >= 0 && tag <= INT32_MAX && index_->EntryAt(static_cast<int32_t>(tag)) >= 0 &&
          (passing || tag >= keepFrom_))
        cache_.Put(static_cast<int32_t>(tag), scratch_.get(), passing);
      if (tag <= last) {
        av_frame_unref(out_.get());
        av_frame_move_ref(out_.get(), scratch_.get());
        have = true;
      } else {
        av_frame_unref(scratch_.get());
      }
    }
    if (abandoned_) {
      av_frame_unref(out_.get());
      return nullptr;
    }
    if (have)
      return out_.get();
    // The chunks fed for this request decoded to nothing: the position shows the picture before.
    const int32_t before = entries[static_cast<size_t>(from)].position;
    if (before <= 0)
      return nullptr;
    p = before - 1;
  }
  return nullptr;
}

const AVFrame* FrameDecoder::PictureReordered(int t)
{
  // Pictures are counted by chunk: the n-th picture a decode presents takes the place of the n-th
  // chunk, and the drop positions after that chunk repeat it.
  const auto& entries = index_->Entries();
  const int last = static_cast<int>(entries.size()) - 1;
  const int key = index_->KeyAtOrBefore(t);
  if (key < 0)
    return nullptr;
  int32_t& known = leading_[static_cast<size_t>(key)];
  if (known < 0)
    known = LeadingFromChunks(key);
  const int32_t leading = known;
  const int before = key > 0 ? index_->KeyAtOrBefore(key - 1) : -1;

  int start = key;
  bool exact = false;
  int anchorPlace = key;
  if (leading >= 0 && t >= int64_t{key} + leading) {
    // The group's own key picture is a safe start when t is not one of its leading pictures.
    exact = leading > 0;
    anchorPlace = key + leading;
  } else if (before >= 0 && !KeyIsClosed(key)) {
    // Leading pictures may lean on the group before: decode that group too.
    start = before;
  }

  // A run that skips what falls before skipBelow_ may already have skipped t.
  const bool canGoOn = running_ && anchored_ && !decoderDrained_ && nextPlace_ <= t && start <= next_ &&
                       !(byTag_ && t < skipBelow_);
  if (!canGoOn) {
    Restart(start);
    anchorExact_ = exact;
    anchorTag_ = entries[static_cast<size_t>(key)].position;
    anchorPlace_ = anchorPlace;
    // A few pictures behind t at first, more while the user goes on stepping back, never more
    // than the cache can hold; those before would only be copied to be let go.
    const int32_t firstKept = window_.FirstKept(t, pictureBytes_, cache_.Budget());
    keepFrom_ = firstKept;
    if (KnowsPlaces(start, t)) {
      // Keep decoding in full only the pictures the cache can hold up to t.
      byTag_ = true;
      skipBelow_ = firstKept;
    }
  }

  while (NextOutput(scratch_.get(), INT_MAX)) {
    const int64_t tag = TagOf(scratch_.get());
    if (!anchored_) {
      if (anchorExact_ ? tag != anchorTag_ : tag < anchorTag_) {
        av_frame_unref(scratch_.get());
        continue;
      }
      anchored_ = true;
      nextPlace_ = anchorPlace_;
    }
    const int e = tag >= 0 && tag <= INT32_MAX ? index_->EntryAt(static_cast<int32_t>(tag)) : -1;
    // Skipped pictures leave gaps that counting would not see; their chunks tell.
    int place = nextPlace_;
    if (byTag_ && e >= 0 && shownAt_[static_cast<size_t>(e)] >= 0)
      place = shownAt_[static_cast<size_t>(e)];
    nextPlace_ = place < INT_MAX ? place + 1 : place;
    pictureBytes_ = FrameCache::SizeOf(scratch_.get());
    if (place > last) {
      // More pictures than chunks: a damaged stream, whose extra pictures have no place.
      av_frame_unref(scratch_.get());
      continue;
    }
    if (place >= keepFrom_)
      cache_.Put(entries[static_cast<size_t>(place)].position, scratch_.get(), canGoOn);
    if (e >= 0) {
      shownAt_[static_cast<size_t>(e)] = place;
      if (entries[static_cast<size_t>(e)].key && leading_[static_cast<size_t>(e)] < 0)
        leading_[static_cast<size_t>(e)] = std::max(0, place - e);
    }
    if (place == t) {
      av_frame_move_ref(out_.get(), scratch_.get());
      // At the stream's end the pictures still in the decoder come out now or never: the cache
      // keeps them, so that the last frames cost no decode from the keyframe again.
      if (!decoderDrained_ || cache_.Budget() == 0)
        return out_.get();
      continue;
    }
    av_frame_unref(scratch_.get());
    if (place > t && !out_->buf[0])
      break;
  }
  if (out_->buf[0])
    return out_.get();
  if (!abandoned_)
    running_ = false;
  return nullptr;
}

bool FrameDecoder::LastDecodesAlone()
{
  const int last = static_cast<int>(index_->Entries().size()) - 1;
  if (last < 0)
    return false;
  // Fed the one chunk, which no other follows, the decoder drains all it can make of it.
  Restart(last);
  const bool given = NextOutput(scratch_.get(), INT_MAX);
  av_frame_unref(scratch_.get());
  running_ = false;
  return given;
}

void FrameDecoder::DecodeRoughly()
{
  // Frame threads take the setting over from the context at their next picture.
  ctx_->skip_loop_filter = AVDISCARD_ALL;
  cache_.Clear();
}
