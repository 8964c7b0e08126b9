/*
 * Each alias at the end pairs std::unique_ptr with a stateless deleter, so a pointer stays the
 * size of a raw one and every return path frees what it holds.
 */
#pragma once
// Owners for the FFmpeg objects the AVI service holds: each is freed by its own FFmpeg call.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

struct FormatContextDeleter
{
  // FFmpeg's call takes the pointer's address to null it; here that only clears the parameter p,
  // as unique_ptr drops its own copy itself.
  void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecContextDeleter
{
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameDeleter
{
  void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketDeleter
{
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct BsfDeleter
{
  void operator()(AVBSFContext* p) const { av_bsf_free(&p); }
};
struct SwsDeleter
{
  // Unlike the others, this call takes the pointer itself, not its address.
  void operator()(SwsContext* p) const { sws_freeContext(p); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using BsfPtr = std::unique_ptr<AVBSFContext, BsfDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
