#include "engine/decode/AviFrameOrder.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/index/KeyPicture.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {
// Chunks in a row that may decode to nothing before a request gives up.
constexpr int kMaxEmptyRetries = 8;
} // namespace

AviFrameOrder::AviFrameOrder(AVFormatContext* fmt, const AVStream* st, const FrameIndex* index,
                             std::vector<uint32_t> palette)
  : fmt_(fmt), streamIndex_(st->index), codecId_(st->codecpar->codec_id), index_(index), palette_(std::move(palette))
{
  palette_.resize(std::min<size_t>(palette_.size(), 256));
  const AVCodecDescriptor* desc = avcodec_descriptor_get(codecId_);
  reorders_ = desc && (desc->props & AV_CODEC_PROP_REORDER);
  leading_.assign(index->Entries().size(), -1);
  closed_.assign(index->Entries().size(), -1);
  intra_.assign(index->Entries().size(), -1);
  shownAt_.assign(index->Entries().size(), -1);
  if (!leading_.empty())
    leading_[0] = 0; // nothing comes before the first picture
}

namespace {

// The decoder, and its order in order.
std::unique_ptr<StreamDecoder> MakeAviDecoder(AVFormatContext* fmt, AVStream* st, const FrameIndex* index,
                                              std::vector<uint32_t> palette, AviFrameOrder*& order)
{
  if (!fmt || !st || !index || st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
    return nullptr;
  auto owned = std::make_unique<AviFrameOrder>(fmt, st, index, std::move(palette));
  order = owned.get();
  StreamDecoder::Codec codec;
  // Packed B-frames (two pictures in one chunk, then an empty one) are unpacked into one picture
  // per chunk, which keeps every chunk's picture tagged with its own position.
  if (st->codecpar->codec_id == AV_CODEC_ID_MPEG4)
    codec.filter = "mpeg4_unpack_bframes";
  // Frame threads delay every picture by a few chunks; in-order decoders must hand each chunk's
  // picture back before the next chunk is sent.
  codec.frameThreads = owned->Reorders();
  return StreamDecoder::Create(st, std::move(owned), codec);
}

} // namespace

std::unique_ptr<StreamDecoder> NewAviDecoder(AVFormatContext* fmt, AVStream* st, const FrameIndex* index,
                                             std::vector<uint32_t> palette)
{
  AviFrameOrder* order = nullptr;
  return MakeAviDecoder(fmt, st, index, std::move(palette), order);
}

bool LastChunkDecodesAlone(AVFormatContext* fmt, AVStream* st, const FrameIndex* index,
                           std::vector<uint32_t> palette)
{
  AviFrameOrder* order = nullptr;
  const std::unique_ptr<StreamDecoder> d = MakeAviDecoder(fmt, st, index, std::move(palette), order);
  return d && order->LastDecodesAlone(*d);
}

int64_t AviFrameOrder::TagOf(const AVFrame* f)
{
  if (f->pts != AV_NOPTS_VALUE)
    return f->pts;
  if (f->best_effort_timestamp != AV_NOPTS_VALUE)
    return f->best_effort_timestamp;
  return f->pkt_dts;
}

void AviFrameOrder::Restart(int e, StreamDecoder& d)
{
  d.Restart();
  next_ = e;
  running_ = true;
  anchored_ = false;
  byTag_ = false;
  skipBelow_ = INT32_MIN;
}

void AviFrameOrder::BeforeSend(AVCodecContext* codec, const AVPacket* pkt)
{
  // Skips the picture of the chunk when it is not wanted.
  if (!byTag_)
    return;
  const int64_t tag = pkt->pts;
  const int e = tag >= 0 && tag <= INT32_MAX ? index_->EntryAt(static_cast<int32_t>(tag)) : -1;
  const int32_t shown = e >= 0 ? shownAt_[static_cast<size_t>(e)] : -1;
  codec->skip_frame = shown >= 0 && shown < skipBelow_ ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
}

bool AviFrameOrder::KnowsPlaces(int start, int t) const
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

bool AviFrameOrder::ReadChunk(const FrameEntry& entry, AVPacket* pkt)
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

FrameOrder::Feed AviFrameOrder::NextFeed() const
{
  if (next_ > feedLimit_)
    return Feed::Held;
  return next_ < static_cast<int>(index_->Entries().size()) ? Feed::Ready : Feed::End;
}

bool AviFrameOrder::ReadPacket(AVPacket* pkt)
{
  return ReadChunk(index_->Entries()[static_cast<size_t>(next_++)], pkt);
}

int32_t AviFrameOrder::CacheKey(int32_t p) const
{
  if (p < 0 || p >= index_->Positions() || index_->Entries().empty())
    return -1;
  // A picture is kept under the position of the chunk that holds its place, which the drop
  // positions after it repeat.
  const int t = index_->EntryAtOrBefore(p);
  return t < 0 ? -1 : index_->Entries()[static_cast<size_t>(t)].position;
}

const AVFrame* AviFrameOrder::Decode(int32_t p, StreamDecoder& d)
{
  return reorders_ ? PictureReordered(index_->EntryAtOrBefore(p), d) : PictureInOrder(p, d);
}

bool AviFrameOrder::KeyIsClosed(int e, const AVCodecContext* ctx)
{
  int8_t& known = closed_[static_cast<size_t>(e)];
  if (known >= 0)
    return known == 1;
  known = 0;
  const AVCodecID codec = ctx->codec_id;
  if (codec != AV_CODEC_ID_H264 && codec != AV_CODEC_ID_HEVC && codec != AV_CODEC_ID_MPEG4)
    return false;
  PacketPtr pkt(av_packet_alloc());
  if (!pkt || !ReadChunk(index_->Entries()[static_cast<size_t>(e)], pkt.get()))
    return false;
  if (KindOfKeyPicture(codec, ctx->extradata, ctx->extradata_size, pkt->data, static_cast<size_t>(pkt->size)) !=
      KeyPictureKind::Closed)
    return false;
  const auto& entries = index_->Entries();
  if (static_cast<size_t>(e) + 1 < entries.size() && ReadChunk(entries[static_cast<size_t>(e) + 1], pkt.get()) &&
      StartsWithLeadingPicture(codec, pkt->data, static_cast<size_t>(pkt->size)))
    return false;
  known = 1;
  return true;
}

bool AviFrameOrder::KeyIsIntra(int e, const AVCodecContext* ctx)
{
  if (codecId_ != AV_CODEC_ID_H264)
    return true;
  int8_t& known = intra_[static_cast<size_t>(e)];
  if (known < 0) {
    PacketPtr pkt(av_packet_alloc());
    known = pkt && ReadChunk(index_->Entries()[static_cast<size_t>(e)], pkt.get()) &&
                !IsIntraPicture(codecId_, ctx->extradata, ctx->extradata_size, pkt->data,
                                static_cast<size_t>(pkt->size))
              ? 0
              : 1;
  }
  return known == 1;
}

int AviFrameOrder::StartAtOrBefore(int e, const AVCodecContext* ctx)
{
  int k = index_->KeyAtOrBefore(e);
  while (k > 0 && !KeyIsIntra(k, ctx)) {
    const int before = index_->KeyAtOrBefore(k - 1);
    if (before < 0)
      break;
    k = before;
  }
  return k;
}

int32_t AviFrameOrder::LeadingFromChunks(int e)
{
  if (codecId_ != AV_CODEC_ID_MPEG4)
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

const AVFrame* AviFrameOrder::PictureInOrder(int32_t p, StreamDecoder& d)
{
  AVFrame* out = d.Out();
  AVFrame* scratch = d.Scratch();
  const auto& entries = index_->Entries();
  for (int attempt = 0; attempt < kMaxEmptyRetries; ++attempt) {
    const int t = index_->EntryAtOrBefore(p);
    const int k = t >= 0 ? StartAtOrBefore(t, d.Context()) : -1;
    if (k < 0)
      return nullptr;
    // A request the running decode goes on to only passes pictures on the way forward.
    const bool passing = running_ && !d.Draining() && next_ <= t && k <= next_;
    const int64_t last = entries[static_cast<size_t>(t)].position;
    if (passing) {
      d.KeepPassing();
    } else {
      Restart(k, d);
      // Counted back from the picture p shows, which drop positions repeat.
      d.KeepBackFrom(static_cast<int32_t>(last));
    }
    const int from = next_;
    bool have = false;
    feedLimit_ = t;
    while (d.Receive(scratch)) {
      const int64_t tag = TagOf(scratch);
      if (tag >= 0 && tag <= INT32_MAX && index_->EntryAt(static_cast<int32_t>(tag)) >= 0)
        d.Keep(scratch, static_cast<int32_t>(tag));
      if (tag <= last) {
        av_frame_unref(out);
        av_frame_move_ref(out, scratch);
        have = true;
      } else {
        av_frame_unref(scratch);
      }
    }
    if (d.Abandoned()) {
      av_frame_unref(out);
      return nullptr;
    }
    if (have)
      return out;
    // The chunks fed for this request decoded to nothing: the position shows the picture before.
    const int32_t before = entries[static_cast<size_t>(from)].position;
    if (before <= 0)
      return nullptr;
    p = before - 1;
  }
  return nullptr;
}

const AVFrame* AviFrameOrder::PictureReordered(int t, StreamDecoder& d)
{
  AVFrame* out = d.Out();
  AVFrame* scratch = d.Scratch();
  // Pictures are counted by chunk: the n-th picture a decode presents takes the place of the n-th
  // chunk, and the drop positions after that chunk repeat it.
  const auto& entries = index_->Entries();
  const int last = static_cast<int>(entries.size()) - 1;
  const int key = StartAtOrBefore(t, d.Context());
  if (key < 0)
    return nullptr;
  int32_t& known = leading_[static_cast<size_t>(key)];
  if (known < 0)
    known = LeadingFromChunks(key);
  const int32_t leading = known;
  const int before = key > 0 ? StartAtOrBefore(key - 1, d.Context()) : -1;

  int start = key;
  bool exact = false;
  int anchorPlace = key;
  if (leading >= 0 && t >= int64_t{key} + leading) {
    // The group's own key picture is a safe start when t is not one of its leading pictures.
    exact = leading > 0;
    anchorPlace = key + leading;
  } else if (before >= 0 && !KeyIsClosed(key, d.Context())) {
    // Leading pictures may lean on the group before: decode that group too.
    start = before;
  }

  // A run that skips what falls before skipBelow_ may already have skipped t.
  const bool canGoOn = running_ && anchored_ && !d.Drained() && nextPlace_ <= t && start <= next_ &&
                       !(byTag_ && t < skipBelow_);
  if (canGoOn) {
    d.KeepPassing();
  } else {
    Restart(start, d);
    anchorExact_ = exact;
    anchorTag_ = entries[static_cast<size_t>(key)].position;
    anchorPlace_ = anchorPlace;
    // A few pictures behind t at first, more while the user goes on stepping back, never more
    // than the cache can hold; those before would only be copied to be let go.
    const int32_t firstKept = d.KeepBackFrom(t);
    if (KnowsPlaces(start, t)) {
      // Keep decoding in full only the pictures the cache can hold up to t.
      byTag_ = true;
      skipBelow_ = firstKept;
    }
  }

  feedLimit_ = INT_MAX;
  while (d.Receive(scratch)) {
    const int64_t tag = TagOf(scratch);
    if (!anchored_) {
      if (anchorExact_ ? tag != anchorTag_ : tag < anchorTag_) {
        av_frame_unref(scratch);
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
    if (place > last) {
      // More pictures than chunks: a damaged stream, whose extra pictures have no place.
      av_frame_unref(scratch);
      continue;
    }
    d.Keep(scratch, place, entries[static_cast<size_t>(place)].position);
    if (e >= 0) {
      shownAt_[static_cast<size_t>(e)] = place;
      if (entries[static_cast<size_t>(e)].key && leading_[static_cast<size_t>(e)] < 0)
        leading_[static_cast<size_t>(e)] = std::max(0, place - e);
    }
    if (place == t) {
      av_frame_move_ref(out, scratch);
      // At the stream's end the pictures still in the decoder come out now or never: the cache
      // keeps them, so that the last frames cost no decode from the keyframe again.
      if (!d.Drained() || d.Cache().Budget() == 0)
        return out;
      continue;
    }
    av_frame_unref(scratch);
    if (place > t && !out->buf[0])
      break;
  }
  if (out->buf[0])
    return out;
  if (!d.Abandoned())
    running_ = false;
  return nullptr;
}

bool AviFrameOrder::LastDecodesAlone(StreamDecoder& d)
{
  const int last = static_cast<int>(index_->Entries().size()) - 1;
  if (last < 0)
    return false;
  // Fed the one chunk, which no other follows, the decoder drains all it can make of it.
  Restart(last, d);
  feedLimit_ = INT_MAX;
  const bool given = d.Receive(d.Scratch());
  av_frame_unref(d.Scratch());
  running_ = false;
  return given;
}
