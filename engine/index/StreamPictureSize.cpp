#include "engine/index/StreamPictureSize.h"

#include "engine/FfmpegPtr.h"
#include "engine/index/PacketTable.h"

namespace {

// Larger pictures than 8K by 8K are taken for damage, as in the decoders.
constexpr int64_t kMaxPixels = int64_t{8192} * 8192;
// Packets of the stream read past before its first one is given up for lost.
constexpr int kMaxReads = 64;
// The coded size rounds the shown size up to whole blocks of at most this many pixels.
constexpr int kBlockAlign = 64;

struct ParserDeleter
{
  void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserDeleter>;

// The table's first packet, read afresh.
bool ReadFirstPacket(AVFormatContext* fmt, AVStream* st, const PacketTable& table, AVPacket* pkt)
{
  if (table.Packets().empty())
    return false;
  const MediaPacket& first = table.Packets().front();
  const int64_t ts = first.dts != AV_NOPTS_VALUE ? first.dts : first.pts;
  for (unsigned k = 0; k < fmt->nb_streams; ++k)
    fmt->streams[k]->discard = fmt->streams[k] == st ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int r = attempt == 0 ? (ts != AV_NOPTS_VALUE ? av_seek_frame(fmt, st->index, ts, AVSEEK_FLAG_BACKWARD) : -1)
                               : av_seek_frame(fmt, st->index, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD);
    if (r < 0)
      continue;
    for (int read = 0; read < kMaxReads; ++read) {
      av_packet_unref(pkt);
      if (av_read_frame(fmt, pkt) < 0)
        break;
      if (pkt->stream_index == st->index && pkt->size == first.size)
        return true;
    }
  }
  av_packet_unref(pkt);
  return false;
}

// The size the codec's parser reads from the packet and the codec's extradata.
bool ParsedSize(const AVCodecParameters* par, const AVPacket* pkt, int& width, int& height)
{
  ParserPtr parser(av_parser_init(par->codec_id));
  CodecContextPtr ctx(avcodec_alloc_context3(nullptr));
  if (!parser || !ctx || avcodec_parameters_to_context(ctx.get(), par) < 0)
    return false;
  parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
  uint8_t* out = nullptr;
  int outSize = 0;
  av_parser_parse2(parser.get(), ctx.get(), &out, &outSize, pkt->data, pkt->size, pkt->pts, pkt->dts, pkt->pos);
  if (parser->width <= 0 || parser->height <= 0)
    return false;
  width = parser->width;
  height = parser->height;
  return true;
}

// The size of the picture a decode of the packet alone gives.
bool DecodedSize(const AVCodecParameters* par, const AVPacket* pkt, int& width, int& height)
{
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  CodecContextPtr ctx(codec ? avcodec_alloc_context3(codec) : nullptr);
  FramePtr frame(av_frame_alloc());
  if (!ctx || !frame || avcodec_parameters_to_context(ctx.get(), par) < 0)
    return false;
  ctx->max_pixels = kMaxPixels;
  ctx->thread_count = 1;
  // A decoder does not open with a stated size beyond its limit; the stream states its own.
  if (int64_t{ctx->width} * ctx->height > kMaxPixels)
    ctx->width = ctx->height = 0;
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
    return false;
  avcodec_send_packet(ctx.get(), pkt);
  avcodec_send_packet(ctx.get(), nullptr);
  if (avcodec_receive_frame(ctx.get(), frame.get()) < 0 || frame->width <= 0 || frame->height <= 0)
    return false;
  width = frame->width;
  height = frame->height;
  return true;
}

// Whether a decoder given `stated` as the container's size gives pictures of that size out of a
// stream that codes `coded`: the container may crop the last, partly filled blocks.
bool Agrees(int stated, int coded)
{
  return stated > 0 && stated <= coded && coded - stated < kBlockAlign;
}

} // namespace

bool StreamPictureSize(AVFormatContext* fmt, AVStream* st, const PacketTable& table, int& width, int& height)
{
  PacketPtr pkt(av_packet_alloc());
  if (!fmt || !st || !pkt || !ReadFirstPacket(fmt, st, table, pkt.get()))
    return false;
  const AVCodecParameters* par = st->codecpar;
  int w = 0, h = 0;
  if (!ParsedSize(par, pkt.get(), w, h) && !DecodedSize(par, pkt.get(), w, h))
    return false;
  if (Agrees(width, w) && Agrees(height, h))
    return true;
  width = w;
  height = h;
  return true;
}
