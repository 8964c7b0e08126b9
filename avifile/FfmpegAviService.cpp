#include "avifile/FfmpegAviService.h"


#include <algorithm>
#include <cstring>
#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <QImage>

#include "engine/picture/DibConverter.h"
#include "engine/FfmpegPtr.h"
#include "engine/memory/FrameCache.h"
#include "engine/memory/MemoryClaim.h"
#include "engine/picture/SmallLuma.h"
#include "engine/VideoFile.h"
#include "engine/picture/PictureMaker.h"
#include "engine/subtitles/SubtitleOverlay.h"
#include "engine/index/AviVideoFile.h"
#include "engine/index/PacketVideoFile.h"

struct FfmpegAviService::File
{
  // Counted from several threads: an export and the scrub bar's previews open and close getters
  // beside the window's.
  std::atomic<ULONG> refs {1};
  std::unique_ptr<VideoFile> video;
  std::vector<Stream*> streams; // the open stream object of each stream, or nullptr
};

// One decoder and what goes with it: a frame request at a time holds its lock, for the decoder,
// the converter and the reader's place in the file.
struct FfmpegAviService::Reader
{
  std::mutex decoding;
  MemoryClaim claim; // what the decoder may need, of the process's budget; let go after it
  std::unique_ptr<PictureDecoder> decoder;
  PictureMaker maker;
  DibConverter converter; // the stored pixels straight into a packed bitmap
  SmallLuma luma;         // small pictures of brightness, for comparing frames
};

struct FfmpegAviService::Stream
{
  std::atomic<ULONG> refs {1}; // counted from several threads, as File's
  File* file = nullptr;
  size_t number = 0;
  AVISTREAMINFOA info{};
  std::unique_ptr<StreamSource> source;
  // The decoder of the stream's getters, made with the first of them.
  Reader reader;
  bool decoderTried = false;
  std::mutex opening;
  // The frame memory of the last getter closed, handed to the next one: a 1080p bitmap is 8 MB,
  // and fresh memory of that size costs more page faults than the frame costs to decode. What it
  // holds is never read before a frame request has written it again.
  std::vector<uint32_t> spareDib;
  std::mutex sparing; // for spareDib: getters open and close on several threads
  // How the stream's pictures are shown, learned from the stream and the first frame decoded;
  // taken with a reader's decoding lock held, never the other way round.
  std::mutex describing;
  bool described = false;
  TStreamPicture description;

  // Whether the stream's decoder is made, making it with the first call (a lack of memory is
  // tried again at the next one).
  bool HasDecoder()
  {
    std::lock_guard lock(opening);
    if (!decoderTried) {
      decoderTried = true;
      try {
        reader.decoder = source->NewDecoder();
        // The stream's own decoder is counted whatever is left: nothing runs without it.
        if (reader.decoder)
          reader.claim = MemoryClaim::Take(source->DecoderMemory());
      } catch (const std::bad_alloc&) {
        decoderTried = false;
      }
    }
    return reader.decoder != nullptr;
  }

  // The description, made from the stream and picture the first time.
  TStreamPicture Described(const AVFrame* picture)
  {
    std::lock_guard lock(describing);
    if (!described) {
      description = DescribeStreamPicture(source->Demuxed(), picture);
      if (description.StoredWidth <= 0 || description.StoredHeight <= 0) {
        description.StoredWidth = description.DisplayWidth = info.rcFrame.right;
        description.StoredHeight = description.DisplayHeight = info.rcFrame.bottom;
      }
      described = picture != nullptr;
    }
    return description;
  }
};

struct FfmpegAviService::Getter
{
  Stream* stream = nullptr;
  Reader* reader = nullptr;     // the stream's, or own
  std::unique_ptr<Reader> own;  // a decoder of its own, beside the stream's
  std::vector<uint32_t> dib;    // the packed bitmap GetFrame returns, in 32-bit words
  QImage picture;               // the picture GetFrame packs into dib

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

// Frame p's neighbours, where the picture wants them as context (deinterlacing): copies by
// reference, since the decoder's picture is only good until its next call. Lets go of the
// decoder's picture. false when abandon said true meanwhile.
bool Neighbours(PictureDecoder& decoder, int32_t p, uint32_t length, const std::function<bool()>& abandon,
                FramePtr& previous, FramePtr& next)
{
  const auto take = [&](int32_t q, FramePtr& into) {
    if (q < 0 || static_cast<uint32_t>(q) >= length)
      return true;
    const AVFrame* neighbour = decoder.Picture(q, abandon);
    if (neighbour)
      into.reset(av_frame_clone(neighbour));
    const bool abandoned = !neighbour && decoder.Abandoned();
    decoder.ReleasePicture();
    return !abandoned;
  };
  return take(p - 1, previous) && take(p + 1, next);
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

} // namespace

// Makes the picture of frame p, which the decoder has just given as picture, into image with the
// getter's options; false when it cannot be converted or (Abandoned) abandon said so while the
// neighbours were decoded.
static bool MakePicture(FfmpegAviService::Stream& s, FfmpegAviService::Reader& r, const AVFrame* picture,
                        int32_t p, const TPictureOptions& options, const std::function<bool()>& abandon,
                        QImage& image, bool& abandoned);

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
    // An AVI file goes to our own reader as it always has; every other file to libavformat.
    file->video = StartsAsAvi(szFile) ? OpenAviFile(szFile, error) : OpenPacketFile(szFile, error);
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
    const FrameError error = file->video->OpenStream(number, stream->source);
    if (error != FrameError::None)
      return ResultOf(error);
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
  if (!s->HasDecoder())
    return nullptr;
  auto getter = std::make_unique<Getter>();
  getter->stream = s;
  getter->reader = &s->reader;
  {
    std::lock_guard lock(s->sparing);
    getter->dib = std::move(s->spareDib);
    s->spareDib.clear();
  }
  return AddGetter(std::move(getter));
}

