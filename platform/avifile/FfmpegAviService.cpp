#include "platform/avifile/FfmpegAviService.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QImage>

#include "platform/avifile/AviHeaderReader.h"
#include "platform/avifile/DibConverter.h"
#include "platform/avifile/FfmpegPtr.h"
#include "platform/avifile/FrameDecoder.h"
#include "platform/avifile/FrameIndex.h"
#include "platform/avifile/OpenProgress.h"
#include "platform/avifile/StreamMemory.h"

namespace {

// Watches libavformat while it opens a file: reports how far it has read, and stops its reads
// where no chunk can begin. Without an index where it expects one, libavformat looks for one
// header by header through whatever follows the data, which for a tail of zeros of a few
// gigabytes takes minutes; stopped there, it opens without an index and our walk builds one.
struct OpenWatch
{
  AVFormatContext* fmt = nullptr;
  std::vector<AviByteRange> holes;
  int64_t fileSize = 0;
  bool armed = false;
  bool cancelled = false;
};

int InterruptOpen(void* opaque)
{
  auto* watch = static_cast<OpenWatch*>(opaque);
  if (!watch->armed || !watch->fmt || !watch->fmt->pb)
    return 0;
  const int64_t at = watch->fmt->pb->pos; // where the read about to be made begins
  if (!ReportOpenProgress(at, watch->fileSize)) {
    watch->cancelled = true;
    return 1;
  }
  for (const AviByteRange& hole : watch->holes)
    if (at >= hole.from && at < hole.to)
      return 1;
  return 0;
}

} // namespace

struct FfmpegAviService::File
{
  ULONG refs = 1;
  std::string path;
  int64_t size = 0;
  AviHeader header;
  OpenWatch watch; // outlives fmt, whose reads call it
  FormatContextPtr fmt;
  std::vector<Stream*> streams; // the open stream object of each stream, or nullptr
};

struct FfmpegAviService::Stream
{
  ULONG refs = 1;
  File* file = nullptr;
  int number = 0;
  AVISTREAMINFOA info{};
  AVStream* av = nullptr; // libavformat's side of the stream, when it agrees with the header
  std::unique_ptr<FrameIndex> index;
  // One frame request at a time: the decoder, the converter and the demuxer's file position.
  std::mutex decoding;
  std::unique_ptr<FrameDecoder> decoder;
  bool decoderTried = false;
  DibConverter converter;
  // The frame memory of the last getter closed, handed to the next one: a 1080p bitmap is 8 MB,
  // and fresh memory of that size costs more page faults than the frame costs to decode. What it
  // holds is never read before a frame request has written it again.
  std::vector<uint32_t> spareDib;
};

struct FfmpegAviService::Getter
{
  Stream* stream = nullptr;
  std::vector<uint32_t> dib; // the packed bitmap GetFrame returns, in 32-bit words
};

namespace {

constexpr UINT kWriteModes = 0x0001 | 0x0002 | 0x1000; // OF_WRITE, OF_READWRITE, OF_CREATE

// The size of a regular file, -1 for anything else. A named pipe or a device is refused before
// anything opens it: opening a pipe waits for a writer, which would freeze the window.
int64_t RegularFileSize(const std::string& path)
{
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return -1;
  return static_cast<int64_t>(st.st_size);
}

RECT FrameRect(const AviStreamHeader& h)
{
  if (h.rcRight > h.rcLeft && h.rcBottom > h.rcTop)
    return RECT{h.rcLeft, h.rcTop, h.rcRight, h.rcBottom};
  if (!h.hasBitmapInfo)
    return RECT{0, 0, 0, 0};
  // |INT32_MIN| does not fit: such a height is damage, not a frame size.
  const int32_t height = h.biHeight == INT32_MIN ? 0 : (h.biHeight < 0 ? -h.biHeight : h.biHeight);
  return RECT{0, 0, h.biWidth, height};
}

} // namespace

FfmpegAviService::FfmpegAviService()
{
  // The tool shows no decoder chatter; damaged files are reported by results alone.
  av_log_set_level(AV_LOG_QUIET);
}

FfmpegAviService::~FfmpegAviService() = default;

void FfmpegAviService::FileInit() { ++uses_; }

void FfmpegAviService::FileExit()
{
  if (uses_ > 0)
    --uses_;
}

