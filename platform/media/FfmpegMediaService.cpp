#include "platform/media/FfmpegMediaService.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QImage>

#include "platform/avifile/DibConverter.h"
#include "platform/avifile/FfmpegPtr.h"
#include "platform/avifile/OpenProgress.h"
#include "platform/avifile/StreamMemory.h"
#include "platform/media/MediaDecoder.h"
#include "platform/media/MediaOpenWatch.h"
#include "platform/media/Mp4SampleTables.h"
#include "platform/media/PacketTable.h"
#include "platform/media/StreamPictureSize.h"

struct FfmpegMediaService::File
{
  ULONG refs = 1;
  std::string path;
  int64_t size = 0;
  MediaOpenWatch watch; // outlives fmt, whose reads call it
  FormatContextPtr fmt;
  std::vector<AVStream*> listed;   // the streams the file offers, in container order
  std::vector<Stream*> open;       // the open stream object of each, or nullptr
};

struct FfmpegMediaService::Stream
{
  ULONG refs = 1;
  File* file = nullptr;
  size_t number = 0;
  AVISTREAMINFOA info{};
  AVStream* av = nullptr;
  int width = 0;  // the size of the stream's pictures, which the container may misstate
  int height = 0;
  PacketTable table;
  std::unique_ptr<MediaDecoder> decoder;
  bool decoderTried = false;
  DibConverter converter;
  std::vector<uint32_t> spareDib; // frame memory of the last getter closed, for the next one
};

struct FfmpegMediaService::Getter
{
  Stream* stream = nullptr;
  std::vector<uint32_t> dib;
};

namespace {

constexpr UINT kWriteModes = 0x0001 | 0x0002 | 0x1000; // OF_WRITE, OF_READWRITE, OF_CREATE
constexpr DWORD kStreamTypeText = MakeFourCC('t', 'x', 't', 's');
constexpr DWORD kStreamTypeData = MakeFourCC('d', 'a', 't', 's');

// Demuxers that open further files or addresses named inside the file: a video file must not
// make the program read what its author chooses elsewhere.
const char* const kRefusedFormats[] = {"hls", "dash", "concat", "sdp", "rtsp", "ffmetadata", "image2"};

int64_t RegularFileSize(const std::string& path)
{
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return -1;
  return static_cast<int64_t>(st.st_size);
}

AVDictionary* FileOnlyOptions()
{
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  return options;
}

// The demuxer the file's bytes call for, judged without its name; its reads are watched.
const AVInputFormat* ProbeContent(const std::string& url, MediaOpenWatch& watch, int64_t size)
{
  AVIOContext* pb = nullptr;
  AVDictionary* options = FileOnlyOptions();
  const AVIOInterruptCB callback = watch.Callback();
  watch.Arm(&pb, size);
  const int r = avio_open2(&pb, url.c_str(), AVIO_FLAG_READ, &callback, &options);
  av_dict_free(&options);
  const AVInputFormat* format = nullptr;
  if (r >= 0 && av_probe_input_buffer2(pb, &format, "", nullptr, 0, 0) < 0)
    format = nullptr;
  watch.Disarm();
  avio_closep(&pb);
  if (!format)
    return nullptr;
  for (const char* refused : kRefusedFormats)
    if (std::strcmp(format->name, refused) == 0)
      return nullptr;
  if (format->flags & AVFMT_NOFILE)
    return nullptr;
  return format;
}

bool IsMovFamily(const AVInputFormat* format)
{
  return std::strncmp(format->name, "mov,", 4) == 0;
}

// Watches the reads of a file's demuxer for the life of the object; the reads that follow start
// without the error a stopped read leaves behind.
class WatchedReads
{
public:
  WatchedReads(MediaOpenWatch& watch, AVFormatContext* fmt, int64_t size) : watch_(watch), fmt_(fmt)
  {
    watch_.Arm(&fmt_->pb, size);
  }
  ~WatchedReads()
  {
    watch_.Disarm();
    if (fmt_->pb) {
      fmt_->pb->error = 0;
      fmt_->pb->eof_reached = 0;
    }
  }
  WatchedReads(const WatchedReads&) = delete;
  WatchedReads& operator=(const WatchedReads&) = delete;

private:
  MediaOpenWatch& watch_;
  AVFormatContext* fmt_;
};

DWORD TypeOf(const AVStream* st)
{
  switch (st->codecpar->codec_type) {
  case AVMEDIA_TYPE_VIDEO: return streamtypeVIDEO;
  case AVMEDIA_TYPE_AUDIO: return streamtypeAUDIO;
  case AVMEDIA_TYPE_SUBTITLE: return kStreamTypeText;
  default: return kStreamTypeData;
  }
}

// The average frame rate: the container's where it states one, else the shown pictures over
// their time span.
AVRational FrameRate(const AVStream* st, const PacketTable& table)
{
  if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
    return st->avg_frame_rate;
  int64_t low = INT64_MAX, high = INT64_MIN;
  for (const MediaPacket& p : table.Packets())
    if (p.shown && p.ptsKnown && p.pts != AV_NOPTS_VALUE) {
      low = std::min(low, p.pts);
      high = std::max(high, p.pts);
    }
  if (table.Frames() > 1 && high > low && st->time_base.num > 0 && st->time_base.den > 0) {
    AVRational r{};
    // (frames - 1) intervals over (high - low) ticks of num/den seconds.
    av_reduce(&r.num, &r.den, int64_t{table.Frames() - 1} * st->time_base.den,
              (high - low) * st->time_base.num, INT32_MAX);
    if (r.num > 0 && r.den > 0)
      return r;
  }
  if (st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0)
    return st->r_frame_rate;
  return AVRational{0, 1};
}

} // namespace