PGETFRAME FfmpegAviService::GetFrameOpenOwn(PAVISTREAM pavi)
{
  Stream* s = StreamOf(pavi);
  return s ? OwnGetter(s, MemoryClaim::Take(s->source->DecoderMemory())) : nullptr;
}

PGETFRAME FfmpegAviService::GetFrameOpenSpare(PAVISTREAM pavi)
{
  Stream* s = StreamOf(pavi);
  if (!s)
    return nullptr;
  // What the work needs first stays free: the caches' budget and an export's frames in flight.
  const int64_t needs = s->source->DecoderMemory();
  MemoryClaim claim = MemoryClaim::TakeIfRoom(needs, FrameCache::DefaultBudget() + FramesInFlightShare());
  if (needs > 0 && claim.Bytes() == 0)
    return nullptr;
  return OwnGetter(s, std::move(claim));
}

PGETFRAME FfmpegAviService::OwnGetter(Stream* s, MemoryClaim claim)
{
  if (s->info.fccType != streamtypeVIDEO)
    return nullptr;
  auto getter = std::make_unique<Getter>();
  getter->stream = s;
  try {
    getter->own = std::make_unique<Reader>();
    getter->own->claim = std::move(claim);
    getter->own->decoder = s->source->NewDecoder(true);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!getter->own->decoder)
    return nullptr;
  getter->reader = getter->own.get();
  return AddGetter(std::move(getter));
}

