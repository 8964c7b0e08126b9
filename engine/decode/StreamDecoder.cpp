/*
 * Turns a request for one picture into cache lookups and, failing those, a decode that the order
 * steers. Picture asks the order for a cache key, then hands control to its Decode, which calls
 * back into Restart, Receive and Keep. Receive is a pull loop: it asks the codec for a picture
 * first and feeds a packet, through the filter if there is one, only when none comes. The draining
 * flags carry the end of the stream from order to filter to codec, and last until Restart.
 */
#include "engine/decode/StreamDecoder.h"

#include <utility>

#include "engine/decode/PictureCodec.h"

namespace {
// Codec errors in a row after which a request gives up: a codec that only fails has nothing to give.
constexpr int kMaxErrors = 16;
} // namespace

std::unique_ptr<StreamDecoder> StreamDecoder::Create(const AVStream* st, std::unique_ptr<FrameOrder> order,
                                                     const Codec& codec)
{
  if (!st || !order || st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
    return nullptr;
  std::unique_ptr<StreamDecoder> d(new StreamDecoder());
  d->order_ = std::move(order);
  const AVCodecParameters* par = st->codecpar;
  if (codec.filter) {
    const AVBitStreamFilter* filter = av_bsf_get_by_name(codec.filter);
    AVBSFContext* bsf = nullptr;
    if (filter && av_bsf_alloc(filter, &bsf) == 0) {
      d->bsf_.reset(bsf);
      if (avcodec_parameters_copy(bsf->par_in, par) < 0)
        return nullptr;
      bsf->time_base_in = st->time_base;
      if (av_bsf_init(bsf) < 0)
        return nullptr;
      // The filter may rewrite the codec's setup data, so the codec opens from the filter's output
      // parameters; bsf_ owns them.
      par = bsf->par_out;
    }
  }
  d->pkt_.reset(av_packet_alloc());
  d->filtered_.reset(av_packet_alloc());
  d->out_.reset(av_frame_alloc());
  d->scratch_.reset(av_frame_alloc());
  if (!d->pkt_ || !d->filtered_ || !d->out_ || !d->scratch_)
    return nullptr;
  d->ctx_ = OpenPictureCodec(par, st->time_base, codec.frameThreads, codec.width, codec.height);
  if (!d->ctx_)
    return nullptr;
  return d;
}

const AVFrame* StreamDecoder::Picture(int32_t p, const std::function<bool()>& abandon)
{
  av_frame_unref(out_.get());
  abandoned_ = false;
  const int32_t key = order_->CacheKey(p);
  if (key < 0)
    return nullptr;
  if (cache_.Get(key, out_.get()))
    return out_.get();
  abandon_ = &abandon;
  const AVFrame* picture = order_->Decode(p, *this);
  abandon_ = nullptr;
  return picture;
}

void StreamDecoder::ReleasePicture()
{
  av_frame_unref(out_.get());
}

void StreamDecoder::DecodeRoughly()
{
  // Frame threads take the setting over from the context at their next picture.
  ctx_->skip_loop_filter = AVDISCARD_ALL;
  // Pictures kept so far went through the loop filter; mixed with rough ones, equal frames could
  // compare as different.
  cache_.Clear();
}

void StreamDecoder::Restart()
{
  // A drained codec or filter takes no packets until it is flushed, so this must come before the
  // new decode's first packet.
  avcodec_flush_buffers(ctx_.get());
  if (bsf_)
    av_bsf_flush(bsf_.get());
  av_packet_unref(pkt_.get());
  av_packet_unref(filtered_.get());
  havePending_ = false;
  draining_ = false;
  drained_ = false;
  ended_ = false;
  ctx_->skip_frame = AVDISCARD_DEFAULT;
}

bool StreamDecoder::Receive(AVFrame* out)
{
  AVCodecContext* ctx = ctx_.get();
  int errors = 0;
  for (;;) {
    const int r = avcodec_receive_frame(ctx, out);
    if (r == 0) {
      pictureBytes_ = FrameCache::SizeOf(out);
      return true;
    }
    if (r == AVERROR_EOF) {
      ended_ = true;
      return false;
    }
    // A damaged packet shows nothing; a codec that only fails has nothing to give.
    if (r != AVERROR(EAGAIN) && ++errors > kMaxErrors)
      return false;
    if (havePending_) {
      order_->BeforeSend(ctx, filtered_.get());
      avcodec_send_packet(ctx, filtered_.get()); // a packet the codec rejects shows nothing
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
        // The filter reports its end on every later turn; the codec gets its null packet only on
        // the first.
        if (drained_)
          return false;
        drained_ = true;
        avcodec_send_packet(ctx, nullptr);
        continue;
      }
      if (b != AVERROR(EAGAIN))
        return false;
    }
    // The codec and the filter want a new packet: the moment to give up a decode nobody wants.
    FrameOrder::Feed feed = order_->NextFeed();
    if (feed == FrameOrder::Feed::Ready) {
      if (abandon_ && *abandon_ && (*abandon_)()) {
        abandoned_ = true;
        return false;
      }
      bool sent = false;
      while (!sent && order_->NextFeed() == FrameOrder::Feed::Ready) {
        // A failed read sends nothing and the order is asked again, so the loop ends only once the
        // order stops answering Ready.
        if (!order_->ReadPacket(pkt_.get()))
          continue;
        if (bsf_) {
          av_bsf_send_packet(bsf_.get(), pkt_.get());
        } else {
          order_->BeforeSend(ctx, pkt_.get());
          avcodec_send_packet(ctx, pkt_.get());
        }
        av_packet_unref(pkt_.get());
        sent = true;
      }
      if (sent)
        continue;
      // Failed reads may have brought the order to its end, so the earlier answer no longer
      // counts.
      feed = order_->NextFeed();
    }
    if (feed == FrameOrder::Feed::End && !draining_) {
      // No packet left: let the codec give out the pictures it still holds.
      draining_ = true;
      if (bsf_) {
        av_bsf_send_packet(bsf_.get(), nullptr);
      } else {
        drained_ = true;
        avcodec_send_packet(ctx, nullptr);
      }
      continue;
    }
    // With ended_ still unset, a later call can go on from here once the order has packets again.
    return false;
  }
}

int32_t StreamDecoder::KeepBackFrom(int32_t target)
{
  passing_ = false;
  // The window is sized by the last decoded picture's bytes, which are 0 before the first.
  keepFrom_ = window_.FirstKept(target, pictureBytes_, cache_.Budget());
  return keepFrom_;
}

void StreamDecoder::Keep(const AVFrame* f, int32_t place, int32_t key)
{
  // With keepFrom_ at 90, place 89 is dropped and 90 kept; a passing decode keeps both.
  if (place >= 0 && key >= 0 && (passing_ || place >= keepFrom_))
    cache_.Put(key, f, passing_);
}