FfmpegMediaService::FfmpegMediaService()
{
  av_log_set_level(AV_LOG_QUIET);
}

FfmpegMediaService::~FfmpegMediaService() = default;

void FfmpegMediaService::FileInit() { ++uses_; }

void FfmpegMediaService::FileExit()
{
  if (uses_ > 0)
    --uses_;
}

int FfmpegMediaService::UseCount() const { return uses_; }

bool FfmpegMediaService::Owns(const void* h) const
{
  return files_.Has(h) || streams_.Has(h) || getters_.Has(h);
}


HRESULT FfmpegMediaService::FileOpen(PAVIFILE* ppfile, const char* szFile, UINT uMode, const void*)
{
  if (!ppfile)
    return AVIERR_BADPARAM;
  *ppfile = nullptr;
  if (!szFile || !*szFile || (uMode & kWriteModes))
    return AVIERR_FILEOPEN;

  auto file = std::make_unique<File>();
  file->path = szFile;
  file->size = RegularFileSize(file->path);
  if (file->size < 0)
    return AVIERR_FILEOPEN;
  SteadyOpenProgress steady;
  if (!ReportOpenProgress(0, file->size))
    return AVIERR_USERABORT;
  // "file:" keeps a colon in the name from being read as another protocol.
  const std::string url = "file:" + file->path;
  MediaOpenWatch& watch = file->watch;
  const AVInputFormat* format = ProbeContent(url, watch, file->size);
  if (watch.Cancelled())
    return AVIERR_USERABORT;
  if (!format)
    return AVIERR_BADFORMAT;
  // libavformat builds its index of an MP4 while it opens it, from whatever its tables claim.
  if (IsMovFamily(format)) {
    switch (CheckMp4SampleTables(file->path, file->size, StreamMemoryBudget())) {
    case SampleTableVerdict::Fits: break;
    case SampleTableVerdict::Overclaims: return AVIERR_BADFORMAT;
    case SampleTableVerdict::OverBudget: return AVIERR_MEMORY;
    case SampleTableVerdict::Stopped: return AVIERR_USERABORT;
    }
  }

  AVFormatContext* fmt = avformat_alloc_context();
  if (!fmt)
    return AVIERR_MEMORY;
  fmt->interrupt_callback = watch.Callback();
  AVDictionary* options = FileOnlyOptions();
  watch.Arm(&fmt->pb, file->size);
  const int r = avformat_open_input(&fmt, url.c_str(), format, &options);
  watch.Disarm(); // after a failure, fmt is freed and null
  av_dict_free(&options);
  if (r < 0)
    return watch.Cancelled() ? AVIERR_USERABORT : AVIERR_BADFORMAT;
  file->fmt.reset(fmt);
  WatchedReads reads(watch, fmt, file->size);

  // Containers that state the picture size in their header need no trial decode.
  bool needInfo = fmt->nb_streams == 0;
  for (unsigned k = 0; k < fmt->nb_streams; ++k) {
    const AVCodecParameters* par = fmt->streams[k]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && (par->width <= 0 || par->height <= 0))
      needInfo = true;
  }
  if (needInfo && avformat_find_stream_info(fmt, nullptr) < 0)
    return watch.Cancelled() ? AVIERR_USERABORT : AVIERR_BADFORMAT;
  if (watch.Cancelled())
    return AVIERR_USERABORT;

  bool video = false;
  for (unsigned k = 0; k < fmt->nb_streams; ++k) {
    AVStream* st = fmt->streams[k];
    if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
      continue; // cover art is a picture about the file, not its video
    video = video || st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    file->listed.push_back(st);
  }
  if (!video)
    return AVIERR_BADFORMAT;
  file->open.assign(file->listed.size(), nullptr);

  File* raw = file.release();
  files_.Add(raw);
  *ppfile = reinterpret_cast<PAVIFILE>(raw);
  return AVIERR_OK;
}