int FfmpegAviService::UseCount() const { return uses_; }

HRESULT FfmpegAviService::FileOpen(PAVIFILE* ppfile, const char* szFile, UINT uMode, const void*)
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
  if (!ReadAviHeader(file->path, file->header))
    return AVIERR_BADFORMAT;

  AVFormatContext* fmt = avformat_alloc_context();
  if (!fmt)
    return AVIERR_MEMORY;
  OpenWatch& watch = file->watch;
  watch.fmt = fmt;
  watch.holes = AviChunkHoles(file->path);
  watch.fileSize = file->size;
  watch.armed = true;
  fmt->interrupt_callback = AVIOInterruptCB{InterruptOpen, &watch};
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  // "file:" keeps a colon in the name from being read as another protocol.
  const std::string url = "file:" + file->path;
  const int r = avformat_open_input(&fmt, url.c_str(), av_find_input_format("avi"), &options);
  av_dict_free(&options);
  watch.armed = false;
  if (r < 0 || watch.cancelled) {
    avformat_close_input(&fmt); // after a failure, fmt is already freed and null
    return watch.cancelled ? AVIERR_USERABORT : AVIERR_BADFORMAT;
  }
  watch.fmt = fmt;
  if (fmt->pb) {
    // A read stopped by the watch leaves its error behind; the frame reads begin afresh.
    fmt->pb->error = 0;
    fmt->pb->eof_reached = 0;
  }
  file->fmt.reset(fmt);
  file->streams.assign(file->header.streams.size(), nullptr);

  File* raw = file.release();
  files_.Add(raw);
  *ppfile = reinterpret_cast<PAVIFILE>(raw);
  return AVIERR_OK;
}

HRESULT FfmpegAviService::FileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, DWORD fccType, LONG lParam)
{
  if (!ppavi)
    return AVIERR_BADPARAM;
  *ppavi = nullptr;
  File* file = FileOf(pfile);
  if (!file)
    return AVIERR_BADPARAM;

  int number = -1;
  LONG seen = 0;
  for (size_t k = 0; k < file->header.streams.size(); ++k) {
    if (fccType != 0 && file->header.streams[k].fccType != fccType)
      continue;
    if (seen++ == lParam) {
      number = static_cast<int>(k);
      break;
    }
  }
  if (number < 0 || lParam < 0)
    return AVIERR_NODATA;

  if (Stream* open = file->streams[static_cast<size_t>(number)]) {
    ++open->refs;
    *ppavi = reinterpret_cast<PAVISTREAM>(open);
    return AVIERR_OK;
  }

  const AviStreamHeader& h = file->header.streams[static_cast<size_t>(number)];
  auto stream = std::make_unique<Stream>();
  stream->file = file;
  stream->number = number;
  AVISTREAMINFOA& info = stream->info;
  info.fccType = h.fccType;
  info.fccHandler = h.fccHandler;
  info.dwFlags = h.dwFlags;
  info.wPriority = h.wPriority;
  info.wLanguage = h.wLanguage;
  info.dwScale = h.dwScale;
  info.dwRate = h.dwRate;
  info.dwStart = h.dwStart;
  info.dwLength = h.dwLength;
  info.dwInitialFrames = h.dwInitialFrames;
  info.dwSuggestedBufferSize = h.dwSuggestedBufferSize;
  info.dwQuality = h.dwQuality;
  info.dwSampleSize = h.dwSampleSize;
  info.rcFrame = FrameRect(h);

  AVFormatContext* fmt = file->fmt.get();
  if (static_cast<unsigned>(number) < fmt->nb_streams &&
      (fmt->streams[number]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) == (h.fccType == streamtypeVIDEO))
    stream->av = fmt->streams[number];
  if (h.fccType == streamtypeVIDEO) {
    bool intraOnly = false;
    if (stream->av) {
      const AVCodecDescriptor* d = avcodec_descriptor_get(stream->av->codecpar->codec_id);
      intraOnly = d && (d->props & AV_CODEC_PROP_INTRA_ONLY);
    }
    if (stream->av) {
      // Refused here, a stream too large for the machine fails as an open, before it fills it.
      const AVCodecParameters* par = stream->av->codecpar;
      if (EstimateStreamMemory(par->codec_id, par->width, par->height) > StreamMemoryBudget())
        return AVIERR_MEMORY;
    }
    try {
      stream->index = std::make_unique<FrameIndex>(
          FrameIndex::Build(stream->av, file->path, number, file->size, h.dwLength, intraOnly, h.palette));
    } catch (const std::bad_alloc&) {
      return AVIERR_MEMORY;
    }
    if (stream->index->Stopped())
      return AVIERR_USERABORT;
    info.dwLength = static_cast<DWORD>(stream->index->Positions());
  }

  ++file->refs; // the stream keeps its file
  Stream* raw = stream.release();
  file->streams[static_cast<size_t>(number)] = raw;
  streams_.Add(raw);
  *ppavi = reinterpret_cast<PAVISTREAM>(raw);
  return AVIERR_OK;
}

