#include "engine/source/PacketVideoFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/FfmpegPtr.h"
#include "engine/FileOnlyOpen.h"
#include "engine/OpenProgress.h"
#include "engine/time/RecordRate.h"
#include "engine/memory/StreamMemory.h"
#include "engine/decode/PacketFrameOrder.h"
#include "engine/MediaOpenWatch.h"
#include "engine/index/KeyPicture.h"
#include "engine/index/MatroskaInfo.h"
#include "engine/index/Mp4SampleTables.h"
#include "engine/index/PacketTable.h"
#include "engine/index/StreamPictureSize.h"

namespace {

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
  return RefusedDemuxer(format) ? nullptr : format;
}

bool IsMovFamily(const AVInputFormat* format)
{
  return std::strncmp(format->name, "mov,", 4) == 0;
}

bool IsMatroska(const AVInputFormat* format)
{
  return std::strcmp(format->name, "matroska,webm") == 0;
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

uint32_t TypeOf(const AVStream* st)
{
  switch (st->codecpar->codec_type) {
  case AVMEDIA_TYPE_VIDEO: return kVideoStream;
  case AVMEDIA_TYPE_AUDIO: return kAudioStream;
  case AVMEDIA_TYPE_SUBTITLE: return kTextStream;
  default: return kDataStream;
  }
}

// The average frame rate: the container's where it states one, else the shown pictures over
// their time span, else over the stream's stated length; {0, 1} where nothing gives one.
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
  // Stamps so far apart that their span times the time base leaves 64 bits are damage, not times.
  constexpr int64_t kFar = int64_t{1} << 61;
  if (table.Frames() > 1 && high > low && low > -kFar && high < kFar && st->time_base.num > 0 &&
      st->time_base.den > 0 && high - low <= INT64_MAX / st->time_base.num) {
    AVRational r{};
    // (frames - 1) intervals over (high - low) ticks of num/den seconds.
    av_reduce(&r.num, &r.den, int64_t{table.Frames() - 1} * st->time_base.den,
              (high - low) * st->time_base.num, INT32_MAX);
    if (r.num > 0 && r.den > 0)
      return r;
  }
  if (st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0)
    return st->r_frame_rate;
  // Pictures whose times are all one (durations of zero): the length the container gives them.
  if (table.Frames() > 0 && st->duration > 0 && st->duration != AV_NOPTS_VALUE && st->time_base.num > 0 &&
      st->time_base.den > 0 && st->duration <= INT64_MAX / st->time_base.num) {
    AVRational r{};
    av_reduce(&r.num, &r.den, int64_t{table.Frames()} * st->time_base.den, st->duration * st->time_base.num,
              INT32_MAX);
    if (r.num > 0 && r.den > 0)
      return r;
  }
  return AVRational{0, 1};
}

class PacketFile;

class PacketStream final : public StreamSource
{
public:
  PacketStream(PacketFile& file, AVStream* av) : file_(file), av_(av) {}
  FrameError Build();
  AVCodecID Codec() const override { return av_->codecpar->codec_id; }
  const AVStream* Demuxed() const override { return av_; }
  std::unique_ptr<StreamDecoder> NewDecoder(bool ownReader) override;
  int64_t FrameStart(int32_t p) const override
  {
    return p >= 0 && static_cast<size_t>(p) < starts_.size() ? starts_[static_cast<size_t>(p)] : -1;
  }

private:
  // The frames' start times where they are not one constant step apart.
  void LearnStarts();
  // Where each key packet's picture shows.
  void LearnKeyFrames();

  PacketFile& file_;
  AVStream* av_;
  int width_ = 0; // the size of the stream's pictures, which the container may misstate
  int height_ = 0;
  PacketTable table_;
  std::vector<int64_t> starts_; // microseconds, by position; empty at a constant rate
};

class PacketFile final : public VideoFile
{
public:
  std::string path;
  int64_t size = 0;
  MediaOpenWatch watch; // outlives fmt, whose reads call it
  FormatContextPtr fmt;
  std::vector<AVStream*> listed; // the streams the file offers, in container order

