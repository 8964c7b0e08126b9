#include "engine/source/AviVideoFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/FfmpegPtr.h"
#include "engine/MediaOpenWatch.h"
#include "engine/OpenProgress.h"
#include "engine/time/RecordRate.h"
#include "engine/memory/StreamMemory.h"
#include "engine/index/AviHeaderReader.h"
#include "engine/decode/AviFrameOrder.h"
#include "engine/index/FrameIndex.h"
#include "engine/index/KeyPicture.h"

namespace {

void FrameRect(const AviStreamHeader& h, StreamRecord& r)
{
  if (h.rcRight > h.rcLeft && h.rcBottom > h.rcTop) {
    r.left = h.rcLeft;
    r.top = h.rcTop;
    r.right = h.rcRight;
    r.bottom = h.rcBottom;
    return;
  }
  r.left = r.top = r.right = r.bottom = 0;
  if (!h.hasBitmapInfo)
    return;
  // |INT32_MIN| does not fit: such a height is damage, not a frame size.
  r.right = h.biWidth;
  r.bottom = h.biHeight == INT32_MIN ? 0 : (h.biHeight < 0 ? -h.biHeight : h.biHeight);
}

class AviFile;

class AviStream final : public StreamSource
{
public:
  AviStream(AviFile& file, int number, AVStream* av) : file_(file), number_(number), av_(av) {}
  FrameError Build();
  // Where each key chunk's picture shows.
  void LearnKeyFrames();
  AVCodecID Codec() const override { return av_ ? av_->codecpar->codec_id : AV_CODEC_ID_NONE; }
  const AVStream* Demuxed() const override { return av_; }
  std::unique_ptr<StreamDecoder> NewDecoder(bool ownReader) override;

private:
  AviFile& file_;
  int number_;
  AVStream* av_; // libavformat's side of the stream, when it agrees with the header
  std::unique_ptr<FrameIndex> index_;
};

class AviFile final : public VideoFile
{
public:
  std::string path;
  int64_t size = 0;
  AviHeader header;
  MediaOpenWatch watch; // outlives fmt, whose reads call it
  FormatContextPtr fmt;

  size_t StreamCount() const override { return header.streams.size(); }
  uint32_t StreamType(size_t k) const override { return header.streams[k].fccType; }
  FrameError OpenStream(size_t k, std::unique_ptr<StreamSource>& stream) override
  {
    AVFormatContext* f = fmt.get();
    const AviStreamHeader& h = header.streams[k];
    AVStream* av = nullptr;
    if (k < f->nb_streams &&
        (f->streams[k]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) == (h.fccType == kVideoStream))
      av = f->streams[k];
    auto s = std::make_unique<AviStream>(*this, static_cast<int>(k), av);
    const FrameError built = s->Build();
    if (built == FrameError::None)
      stream = std::move(s);
    return built;
  }
};

FrameError AviStream::Build()
{
  const AviStreamHeader& h = file_.header.streams[static_cast<size_t>(number_)];
  StreamRecord& r = record_;
  r.type = h.fccType;
  r.handler = h.fccHandler;
  r.flags = h.dwFlags;
  r.priority = h.wPriority;
  r.language = h.wLanguage;
  r.scale = h.dwScale;
  r.rate = h.dwRate;
  r.start = h.dwStart;
  r.length = h.dwLength;
  r.initialFrames = h.dwInitialFrames;
  r.suggestedBufferSize = h.dwSuggestedBufferSize;
  r.quality = h.dwQuality;
  r.sampleSize = h.dwSampleSize;
  FrameRect(h, r);
  if (h.fccType != kVideoStream)
    return FrameError::None;
  // A stream header without a rate (or without a scale) is read as FFmpeg and players read it:
  // at the main header's frame period, else 25 frames a second.
  const RecordRate rate =
      StatedRecordRate(h.dwRate, h.dwScale, ComputedRecordRate(1000000, file_.header.dwMicroSecPerFrame));
  r.rate = rate.rate;
  r.scale = rate.scale;

  bool intraOnly = false;
  if (av_) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(av_->codecpar->codec_id);
    intraOnly = d && (d->props & AV_CODEC_PROP_INTRA_ONLY);
    // Refused here, a stream too large for the machine fails as an open, before it fills it.
    if (!StreamFitsMemory(av_->codecpar))
      return FrameError::Memory;
    decoderMemory_ = EstimateStreamMemory(av_->codecpar->codec_id, av_->codecpar->width, av_->codecpar->height);
  }
  index_ = std::make_unique<FrameIndex>(
      FrameIndex::Build(av_, file_.path, number_, file_.size, h.dwLength, intraOnly, h.palette));
  if (index_->Stopped())
    return FrameError::Cancelled;
  // FFmpeg decodes what the file holds of a chunk its end cuts short: a picture that leans on
  // others shows what came and fills in the rest, while a key picture may give nothing (raw
  // pictures, whose every byte is needed), which a decode of it alone tells.
  if (!index_->Entries().empty() && index_->Entries().back().cut && index_->Entries().back().key) {
    if (!av_ || !LastChunkDecodesAlone(file_.fmt.get(), av_, index_.get(), h.palette))
      index_->DropCutEnd();
  }
  r.length = static_cast<uint32_t>(index_->Positions());
  LearnKeyFrames();
  return FrameError::None;
}

