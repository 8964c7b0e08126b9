#include "avifile/FfmpegAviService.h"


#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <QImage>

#include "engine/VideoFile.h"
#include "engine/source/VideoSource.h"

struct FfmpegAviService::File
{
  // Counted from several threads: an export and the scrub bar's previews open and close getters
  // beside the window's.
  std::atomic<ULONG> refs {1};
  std::unique_ptr<VideoFile> video;
  std::vector<Stream*> streams; // the open stream object of each stream, or nullptr
};

struct FfmpegAviService::Stream
{
  std::atomic<ULONG> refs {1}; // counted from several threads, as File's
  File* file = nullptr;
  size_t number = 0;
  AVISTREAMINFOA info{};
  std::unique_ptr<VideoSource> source;
  // The frame memory of the last getter closed, handed to the next one: a 1080p bitmap is 8 MB,
  // and fresh memory of that size costs more page faults than the frame costs to decode. What it
  // holds is never read before a frame request has written it again.
  std::vector<uint32_t> spareDib;
  std::mutex sparing; // for spareDib: getters open and close on several threads
};

struct FfmpegAviService::Getter
{
  Stream* stream = nullptr;
  FrameReader* reader = nullptr;     // the stream's, or own
  std::unique_ptr<FrameReader> own;  // a decoder of its own, beside the stream's
  std::vector<uint32_t> dib;    // the packed bitmap GetFrame returns, in 32-bit words
  QImage picture;               // the picture GetFrame packs into dib
  std::mutex packing;           // for dib and picture, from the decode to the packed bitmap

  std::mutex choosing; // for options, which the window changes while the getter decodes
  TPictureOptions options;
  TPictureOptions Options()
  {
    std::lock_guard lock(choosing);
    return options;
  }
};