  size_t StreamCount() const override { return listed.size(); }
  uint32_t StreamType(size_t k) const override { return TypeOf(listed[k]); }
  FrameError OpenStream(size_t k, std::unique_ptr<StreamSource>& stream) override
  {
    auto s = std::make_unique<PacketStream>(*this, listed[k]);
    const FrameError built = s->Build();
    if (built == FrameError::None)
      stream = std::move(s);
    return built;
  }
};

FrameError PacketStream::Build()
{
  StreamRecord& r = record_;
  r.type = TypeOf(av_);
  r.handler = av_->codecpar->codec_tag;
  r.scale = 1;
  if (const AVDictionaryEntry* title = av_dict_get(av_->metadata, "title", nullptr, 0))
    r.name.assign(title->value, strnlen(title->value, 63));
  if (r.type != kVideoStream)
    return FrameError::None;
  SteadyOpenProgress steady;
  {
    WatchedReads reads(file_.watch, file_.fmt.get(), file_.size);
    if (!PacketTable::FromIndex(file_.fmt.get(), av_, file_.path, file_.size, table_) &&
        !PacketTable::FromScan(file_.fmt.get(), av_, file_.size, table_))
      return FrameError::Cancelled;
    width_ = av_->codecpar->width;
    height_ = av_->codecpar->height;
    StreamPictureSize(file_.fmt.get(), av_, table_, width_, height_);
    if (file_.watch.Cancelled())
      return FrameError::Cancelled;
  }
  // Refused here, a stream too large for the machine fails as an open, before it fills it; the
  // stream's own size decides, not what the container says of it.
  decoderMemory_ = EstimateStreamMemory(av_->codecpar->codec_id, width_, height_);
  if (decoderMemory_ > StreamMemoryBudget())
    return FrameError::Memory;
  const AVRational stated = FrameRate(av_, table_);
  RecordRate rate = StatedRecordRate(stated.num, stated.den);
  r.length = static_cast<uint32_t>(table_.Frames());
  r.suggestedBufferSize = static_cast<uint32_t>(table_.LargestPacket());
  r.right = width_;
  r.bottom = height_;
  LearnStarts();
  if (starts_.size() >= 2) {
    // A variable rate: the frames over the stream's length as its times give it (the last frame
    // lasting as long as the one before it), so that the running time the rate gives is that length.
    const int64_t last = starts_.back();
    const int64_t length = last + (last - starts_[starts_.size() - 2]);
    rate = ComputedRecordRate(int64_t{table_.Frames()} * 1000000, length, rate);
  }
  r.rate = rate.rate;
  r.scale = rate.scale;
  LearnKeyFrames();
  return FrameError::None;
}

void PacketStream::LearnKeyFrames()
{
  const std::vector<MediaPacket>& packets = table_.Packets();
  const AVCodecParameters* par = av_->codecpar;
  const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
  const bool reorders = desc && (desc->props & AV_CODEC_PROP_REORDER);
  // Times that rise in decoding order for a codec that reorders say nothing of the order pictures
  // are shown in: the decoder's order places them then, as where the times are not known.
  if (table_.AllPtsKnown() && !(table_.PtsInDecodingOrder() && reorders)) {
    // Every picture's time is known: a key picture's position is its time's rank.
    std::vector<int64_t> sorted;
    sorted.reserve(static_cast<size_t>(table_.Frames()));
    for (const MediaPacket& m : packets)
      if (m.shown)
        sorted.push_back(m.pts);
    std::sort(sorted.begin(), sorted.end());
    for (const MediaPacket& m : packets)
      if (m.key && m.shown)
        keyFrames_.push_back(static_cast<int32_t>(std::lower_bound(sorted.begin(), sorted.end(), m.pts) - sorted.begin()));
  } else {
    // A key picture comes out of the decoder after every picture decoded before it, and after its
    // leading pictures: those decoded right behind it and shown before it, which the packets' own
    // bytes tell where a sample table says where they lie (a picture's first slice lies within the
    // first bytes of its packet).
    std::unique_ptr<FILE, int (*)(FILE*)> f(nullptr, &std::fclose);
    if (table_.Indexed() && reorders)
      f.reset(std::fopen(file_.path.c_str(), "rb"));
    std::vector<uint8_t> data;
    const auto leading = [&](const MediaPacket& m) {
      data.resize(static_cast<size_t>(std::clamp(m.size, 0, 4096)));
      return f && !data.empty() && m.pos >= 0 && fseeko(f.get(), m.pos, SEEK_SET) == 0 &&
             std::fread(data.data(), 1, data.size(), f.get()) == data.size() &&
             IsLeadingPicture(par->codec_id, par->extradata, par->extradata_size, data.data(), data.size());
    };
    // A key picture has no more leading pictures than a decoded picture buffer holds (16).
    constexpr size_t kMaxLeading = 16;
    for (size_t k = 0; k < packets.size(); ++k) {
      if (!packets[k].key || !packets[k].shown)
        continue;
      int32_t before = 0;
      for (size_t j = k + 1;
           k > 0 && j < packets.size() && j <= k + kMaxLeading && !packets[j].key && leading(packets[j]); ++j)
        before += packets[j].shown ? 1 : 0;
      keyFrames_.push_back(table_.ShownBefore(static_cast<int>(k)) + before);
    }
  }
  std::sort(keyFrames_.begin(), keyFrames_.end());
  keyFrames_.erase(std::unique(keyFrames_.begin(), keyFrames_.end()), keyFrames_.end());
}

