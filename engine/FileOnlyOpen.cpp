/*
 * Opens a file in two passes: the first probes its bytes for a demuxer and closes it, the second
 * opens it again with that demuxer forced. RefusedDemuxer stands between them, so a refused format
 * never gets to read its header.
 */
#include "engine/FileOnlyOpen.h"

#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

// A video named film.mp4 or a subtitle file named film.srt may hold a playlist.
const char* const kRefusedFormats[] = {"hls", "dash", "concat", "sdp", "rtsp", "ffmetadata", "image2"};

} // namespace

AVDictionary* FileOnlyOptions()
{
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  return options;
}

bool RefusedDemuxer(const AVInputFormat* format)
{
  // A null format, left by a failed open or probe, is refused here too.
  if (!format || (format->flags & AVFMT_NOFILE))
    return true;
  for (const char* refused : kRefusedFormats)
    if (std::strcmp(format->name, refused) == 0)
      return true;
  return false;
}

FormatContextPtr OpenFileOnly(const std::string& path, bool streamInfo)
{
  AVIOContext* pb = nullptr;
  AVDictionary* options = FileOnlyOptions();
  const int opened = avio_open2(&pb, path.c_str(), AVIO_FLAG_READ, nullptr, &options);
  av_dict_free(&options);
  const AVInputFormat* format = nullptr;
  // The empty name keeps the file's extension from swaying the probe.
  if (opened >= 0 && av_probe_input_buffer2(pb, &format, "", nullptr, 0, 0) < 0)
    format = nullptr;
  avio_closep(&pb);
  if (RefusedDemuxer(format))
    return nullptr;
  AVFormatContext* raw = nullptr;
  // Built afresh, since the first open took its entries out of the dictionary.
  options = FileOnlyOptions();
  const int r = avformat_open_input(&raw, path.c_str(), format, &options);
  av_dict_free(&options);
  if (r < 0)
    return nullptr;
  FormatContextPtr context(raw);
  if (streamInfo && avformat_find_stream_info(context.get(), nullptr) < 0)
    return nullptr;
  return context;
}