void AviStream::LearnKeyFrames()
{
  // A chunk's picture shows at its position, except for the leading pictures of an open group:
  // the pictures that follow a key picture in the file and are shown before it, which their
  // chunks' first bytes tell (a picture's first slice or VOP lies there).
  const auto& entries = index_->Entries();
  const AVCodecParameters* par = av_ ? av_->codecpar : nullptr;
  const AVCodecDescriptor* d = par ? avcodec_descriptor_get(par->codec_id) : nullptr;
  std::unique_ptr<FILE, int (*)(FILE*)> f(nullptr, &std::fclose);
  if (d && (d->props & AV_CODEC_PROP_REORDER))
    f.reset(std::fopen(file_.path.c_str(), "rb"));
  std::vector<uint8_t> data;
  const auto leading = [&](const FrameEntry& e) {
    data.resize(std::min<size_t>(e.size, 4096));
    return fseeko(f.get(), e.pos + 8, SEEK_SET) == 0 &&
           std::fread(data.data(), 1, data.size(), f.get()) == data.size() &&
           IsLeadingPicture(par->codec_id, par->extradata, par->extradata_size, data.data(), data.size());
  };
  constexpr int kMaxLeading = 16;
  for (size_t k = 0; k < entries.size(); ++k) {
    if (!entries[k].key)
      continue;
    int count = 0;
    for (size_t j = k + 1; f && k > 0 && j < entries.size() && j <= k + kMaxLeading && !entries[j].key; ++j) {
      if (!leading(entries[j]))
        break;
      ++count;
    }
    // The key picture takes the place of the chunk its leading pictures end at.
    keyFrames_.push_back(entries[k + static_cast<size_t>(count)].position);
  }
  std::sort(keyFrames_.begin(), keyFrames_.end());
  keyFrames_.erase(std::unique(keyFrames_.begin(), keyFrames_.end()), keyFrames_.end());
}

// A plain reader of the file's bytes: the decoder reads chunks at the places the index gives.
struct OwnReader
{
  AVIOContext* pb = nullptr;
  FormatContextPtr fmt;
  ~OwnReader()
  {
    fmt.reset();
    avio_closep(&pb);
  }
};

std::unique_ptr<StreamDecoder> NewOwnReaderDecoder(const std::string& path, AVStream* st, const FrameIndex* index,
                                                    std::vector<uint32_t> palette)
{
  auto reader = std::make_shared<OwnReader>();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const std::string url = "file:" + path;
  const int r = avio_open2(&reader->pb, url.c_str(), AVIO_FLAG_READ, nullptr, &options);
  av_dict_free(&options);
  if (r < 0)
    return nullptr;
  reader->fmt.reset(avformat_alloc_context());
  if (!reader->fmt)
    return nullptr;
  reader->fmt->pb = reader->pb;
  reader->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  std::unique_ptr<StreamDecoder> decoder = NewAviDecoder(reader->fmt.get(), st, index, std::move(palette));
  if (!decoder)
    return nullptr;
  decoder->Cache().KeepWalks(false); // work beside the window: an export, a scan, previews
  decoder->HoldReader(std::move(reader));
  return decoder;
}

std::unique_ptr<StreamDecoder> AviStream::NewDecoder(bool ownReader)
{
  if (!index_)
    return nullptr;
  const AviStreamHeader& h = file_.header.streams[static_cast<size_t>(number_)];
  if (ownReader)
    return NewOwnReaderDecoder(file_.path, av_, index_.get(), h.palette);
  return NewAviDecoder(file_.fmt.get(), av_, index_.get(), h.palette);
}

} // namespace

std::unique_ptr<VideoFile> OpenAviFile(const std::string& path, FrameError& error)
{
  auto file = std::make_unique<AviFile>();
  file->path = path;
  file->size = RegularFileSize(path);
  error = FrameError::FileOpen;
  if (file->size < 0)
    return nullptr;
  error = FrameError::BadFormat;
  if (!ReadAviHeader(file->path, file->header))
    return nullptr;

  AVFormatContext* fmt = avformat_alloc_context();
  error = FrameError::Memory;
  if (!fmt)
    return nullptr;
  MediaOpenWatch& watch = file->watch;
  // Without an index where it expects one, libavformat looks for one header by header through
  // whatever follows the data, which for a tail of zeros of a few gigabytes takes minutes; stopped
  // where no chunk can begin, it opens without an index and our walk builds one.
  std::vector<std::pair<int64_t, int64_t>> holes;
  for (const AviByteRange& hole : AviChunkHoles(file->path))
    holes.emplace_back(hole.from, hole.to);
  watch.StopReadsIn(std::move(holes));
  fmt->interrupt_callback = watch.Callback();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  // "file:" keeps a colon in the name from being read as another protocol.
  const std::string url = "file:" + file->path;
  watch.Arm(&fmt->pb, file->size);
  const int r = avformat_open_input(&fmt, url.c_str(), av_find_input_format("avi"), &options);
  watch.Disarm(); // after a failure, fmt is freed and null
  av_dict_free(&options);
  if (r < 0 || watch.Cancelled()) {
    avformat_close_input(&fmt);
    error = watch.Cancelled() ? FrameError::Cancelled : FrameError::BadFormat;
    return nullptr;
  }
  if (fmt->pb) {
    // A read stopped by the watch leaves its error behind; the frame reads begin afresh.
    fmt->pb->error = 0;
    fmt->pb->eof_reached = 0;
  }
  file->fmt.reset(fmt);
  error = FrameError::None;
  return file;
}

bool StartsAsAvi(const std::string& path)
{
  // Opening a named pipe would wait for a writer: only regular files are looked into.
  if (RegularFileSize(path) < 0)
    return true;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f)
    return true;
  unsigned char head[12];
  if (std::fread(head, 1, sizeof head, f.get()) != sizeof head)
    return true;
  return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0;
}