void PacketStream::LearnStarts()
{
  // Sample tables hold decoding times; their presentation times differ by the reordering delay
  // alone, which leaves the steps between frames as they are.
  std::vector<int64_t> stamps;
  stamps.reserve(static_cast<size_t>(table_.Frames()));
  for (const MediaPacket& m : table_.Packets()) {
    if (!m.shown)
      continue;
    const int64_t stamp = table_.AllPtsKnown() ? m.pts : m.dts;
    if (stamp == AV_NOPTS_VALUE)
      return;
    stamps.push_back(stamp);
  }
  std::sort(stamps.begin(), stamps.end());
  // Stamps so far apart that their differences leave 64 bits are damage, not times.
  constexpr int64_t kFar = int64_t{1} << 61;
  if (stamps.size() < 3 || av_->time_base.num <= 0 || av_->time_base.den <= 0 || stamps.front() < -kFar ||
      stamps.back() > kFar)
    return;
  // A constant step (one tick of slack for rounded stamps) is a constant rate.
  int64_t low = INT64_MAX, high = INT64_MIN;
  for (size_t k = 1; k < stamps.size(); ++k) {
    low = std::min(low, stamps[k] - stamps[k - 1]);
    high = std::max(high, stamps[k] - stamps[k - 1]);
  }
  if (high - low <= 1)
    return;
  starts_.reserve(stamps.size());
  for (const int64_t stamp : stamps)
    starts_.push_back(av_rescale_rnd(stamp - stamps.front(), int64_t{av_->time_base.num} * 1000000,
                                     av_->time_base.den, AV_ROUND_UP));
}

// A demuxer of the file's own, over a copy of the stream's packet table (a decoder fills in the
// time stamps it learns as it reads).
struct OwnReader
{
  PacketTable table;
  FormatContextPtr fmt;
};

std::unique_ptr<StreamDecoder> NewOwnReaderDecoder(const std::string& path, const AVInputFormat* format,
                                                    const AVStream* st, const PacketTable& table, int width,
                                                    int height)
{
  auto reader = std::make_shared<OwnReader>();
  reader->table = table;
  AVFormatContext* fmt = nullptr;
  AVDictionary* options = FileOnlyOptions();
  const std::string url = "file:" + path;
  const int r = avformat_open_input(&fmt, url.c_str(), format, &options);
  av_dict_free(&options);
  if (r < 0)
    return nullptr;
  reader->fmt.reset(fmt);
  if (static_cast<unsigned>(st->index) >= fmt->nb_streams)
    return nullptr;
  // The stream as the first open came to know it (a trial decode may have filled it in).
  AVStream* own = fmt->streams[st->index];
  if (avcodec_parameters_copy(own->codecpar, st->codecpar) < 0)
    return nullptr;
  own->time_base = st->time_base;
  std::unique_ptr<StreamDecoder> decoder = NewPacketDecoder(fmt, own, &reader->table, width, height);
  if (!decoder)
    return nullptr;
  decoder->Cache().KeepWalks(false); // work beside the window: an export, a scan, previews
  decoder->HoldReader(std::move(reader));
  return decoder;
}