HRESULT FfmpegMediaService::FileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, DWORD fccType, LONG lParam)
{
  if (!ppavi)
    return AVIERR_BADPARAM;
  *ppavi = nullptr;
  File* file = FileOf(pfile);
  if (!file)
    return AVIERR_BADPARAM;
  if (lParam < 0)
    return AVIERR_NODATA;

  size_t number = file->listed.size();
  LONG seen = 0;
  for (size_t k = 0; k < file->listed.size(); ++k) {
    if (fccType != 0 && TypeOf(file->listed[k]) != fccType)
      continue;
    if (seen++ == lParam) {
      number = k;
      break;
    }
  }
  if (number == file->listed.size())
    return AVIERR_NODATA;

  if (Stream* open = file->open[number]) {
    ++open->refs;
    *ppavi = reinterpret_cast<PAVISTREAM>(open);
    return AVIERR_OK;
  }

  AVStream* st = file->listed[number];
  auto stream = std::make_unique<Stream>();
  stream->file = file;
  stream->number = number;
  stream->av = st;
  AVISTREAMINFOA& info = stream->info;
  info.fccType = TypeOf(st);
  info.fccHandler = st->codecpar->codec_tag;
  info.dwScale = 1;
  if (info.fccType == streamtypeVIDEO) {
    SteadyOpenProgress steady;
    {
      WatchedReads reads(file->watch, file->fmt.get(), file->size);
      if (!PacketTable::FromIndex(file->fmt.get(), st, file->path, file->size, stream->table) &&
          !PacketTable::FromScan(file->fmt.get(), st, file->size, stream->table))
        return AVIERR_USERABORT; // the scan was stopped
      stream->width = st->codecpar->width;
      stream->height = st->codecpar->height;
      StreamPictureSize(file->fmt.get(), st, stream->table, stream->width, stream->height);
      if (file->watch.Cancelled())
        return AVIERR_USERABORT;
    }
    // Refused here, a stream too large for the machine fails as an open, before it fills it.
    if (EstimateStreamMemory(st->codecpar->codec_id, stream->width, stream->height) > StreamMemoryBudget())
      return AVIERR_MEMORY;
    const AVRational rate = FrameRate(st, stream->table);
    info.dwRate = static_cast<DWORD>(rate.num);
    info.dwScale = static_cast<DWORD>(rate.den);
    info.dwLength = static_cast<DWORD>(stream->table.Frames());
    info.dwSuggestedBufferSize = static_cast<DWORD>(stream->table.LargestPacket());
    info.rcFrame = RECT{0, 0, stream->width, stream->height};
  }
  if (const AVDictionaryEntry* title = av_dict_get(st->metadata, "title", nullptr, 0))
    std::strncpy(info.szName, title->value, sizeof info.szName - 1);

  ++file->refs; // the stream keeps its file
  Stream* raw = stream.release();
  file->open[number] = raw;
  streams_.Add(raw);
  *ppavi = reinterpret_cast<PAVISTREAM>(raw);
  return AVIERR_OK;
}

ULONG FfmpegMediaService::ReleaseFile(File* f)
{
  const ULONG left = --f->refs;
  if (left == 0) {
    files_.Remove(f);
    delete f;
  }
  return left;
}

