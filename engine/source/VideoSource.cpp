#include "engine/source/VideoSource.h"

#include <algorithm>
#include <new>
#include <utility>

#include <QImage>

#include "engine/FfmpegPtr.h"
#include "engine/memory/FrameCache.h"
#include "engine/picture/PictureOptions.h"
#include "engine/source/AviVideoFile.h"
#include "engine/source/PacketVideoFile.h"
#include "engine/subtitles/SubtitleOverlay.h"

std::unique_ptr<VideoFile> OpenVideoFile(const std::string& path, FrameError& error)
{
  // An AVI file goes to our own reader as it always has; every other file to libavformat.
  return StartsAsAvi(path) ? OpenAviFile(path, error) : OpenPacketFile(path, error);
}

namespace {

// Frame p's neighbours, where the picture wants them as context (deinterlacing): copies by
// reference, since the decoder's picture is only good until its next call. Lets go of the
// decoder's picture. false when abandon said true meanwhile.
bool Neighbours(StreamDecoder& decoder, int32_t p, uint32_t length, const std::function<bool()>& abandon,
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

} // namespace

VideoSource::VideoSource(std::unique_ptr<StreamSource> stream) : stream_(std::move(stream)) {}

VideoSource::~VideoSource() = default;

FrameReader* VideoSource::OwnReader()
{
  if (!IsVideo())
    return nullptr;
  std::lock_guard lock(opening_);
  if (!decoderTried_) {
    decoderTried_ = true;
    try {
      reader_.decoder = stream_->NewDecoder();
      // The stream's own decoder is counted whatever is left: nothing runs without it.
      if (reader_.decoder)
        reader_.claim = MemoryClaim::Take(stream_->DecoderMemory());
    } catch (const std::bad_alloc&) {
      decoderTried_ = false;
    }
  }
  return reader_.decoder ? &reader_ : nullptr;
}

std::unique_ptr<FrameReader> VideoSource::NewReader(ReaderKind kind)
{
  const int64_t needs = stream_->DecoderMemory();
  if (kind != ReaderKind::Spare) {
    std::unique_ptr<FrameReader> reader = ReaderWith(MemoryClaim::Take(needs));
    if (reader && kind == ReaderKind::Rough)
      reader->decoder->DecodeRoughly();
    return reader;
  }
  // What the work needs first stays free: the caches' budget and an export's frames in flight.
  MemoryClaim claim = MemoryClaim::TakeIfRoom(needs, FrameCache::DefaultBudget() + FramesInFlightShare());
  if (needs > 0 && claim.Bytes() == 0)
    return nullptr;
  return ReaderWith(std::move(claim));
}

std::unique_ptr<FrameReader> VideoSource::ReaderWith(MemoryClaim claim)
{
  if (!IsVideo())
    return nullptr;
  std::unique_ptr<FrameReader> reader;
  try {
    reader = std::make_unique<FrameReader>();
    reader->claim = std::move(claim);
    reader->decoder = stream_->NewDecoder(true);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!reader->decoder)
    return nullptr;
  return reader;
}

FrameOutcome VideoSource::Image(FrameReader& r, int32_t p, const TPictureOptions& options,
                                const std::function<bool()>& abandon, QImage* image)
{
  std::lock_guard lock(r.decoding);
  FrameOutcome outcome = FrameOutcome::Made;
  try {
    const AVFrame* picture = r.decoder->Picture(p, abandon);
    if (!picture) {
      outcome = r.decoder->Abandoned() ? FrameOutcome::Abandoned : FrameOutcome::Failed;
    } else if (image) {
      bool abandoned = false;
      if (!MakePicture(r, picture, p, options, abandon, *image, abandoned))
        outcome = abandoned ? FrameOutcome::Abandoned : FrameOutcome::Unmade;
    }
  } catch (const std::bad_alloc&) {
    // A picture the memory left cannot hold is a frame not delivered; the stream stays usable.
    outcome = FrameOutcome::Failed;
  }
  r.decoder->ReleasePicture();
  return outcome;
}

FrameOutcome VideoSource::StoredPixels(FrameReader& r, int32_t p, std::vector<uint32_t>& dib)
{
  std::lock_guard lock(r.decoding);
  FrameOutcome outcome = FrameOutcome::Failed;
  try {
    if (const AVFrame* picture = r.decoder->Picture(p))
      outcome = r.converter.Convert(picture, stream_->Codec(), dib) ? FrameOutcome::Made : FrameOutcome::Unmade;
  } catch (const std::bad_alloc&) {
    outcome = FrameOutcome::Failed;
  }
  r.decoder->ReleasePicture();
  return outcome;
}

FrameOutcome VideoSource::Luma(FrameReader& r, int32_t p, int width, int height, uint8_t* out, int colourWidth,
                               int colourHeight, uint8_t* colour, const std::function<bool()>& abandon)
{
  std::lock_guard lock(r.decoding);
  FrameOutcome outcome = FrameOutcome::Made;
  try {
    const AVFrame* picture = r.decoder->Picture(p, abandon);
    if (!picture)
      outcome = r.decoder->Abandoned() ? FrameOutcome::Abandoned : FrameOutcome::Failed;
    else if (!r.luma.Reduce(picture, width, height, out))
      outcome = FrameOutcome::Unmade;
    else if (colour && !r.luma.ReduceColour(picture, colourWidth, colourHeight, colour))
      // A picture whose colour cannot be read is still compared by its brightness.
      std::fill(colour, colour + 2 * static_cast<size_t>(colourWidth) * static_cast<size_t>(colourHeight),
                uint8_t{128});
  } catch (const std::bad_alloc&) {
    outcome = FrameOutcome::Failed;
  }
  r.decoder->ReleasePicture();
  return outcome;
}

TStreamPicture VideoSource::Describe()
{
  {
    std::lock_guard lock(describing_);
    if (described_)
      return description_;
  }
  // The first frame says what the stream's header may not: its colours, bits and fields.
  const AVFrame* first = nullptr;
  std::unique_lock decoding(reader_.decoding, std::defer_lock);
  if (OwnReader()) {
    decoding.lock();
    try {
      first = reader_.decoder->Picture(0);
    } catch (const std::bad_alloc&) {
      first = nullptr;
    }
  }
  const TStreamPicture description = Described(first);
  if (reader_.decoder)
    reader_.decoder->ReleasePicture();
  return description;
}

TStreamPicture VideoSource::Described(const AVFrame* picture)
{
  std::lock_guard lock(describing_);
  if (!described_) {
    description_ = DescribeStreamPicture(stream_->Demuxed(), picture);
    if (description_.StoredWidth <= 0 || description_.StoredHeight <= 0) {
      description_.StoredWidth = description_.DisplayWidth = Record().right;
      description_.StoredHeight = description_.DisplayHeight = Record().bottom;
    }
    described_ = picture != nullptr;
  }
  return description_;
}

int64_t VideoSource::FileTimeOf(int32_t p) const
{
  // Subtitles are timed from the file's zero, the frames from the stream's first.
  int64_t t = stream_->FrameStart(p);
  if (t < 0 && Record().rate > 0)
    t = av_rescale_rnd(p, static_cast<int64_t>(Record().scale) * 1000000, Record().rate, AV_ROUND_UP);
  const AVStream* demuxed = stream_->Demuxed();
  if (demuxed && demuxed->start_time != AV_NOPTS_VALUE)
    t += av_rescale_q(demuxed->start_time, demuxed->time_base, AV_TIME_BASE_Q);
  return t;
}

// Makes the picture of frame p, which the decoder has just given as picture, into image with the
// options; false when it cannot be converted or (abandoned) abandon said so while the neighbours
// were decoded.
bool VideoSource::MakePicture(FrameReader& r, const AVFrame* picture, int32_t p, const TPictureOptions& options,
                              const std::function<bool()>& abandon, QImage& image, bool& abandoned)
{
  const bool made = MakeBarePicture(r, picture, p, options, abandon, image, abandoned);
  if (made && options.Subtitles && !options.StoredPixels)
    options.Subtitles->Draw(image, FileTimeOf(p));
  return made;
}

// The picture without its subtitle, as MakePicture says.
bool VideoSource::MakeBarePicture(FrameReader& r, const AVFrame* picture, int32_t p, const TPictureOptions& options,
                                  const std::function<bool()>& abandon, QImage& image, bool& abandoned)
{
  abandoned = false;
  const TStreamPicture stream = Described(picture);
  const AVCodecID codec = stream_->Codec();
  if (!PictureMaker::WantsNeighbours(picture, stream, options))
    return r.maker.Make(TFrameNeighbours{nullptr, picture, nullptr}, codec, stream, options, image);
  FramePtr current(av_frame_clone(picture));
  if (!current)
    throw std::bad_alloc();
  r.decoder->ReleasePicture();
  FramePtr previous, next;
  if (!Neighbours(*r.decoder, p, Record().length, abandon, previous, next)) {
    abandoned = true;
    return false;
  }
  return r.maker.Make(TFrameNeighbours{previous.get(), current.get(), next.get()}, codec, stream, options, image);
}