ULONG FfmpegAviService::ReleaseFile(File* f)
{
  const ULONG left = --f->refs;
  if (left == 0) {
    files_.Remove(f);
    delete f;
  }
  return left;
}

ULONG FfmpegAviService::ReleaseStream(Stream* s)
{
  const ULONG left = --s->refs;
  if (left == 0) {
    streams_.Remove(s);
    File* file = s->file;
    file->streams[static_cast<size_t>(s->number)] = nullptr;
    delete s; // the decoder reads through the file's demuxer: it goes first
    ReleaseFile(file);
  }
  return left;
}

ULONG FfmpegAviService::FileRelease(PAVIFILE pfile)
{
  File* f = FileOf(pfile);
  return f ? ReleaseFile(f) : 0;
}

ULONG FfmpegAviService::StreamRelease(PAVISTREAM pavi)
{
  Stream* s = StreamOf(pavi);
  return s ? ReleaseStream(s) : 0;
}

HRESULT FfmpegAviService::StreamInfo(PAVISTREAM pavi, AVISTREAMINFOA* psi, LONG lSize)
{
  Stream* s = StreamOf(pavi);
  if (!s || !psi || lSize < 0)
    return AVIERR_BADPARAM;
  std::memcpy(psi, &s->info, std::min<size_t>(static_cast<size_t>(lSize), sizeof(AVISTREAMINFOA)));
  return AVIERR_OK;
}

PGETFRAME FfmpegAviService::GetFrameOpen(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted)
{
  Stream* s = StreamOf(pavi);
  // Only the default decoded format is offered.
  if (!s || lpbiWanted || s->info.fccType != streamtypeVIDEO || !s->index)
    return nullptr;
  if (!s->decoderTried) {
    s->decoderTried = true;
    const AviStreamHeader& h = s->file->header.streams[static_cast<size_t>(s->number)];
    s->decoder = FrameDecoder::Create(s->file->fmt.get(), s->av, s->index.get(), h.palette);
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

void* FfmpegAviService::GetFrame(PGETFRAME pg, LONG lPos)
{
  Getter* g = GetterOf(pg);
  if (!g || lPos < 0 || static_cast<DWORD>(lPos) >= g->stream->info.dwLength)
    return nullptr;
  Stream* s = g->stream;
  std::lock_guard lock(s->decoding);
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

FrameImageResult FfmpegAviService::GetFrameImage(PGETFRAME pg, LONG lPos, QImage* image,
                                                 const std::function<bool()>& abandon)
{
  Getter* g = GetterOf(pg);
  if (!g || lPos < 0 || static_cast<DWORD>(lPos) >= g->stream->info.dwLength)
    return FrameImageResult::Failed;
  Stream* s = g->stream;
  std::lock_guard lock(s->decoding);
  FrameImageResult result = FrameImageResult::Delivered;
  try {
    const AVFrame* picture = s->decoder->Picture(lPos, abandon);
    if (!picture)
      result = s->decoder->Abandoned() ? FrameImageResult::Abandoned : FrameImageResult::Failed;
    else if (image)
      s->converter.Convert(picture, s->av->codecpar->codec_id, *image);
  } catch (const std::bad_alloc&) {
    // As for the packed frame: out of memory is a frame not delivered, never an error.
    result = FrameImageResult::Failed;
  }
  s->decoder->ReleasePicture();
  return result;
}

HRESULT FfmpegAviService::GetFrameClose(PGETFRAME pg)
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