std::unique_ptr<StreamDecoder> PacketStream::NewDecoder(bool ownReader)
{
  if (ownReader)
    return NewOwnReaderDecoder(file_.path, file_.fmt->iformat, av_, table_, width_, height_);
  return NewPacketDecoder(file_.fmt.get(), av_, &table_, width_, height_);
}

} // namespace

std::unique_ptr<VideoFile> OpenPacketFile(const std::string& path, FrameError& error)
{
  auto file = std::make_unique<PacketFile>();
  file->path = path;
  file->size = RegularFileSize(path);
  error = FrameError::FileOpen;
  if (file->size < 0)
    return nullptr;
  SteadyOpenProgress steady;
  error = FrameError::Cancelled;
  if (!ReportOpenProgress(0, file->size))
    return nullptr;
  // "file:" keeps a colon in the name from being read as another protocol.
  const std::string url = "file:" + file->path;
  MediaOpenWatch& watch = file->watch;
  const AVInputFormat* format = ProbeContent(url, watch, file->size);
  if (watch.Cancelled())
    return nullptr;
  error = FrameError::BadFormat;
  if (!format)
    return nullptr;
  // libavformat builds its index of an MP4 while it opens it, from whatever its tables claim.
  if (IsMovFamily(format)) {
    switch (CheckMp4SampleTables(file->path, file->size, StreamMemoryBudget())) {
    case SampleTableVerdict::Fits: break;
    case SampleTableVerdict::Overclaims: error = FrameError::BadFormat; return nullptr;
    case SampleTableVerdict::OverBudget: error = FrameError::Memory; return nullptr;
    case SampleTableVerdict::Stopped: error = FrameError::Cancelled; return nullptr;
    }
  }
  // libavformat divides by the time scale of any Info it meets, one parsed after a seek too.
  if (IsMatroska(format) && MatroskaInfoHasZeroTimecodeScale(file->path, file->size))
    return nullptr; // a damaged file

  AVFormatContext* fmt = avformat_alloc_context();
  error = FrameError::Memory;
  if (!fmt)
    return nullptr;
  fmt->interrupt_callback = watch.Callback();
  AVDictionary* options = FileOnlyOptions();
  watch.Arm(&fmt->pb, file->size);
  const int r = avformat_open_input(&fmt, url.c_str(), format, &options);
  watch.Disarm(); // after a failure, fmt is freed and null
  av_dict_free(&options);
  error = watch.Cancelled() ? FrameError::Cancelled : FrameError::BadFormat;
  if (r < 0)
    return nullptr;
  file->fmt.reset(fmt);
  WatchedReads reads(watch, fmt, file->size);

  // Containers that state the picture size in their header need no trial decode.
  bool needInfo = fmt->nb_streams == 0;
  for (unsigned k = 0; k < fmt->nb_streams; ++k) {
    const AVCodecParameters* par = fmt->streams[k]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && (par->width <= 0 || par->height <= 0))
      needInfo = true;
  }
  if (needInfo && avformat_find_stream_info(fmt, nullptr) < 0) {
    error = watch.Cancelled() ? FrameError::Cancelled : FrameError::BadFormat;
    return nullptr;
  }
  error = FrameError::Cancelled;
  if (watch.Cancelled())
    return nullptr;
  error = FrameError::BadFormat;

  bool video = false;
  for (unsigned k = 0; k < fmt->nb_streams; ++k) {
    AVStream* st = fmt->streams[k];
    if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
      continue; // cover art is a picture about the file, not its video
    video = video || st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    file->listed.push_back(st);
  }
  if (!video)
    return nullptr;
  error = FrameError::None;
  return file;
}