ULONG FfmpegMediaService::ReleaseStream(Stream* s)
{
  const ULONG left = --s->refs;
  if (left == 0) {
    streams_.Remove(s);
    File* file = s->file;
    file->open[s->number] = nullptr;
    delete s; // the decoder reads through the file's demuxer: it goes first
    ReleaseFile(file);
  }
  return left;
}

ULONG FfmpegMediaService::FileRelease(PAVIFILE pfile)
{
  File* f = FileOf(pfile);
  return f ? ReleaseFile(f) : 0;
}

ULONG FfmpegMediaService::StreamRelease(PAVISTREAM pavi)
{
  Stream* s = StreamOf(pavi);
  return s ? ReleaseStream(s) : 0;
}

HRESULT FfmpegMediaService::StreamInfo(PAVISTREAM pavi, AVISTREAMINFOA* psi, LONG lSize)
{
  Stream* s = StreamOf(pavi);
  if (!s || !psi || lSize < 0)
    return AVIERR_BADPARAM;
  std::memcpy(psi, &s->info, std::min<size_t>(static_cast<size_t>(lSize), sizeof(AVISTREAMINFOA)));
  return AVIERR_OK;
}

PGETFRAME FfmpegMediaService::GetFrameOpen(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted)
{
  Stream* s = StreamOf(pavi);
  if (!s || lpbiWanted || s->info.fccType != streamtypeVIDEO)
    return nullptr;
  if (!s->decoderTried) {
    s->decoderTried = true;
    s->decoder = MediaDecoder::Create(s->file->fmt.get(), s->av, &s->table, s->width, s->height);
  }
  if (!s->decoder)
    return nullptr;
  auto getter = std::make_unique<Getter>();
  getter->stream = s;
  getter->dib = std::move(s->spareDib);
  s->spareDib.clear();
  ++s->refs; // the getter keeps its stream
  Getter* raw = getter.release();
  getters_.Add(raw);
  return reinterpret_cast<PGETFRAME>(raw);
}

void* FfmpegMediaService::GetFrame(PGETFRAME pg, LONG lPos)
{
  Getter* g = GetterOf(pg);
  if (!g || lPos < 0 || static_cast<DWORD>(lPos) >= g->stream->info.dwLength)
    return nullptr;
  Stream* s = g->stream;
  bool ok = false;
  try {
    const AVFrame* picture = s->decoder->Picture(lPos);
    ok = picture && s->converter.Convert(picture, s->av->codecpar->codec_id, g->dib);
  } catch (const std::bad_alloc&) {
    // A picture the memory left cannot hold is a frame not delivered; the stream stays usable.
    ok = false;
  }
  s->decoder->ReleasePicture();
  return ok ? g->dib.data() : nullptr;
}

FrameImageResult FfmpegMediaService::GetFrameImage(PGETFRAME pg, LONG lPos, QImage* image,
                                                   const std::function<bool()>&)
{
  Getter* g = GetterOf(pg);
  if (!g || lPos < 0 || static_cast<DWORD>(lPos) >= g->stream->info.dwLength)
    return FrameImageResult::Failed;
  // Converted once, straight into the caller's picture; without one (reading ahead) the picture
  // is only decoded, and the decoder keeps it among its latest for the request that follows.
  Stream* s = g->stream;
  FrameImageResult result = FrameImageResult::Delivered;
  try {
    const AVFrame* picture = s->decoder->Picture(lPos);
    if (!picture)
      result = FrameImageResult::Failed;
    else if (image)
      s->converter.Convert(picture, s->av->codecpar->codec_id, *image);
  } catch (const std::bad_alloc&) {
    result = FrameImageResult::Failed;
  }
  s->decoder->ReleasePicture();
  return result;
}

HRESULT FfmpegMediaService::GetFrameClose(PGETFRAME pg)
{
  Getter* g = GetterOf(pg);
  if (!g)
    return AVIERR_BADPARAM;
  getters_.Remove(g);
  Stream* s = g->stream;
  if (s->spareDib.capacity() < g->dib.capacity())
    s->spareDib = std::move(g->dib);
  delete g;
  ReleaseStream(s);
  return AVIERR_OK;
}