namespace {

constexpr UINT kWriteModes = 0x0001 | 0x0002 | 0x1000; // OF_WRITE, OF_READWRITE, OF_CREATE

HRESULT ResultOf(FrameError e)
{
  switch (e) {
  case FrameError::None: return AVIERR_OK;
  case FrameError::FileOpen: return AVIERR_FILEOPEN;
  case FrameError::BadFormat: return AVIERR_BADFORMAT;
  case FrameError::NoStream: return AVIERR_NODATA;
  case FrameError::Memory: return AVIERR_MEMORY;
  case FrameError::Cancelled: return AVIERR_USERABORT;
  }
  return AVIERR_BADFORMAT;
}

void FillInfo(const StreamRecord& r, AVISTREAMINFOA& info)
{
  info = AVISTREAMINFOA{};
  info.fccType = r.type;
  info.fccHandler = r.handler;
  info.dwFlags = r.flags;
  info.wPriority = r.priority;
  info.wLanguage = r.language;
  info.dwScale = r.scale;
  info.dwRate = r.rate;
  info.dwStart = r.start;
  info.dwLength = r.length;
  info.dwInitialFrames = r.initialFrames;
  info.dwSuggestedBufferSize = r.suggestedBufferSize;
  info.dwQuality = r.quality;
  info.dwSampleSize = r.sampleSize;
  info.rcFrame = RECT{r.left, r.top, r.right, r.bottom};
  std::memcpy(info.szName, r.name.data(), std::min(r.name.size(), sizeof info.szName - 1));
}

// Writes picture (32 bits a pixel, upright) into dib as a packed bitmap: the 40-byte header, then
// bottom-up rows of B, G, R, 255.
void PackPicture(const QImage& picture, std::vector<uint32_t>& dib)
{
  const QImage rgb = picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
  const int w = rgb.width();
  const int h = rgb.height();
  constexpr size_t kHeaderWords = sizeof(BITMAPINFOHEADER) / sizeof(uint32_t);
  dib.resize(kHeaderWords + static_cast<size_t>(w) * static_cast<size_t>(h));
  BITMAPINFOHEADER bih{};
  bih.biSize = sizeof(BITMAPINFOHEADER);
  bih.biWidth = w;
  bih.biHeight = h;
  bih.biPlanes = 1;
  bih.biBitCount = 32;
  bih.biCompression = BI_RGB;
  bih.biSizeImage = static_cast<DWORD>(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  std::memcpy(dib.data(), &bih, sizeof bih);
  for (int y = 0; y < h; ++y)
    std::memcpy(dib.data() + kHeaderWords + static_cast<size_t>(w) * static_cast<size_t>(h - 1 - y),
                rgb.constScanLine(y), static_cast<size_t>(w) * 4);
}

// What a request for small pictures of a frame tells its caller.
FrameImageResult LumaResult(FrameOutcome outcome)
{
  switch (outcome) {
  case FrameOutcome::Made: return FrameImageResult::Delivered;
  case FrameOutcome::Abandoned: return FrameImageResult::Abandoned;
  case FrameOutcome::Unmade:
  case FrameOutcome::Failed: break;
  }
  return FrameImageResult::Failed;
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
  FrameError error = FrameError::None;
  try {
    file->video = OpenVideoFile(szFile, error);
  } catch (const std::bad_alloc&) {
    return AVIERR_MEMORY;
  }
  if (!file->video)
    return ResultOf(error);
  file->streams.assign(file->video->StreamCount(), nullptr);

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
  if (lParam < 0)
    return AVIERR_NODATA;

  size_t number = file->streams.size();
  LONG seen = 0;
  for (size_t k = 0; k < file->streams.size(); ++k) {
    if (fccType != 0 && file->video->StreamType(k) != fccType)
      continue;
    if (seen++ == lParam) {
      number = k;
      break;
    }
  }
  if (number == file->streams.size())
    return AVIERR_NODATA;

  if (Stream* open = file->streams[number]) {
    ++open->refs;
    *ppavi = reinterpret_cast<PAVISTREAM>(open);
    return AVIERR_OK;
  }

  auto stream = std::make_unique<Stream>();
  stream->file = file;
  stream->number = number;
  try {
    std::unique_ptr<StreamSource> opened;
    const FrameError error = file->video->OpenStream(number, opened);
    if (error != FrameError::None)
      return ResultOf(error);
    stream->source = std::make_unique<VideoSource>(std::move(opened));
  } catch (const std::bad_alloc&) {
    // An index the memory left cannot hold fails the open; nothing of it stays.
    return AVIERR_MEMORY;
  }
  FillInfo(stream->source->Record(), stream->info);

  ++file->refs; // the stream keeps its file
  Stream* raw = stream.release();
  file->streams[number] = raw;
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
    file->streams[s->number] = nullptr;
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

int64_t FfmpegAviService::FrameStart(PAVISTREAM pavi, LONG lPos)
{
  Stream* s = StreamOf(pavi);
  // The times are the index's, fixed at open: no lock, no wait for a decode.
  return s && lPos >= 0 ? s->source->FrameStart(lPos) : -1;
}

PGETFRAME FfmpegAviService::GetFrameOpen(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted)
{
  Stream* s = StreamOf(pavi);
  // Only the default decoded format is offered.
  if (!s || lpbiWanted || s->info.fccType != streamtypeVIDEO)
    return nullptr;
  FrameReader* reader = s->source->OwnReader();
  if (!reader)
    return nullptr;
  auto getter = std::make_unique<Getter>();
  getter->stream = s;
  getter->reader = reader;
  {
    std::lock_guard lock(s->sparing);
    getter->dib = std::move(s->spareDib);
    s->spareDib.clear();
  }
  return AddGetter(std::move(getter));
}

PGETFRAME FfmpegAviService::GetFrameOpenOwn(PAVISTREAM pavi)
{
  return OwnGetter(StreamOf(pavi), VideoSource::ReaderKind::Apart);
}

PGETFRAME FfmpegAviService::GetFrameOpenSpare(PAVISTREAM pavi)
{
  return OwnGetter(StreamOf(pavi), VideoSource::ReaderKind::Spare);
}

PGETFRAME FfmpegAviService::GetFrameOpenRough(PAVISTREAM pavi)
{
  return OwnGetter(StreamOf(pavi), VideoSource::ReaderKind::Rough);
}

PGETFRAME FfmpegAviService::OwnGetter(Stream* s, VideoSource::ReaderKind kind)
{
  if (!s)
    return nullptr;
  auto getter = std::make_unique<Getter>();
  getter->stream = s;
  getter->own = s->source->NewReader(kind);
  if (!getter->own)
    return nullptr;
  getter->reader = getter->own.get();
  return AddGetter(std::move(getter));
}

PGETFRAME FfmpegAviService::AddGetter(std::unique_ptr<Getter> getter)
{
  ++getter->stream->refs; // the getter keeps its stream
  Getter* raw = getter.release();
  getters_.Add(raw);
  return reinterpret_cast<PGETFRAME>(raw);
}

void* FfmpegAviService::GetFrame(PGETFRAME pg, LONG lPos)
{
  Getter* g = GetterOf(pg);
  if (!g || lPos < 0 || static_cast<DWORD>(lPos) >= g->stream->info.dwLength)
    return nullptr;
  const TPictureOptions options = g->Options();
  std::lock_guard lock(g->packing);
  bool ok = false;
  if (options.StoredPixels) {
    ok = g->stream->source->StoredPixels(*g->reader, lPos, g->dib) == FrameOutcome::Made;
  } else if (g->stream->source->Image(*g->reader, lPos, options, {}, &g->picture) == FrameOutcome::Made) {
    try {
      PackPicture(g->picture, g->dib);
      ok = true;
    } catch (const std::bad_alloc&) {
      // A picture the memory left cannot hold is a frame not delivered; the stream stays usable.
    }
  }
  return ok ? g->dib.data() : nullptr;
}

FrameImageResult FfmpegAviService::GetFrameImage(PGETFRAME pg, LONG lPos, QImage* image,
                                                 const std::function<bool()>& abandon)
{
  Getter* g = GetterOf(pg);
  if (!g || lPos < 0 || static_cast<DWORD>(lPos) >= g->stream->info.dwLength)
    return FrameImageResult::Failed;
  // Converted once, straight into the caller's picture; without one (reading ahead) the picture
  // is only decoded, and kept for the request that follows.
  switch (g->stream->source->Image(*g->reader, lPos, g->Options(), abandon, image)) {
  case FrameOutcome::Made:
  case FrameOutcome::Unmade: return FrameImageResult::Delivered;
  case FrameOutcome::Abandoned: return FrameImageResult::Abandoned;
  case FrameOutcome::Failed: break;
  }
  return FrameImageResult::Failed;
}

HRESULT FfmpegAviService::GetFrameClose(PGETFRAME pg)
{
  Getter* g = GetterOf(pg);
  if (!g)
    return AVIERR_BADPARAM;
  getters_.Remove(g);
  Stream* s = g->stream;
  {
    std::lock_guard lock(s->sparing);
    if (s->spareDib.capacity() < g->dib.capacity())
      s->spareDib = std::move(g->dib);
  }
  delete g;
  ReleaseStream(s);
  return AVIERR_OK;
}

HRESULT FfmpegAviService::PictureInfo(PAVISTREAM pavi, TStreamPicture* info)
{
  Stream* s = StreamOf(pavi);
  if (!s || !info || s->info.fccType != streamtypeVIDEO)
    return AVIERR_BADPARAM;
  *info = s->source->Describe();
  return AVIERR_OK;
}

void FfmpegAviService::GetFrameSetOptions(PGETFRAME pg, const TPictureOptions& options)
{
  Getter* g = GetterOf(pg);
  if (!g)
    return;
  std::lock_guard lock(g->choosing);
  g->options = options;
}

LONG FfmpegAviService::FindSample(PAVISTREAM pavi, LONG lPos, LONG lFlags)
{
  Stream* s = StreamOf(pavi);
  if (!s || lPos < 0 || !(lFlags & (FIND_NEXT | FIND_PREV)))
    return -1;
  const LONG length = static_cast<LONG>(std::min<DWORD>(s->info.dwLength, INT32_MAX));
  if ((lFlags & FIND_ANY) || !(lFlags & FIND_KEY)) {
    if (lFlags & FIND_PREV)
      return length > 0 ? std::min(lPos, length - 1) : -1;
    return lPos < length ? lPos : -1;
  }
  // The key frames are the index's, fixed at open: no lock, no wait for a decode.
  const std::vector<int32_t>& keys = s->source->KeyFrames();
  if (lFlags & FIND_PREV) {
    auto it = std::upper_bound(keys.begin(), keys.end(), lPos);
    return it == keys.begin() ? -1 : *(it - 1);
  }
  auto it = std::lower_bound(keys.begin(), keys.end(), lPos);
  return it == keys.end() || *it >= length ? -1 : *it;
}

FrameImageResult FfmpegAviService::GetFrameLuma(PGETFRAME pg, LONG lPos, int width, int height, uint8_t* out,
                                                const std::function<bool()>& abandon)
{
  Getter* g = GetterOf(pg);
  if (!g || !out || width <= 0 || height <= 0 || lPos < 0 || static_cast<DWORD>(lPos) >= g->stream->info.dwLength)
    return FrameImageResult::Failed;
  return LumaResult(g->stream->source->Luma(*g->reader, lPos, width, height, out, 0, 0, nullptr, abandon));
}

FrameImageResult FfmpegAviService::GetFrameLumaColour(PGETFRAME pg, LONG lPos, int width, int height, uint8_t* out,
                                                      int colourWidth, int colourHeight, uint8_t* colour,
                                                      const std::function<bool()>& abandon)
{
  Getter* g = GetterOf(pg);
  if (!g || !out || !colour || colourWidth <= 0 || colourHeight <= 0 || width <= 0 || height <= 0 || lPos < 0 ||
      static_cast<DWORD>(lPos) >= g->stream->info.dwLength)
    return FrameImageResult::Failed;
  return LumaResult(
    g->stream->source->Luma(*g->reader, lPos, width, height, out, colourWidth, colourHeight, colour, abandon));
}