PGETFRAME FfmpegAviService::GetFrameOpenRough(PAVISTREAM pavi)
{
  const PGETFRAME pg = GetFrameOpenOwn(pavi);
  if (Getter* g = GetterOf(pg))
    g->own->decoder->DecodeRoughly();
  return pg;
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
  Reader& r = *g->reader;
  const TPictureOptions options = g->Options();
  std::lock_guard lock(r.decoding);
  bool ok = false;
  try {
    const AVFrame* picture = r.decoder->Picture(lPos);
    if (picture && options.StoredPixels) {
      ok = r.converter.Convert(picture, g->stream->source->Codec(), g->dib);
    } else if (picture) {
      bool abandoned = false;
      ok = MakePicture(*g->stream, r, picture, lPos, options, {}, g->picture, abandoned);
      if (ok)
        PackPicture(g->picture, g->dib);
    }
  } catch (const std::bad_alloc&) {
    // A picture the memory left cannot hold is a frame not delivered; the stream stays usable.
    ok = false;
  }
  r.decoder->ReleasePicture();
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
  Reader& r = *g->reader;
  const TPictureOptions options = g->Options();
  std::lock_guard lock(r.decoding);
  FrameImageResult result = FrameImageResult::Delivered;
  try {
    const AVFrame* picture = r.decoder->Picture(lPos, abandon);
    if (!picture) {
      result = r.decoder->Abandoned() ? FrameImageResult::Abandoned : FrameImageResult::Failed;
    } else if (image) {
      bool abandoned = false;
      MakePicture(*g->stream, r, picture, lPos, options, abandon, *image, abandoned);
      if (abandoned)
        result = FrameImageResult::Abandoned;
    }
  } catch (const std::bad_alloc&) {
    // As for the packed frame: out of memory is a frame not delivered, never an error.
    result = FrameImageResult::Failed;
  }
  r.decoder->ReleasePicture();
  return result;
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

// The picture without its subtitle, as MakePicture says.
static bool MakeBarePicture(FfmpegAviService::Stream& s, FfmpegAviService::Reader& r, const AVFrame* picture,
                            int32_t p, const TPictureOptions& options, const std::function<bool()>& abandon,
                            QImage& image, bool& abandoned);

// When frame p starts on the file's time line, in microseconds: subtitles are timed from the
// file's zero, the frames from the stream's first.
static int64_t FileTimeOf(const FfmpegAviService::Stream& s, int32_t p)
{
  int64_t t = s.source->FrameStart(p);
  if (t < 0 && s.info.dwRate > 0)
    t = av_rescale_rnd(p, static_cast<int64_t>(s.info.dwScale) * 1000000, s.info.dwRate, AV_ROUND_UP);
  const AVStream* demuxed = s.source->Demuxed();
  if (demuxed && demuxed->start_time != AV_NOPTS_VALUE)
    t += av_rescale_q(demuxed->start_time, demuxed->time_base, AV_TIME_BASE_Q);
  return t;
}

static bool MakePicture(FfmpegAviService::Stream& s, FfmpegAviService::Reader& r, const AVFrame* picture,
                        int32_t p, const TPictureOptions& options, const std::function<bool()>& abandon,
                        QImage& image, bool& abandoned)
{
  const bool made = MakeBarePicture(s, r, picture, p, options, abandon, image, abandoned);
  if (made && options.Subtitles && !options.StoredPixels)
    options.Subtitles->Draw(image, FileTimeOf(s, p));
  return made;
}

static bool MakeBarePicture(FfmpegAviService::Stream& s, FfmpegAviService::Reader& r, const AVFrame* picture,
                            int32_t p, const TPictureOptions& options, const std::function<bool()>& abandon,
                            QImage& image, bool& abandoned)
{
  abandoned = false;
  const TStreamPicture stream = s.Described(picture);
  const AVCodecID codec = s.source->Codec();
  if (!PictureMaker::WantsNeighbours(picture, stream, options))
    return r.maker.Make(TFrameNeighbours{nullptr, picture, nullptr}, codec, stream, options, image);
  FramePtr current(av_frame_clone(picture));
  if (!current)
    throw std::bad_alloc();
  r.decoder->ReleasePicture();
  FramePtr previous, next;
  if (!Neighbours(*r.decoder, p, s.info.dwLength, abandon, previous, next)) {
    abandoned = true;
    return false;
  }
  return r.maker.Make(TFrameNeighbours{previous.get(), current.get(), next.get()}, codec, stream, options, image);
}

HRESULT FfmpegAviService::PictureInfo(PAVISTREAM pavi, TStreamPicture* info)
{
  Stream* s = StreamOf(pavi);
  if (!s || !info || s->info.fccType != streamtypeVIDEO)
    return AVIERR_BADPARAM;
  {
    std::lock_guard lock(s->describing);
    if (s->described) {
      *info = s->description;
      return AVIERR_OK;
    }
  }
  // The first frame says what the stream's header may not: its colours, bits and fields.
  const AVFrame* first = nullptr;
  std::unique_lock decoding(s->reader.decoding, std::defer_lock);
  if (s->HasDecoder()) {
    decoding.lock();
    try {
      first = s->reader.decoder->Picture(0);
    } catch (const std::bad_alloc&) {
      first = nullptr;
    }
  }
  *info = s->Described(first);
  if (s->reader.decoder)
    s->reader.decoder->ReleasePicture();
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
  Reader& r = *g->reader;
  std::lock_guard lock(r.decoding);
  FrameImageResult result = FrameImageResult::Delivered;
  try {
    const AVFrame* picture = r.decoder->Picture(lPos, abandon);
    if (!picture)
      result = r.decoder->Abandoned() ? FrameImageResult::Abandoned : FrameImageResult::Failed;
    else if (!r.luma.Reduce(picture, width, height, out))
      result = FrameImageResult::Failed;
  } catch (const std::bad_alloc&) {
    result = FrameImageResult::Failed;
  }
  r.decoder->ReleasePicture();
  return result;
}

FrameImageResult FfmpegAviService::GetFrameLumaColour(PGETFRAME pg, LONG lPos, int width, int height, uint8_t* out,
                                                      int colourWidth, int colourHeight, uint8_t* colour,
                                                      const std::function<bool()>& abandon)
{
  Getter* g = GetterOf(pg);
  if (!g || !out || !colour || colourWidth <= 0 || colourHeight <= 0 || width <= 0 || height <= 0 || lPos < 0 ||
      static_cast<DWORD>(lPos) >= g->stream->info.dwLength)
    return FrameImageResult::Failed;
  Reader& r = *g->reader;
  std::lock_guard lock(r.decoding);
  FrameImageResult result = FrameImageResult::Delivered;
  try {
    const AVFrame* picture = r.decoder->Picture(lPos, abandon);
    if (!picture)
      result = r.decoder->Abandoned() ? FrameImageResult::Abandoned : FrameImageResult::Failed;
    else if (!r.luma.Reduce(picture, width, height, out))
      result = FrameImageResult::Failed;
    else if (!r.luma.ReduceColour(picture, colourWidth, colourHeight, colour))
      // A picture whose colour cannot be read is still compared by its brightness.
      std::fill(colour, colour + 2 * static_cast<size_t>(colourWidth) * static_cast<size_t>(colourHeight),
                uint8_t {128});
  } catch (const std::bad_alloc&) {
    result = FrameImageResult::Failed;
  }
  r.decoder->ReleasePicture();
  return result;
}
