#pragma once
// One stream of an open file as every caller reads it: its record and index (AVI or packets),
// its decoders, each with its cache and its claim of the process's memory budget, and the
// pictures made of its frames with a caller's options. Frames are read through a FrameReader,
// one request at a time each, from any thread: the source's own reader, made with the first
// request, or readers of their own beside it (another thread, a rough decode for comparing
// frames), which read the file through a demuxer of their own over the same index.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/VideoFile.h"
#include "engine/decode/StreamDecoder.h"
#include "engine/memory/MemoryClaim.h"
#include "engine/picture/DibConverter.h"
#include "engine/picture/PictureMaker.h"
#include "engine/picture/SmallLuma.h"
#include "engine/picture/StreamPicture.h"

class QImage;
struct TPictureOptions;

// Opens the file at path by its content: an AVI file goes to our own index, every other file to
// libavformat's packets. nullptr with the reason when it cannot be read. May throw std::bad_alloc.
std::unique_ptr<VideoFile> OpenVideoFile(const std::string& path, FrameError& error);

// One decoder and what goes with it; a request holds its lock, for the decoder, the converters
// and the reader's place in the file.
class FrameReader
{
public:
  FrameReader() = default;
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

private:
  friend class VideoSource;
  std::mutex decoding;
  MemoryClaim claim; // what the decoder may need, of the process's budget; let go after it
  std::unique_ptr<StreamDecoder> decoder;
  PictureMaker maker;
  DibConverter converter; // the stored pixels straight into a packed bitmap
  SmallLuma luma;         // small pictures of brightness, for comparing frames
};

// What a frame request came to.
enum class FrameOutcome
{
  Made,      // the frame, made into what was asked
  Unmade,    // the frame was decoded, but could not be made into what was asked
  Failed,    // no frame for that position
  Abandoned, // abandon said true before the frame was ready
};

class VideoSource
{
public:
  // The source of stream, which was opened from a file that outlives the source.
  explicit VideoSource(std::unique_ptr<StreamSource> stream);
  ~VideoSource();
  VideoSource(const VideoSource&) = delete;
  VideoSource& operator=(const VideoSource&) = delete;

  const StreamRecord& Record() const { return stream_->Record(); }
  bool IsVideo() const { return Record().type == kVideoStream; }
  // The key frames, fixed at open (see StreamSource::KeyFrames).
  const std::vector<int32_t>& KeyFrames() const { return stream_->KeyFrames(); }
  // When frame p starts, in microseconds from the first frame, where the stream's times say
  // (see StreamSource::FrameStart); -1 at a constant rate.
  int64_t FrameStart(int32_t p) const { return stream_->FrameStart(p); }

  // The source's own reader, made with the first call; nullptr when the stream is not video or
  // no decoder opens (a lack of memory is tried again at the next call).
  FrameReader* OwnReader();
  // A reader of its own, with a demuxer of its own, beside the source's; nullptr when none can
  // be made. Apart: its decoder claims its memory whatever is left. Spare: only where that
  // leaves the caches' budget and an export's frames in flight free. Rough: as Apart, its
  // pictures only for comparing frames (see StreamDecoder::DecodeRoughly).
  enum class ReaderKind
  {
    Apart,
    Spare,
    Rough,
  };
  std::unique_ptr<FrameReader> NewReader(ReaderKind kind);

  // Frame p made into image with options (its neighbours decoded too where the options want
  // them); with no image the frame is only decoded, and kept for the request that follows.
  FrameOutcome Image(FrameReader& reader, int32_t p, const TPictureOptions& options,
                     const std::function<bool()>& abandon, QImage* image);
  // Frame p's stored pixels as a packed bitmap (see DibConverter) in dib.
  FrameOutcome StoredPixels(FrameReader& reader, int32_t p, std::vector<uint32_t>& dib);
  // Frame p's brightness as width x height bytes in out, and where colour is given, its colour
  // as colourWidth x colourHeight pairs of bytes (neutral where it cannot be read).
  FrameOutcome Luma(FrameReader& reader, int32_t p, int width, int height, uint8_t* out, int colourWidth,
                    int colourHeight, uint8_t* colour, const std::function<bool()>& abandon);
  // How the stream's pictures are shown, learned from the stream and its first frame.
  TStreamPicture Describe();

private:
  // The description, made from the stream and picture the first time.
  TStreamPicture Described(const AVFrame* picture);
  bool MakePicture(FrameReader& r, const AVFrame* picture, int32_t p, const TPictureOptions& options,
                   const std::function<bool()>& abandon, QImage& image, bool& abandoned);
  bool MakeBarePicture(FrameReader& r, const AVFrame* picture, int32_t p, const TPictureOptions& options,
                       const std::function<bool()>& abandon, QImage& image, bool& abandoned);
  // When frame p starts on the file's time line, in microseconds.
  int64_t FileTimeOf(int32_t p) const;
  std::unique_ptr<FrameReader> ReaderWith(MemoryClaim claim);

  std::unique_ptr<StreamSource> stream_;
  // The source's own reader, made with the first request.
  FrameReader reader_;
  bool decoderTried_ = false;
  std::mutex opening_;
  // Taken with a reader's decoding lock held, never the other way round.
  std::mutex describing_;
  bool described_ = false;
  TStreamPicture description_;
};
