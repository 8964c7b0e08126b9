#pragma once
// The frame engine's view of one open video file, whatever its container: the streams it lists
// and, for a video stream, its frame index and the decoders that read frames through it. Two
// indexes feed the engine: our own reader of AVI files (source/AviVideoFile) and libavformat's
// packets for every other container (source/PacketVideoFile). Everything above them (the
// decoder, the cache, the conversion, the memory budget, locking, lack of memory) is the same
// for both: see decode/StreamDecoder and source/VideoSource.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/index/FourCC.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVStream;
class StreamDecoder;

// Why an open or a stream failed.
enum class FrameError
{
  None,
  FileOpen,  // no regular file by that name, or it cannot be read
  BadFormat, // no container the engine reads, or a damaged one
  NoStream,  // no such stream
  Memory,    // the stream would need more memory than the process may use, or memory ran out
  Cancelled, // the open's progress reporter asked it to stop
};

constexpr uint32_t kVideoStream = FourCC('v', 'i', 'd', 's');
constexpr uint32_t kAudioStream = FourCC('a', 'u', 'd', 's');
constexpr uint32_t kTextStream = FourCC('t', 'x', 't', 's');
constexpr uint32_t kDataStream = FourCC('d', 'a', 't', 's');

// What a stream says of itself, field for field as an AVI stream header holds it; for other
// containers the fields that have a meaning there are filled in.
struct StreamRecord
{
  uint32_t type = 0; // kVideoStream, kAudioStream, ...
  uint32_t handler = 0;
  uint32_t flags = 0;
  uint16_t priority = 0;
  uint16_t language = 0;
  uint32_t scale = 0;
  uint32_t rate = 0;
  uint32_t start = 0;
  uint32_t length = 0; // frame positions the stream can deliver
  uint32_t initialFrames = 0;
  uint32_t suggestedBufferSize = 0;
  uint32_t quality = 0;
  uint32_t sampleSize = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::string name;
};

// One open stream of a file: its record and, for video, its frame index.
class StreamSource
{
public:
  virtual ~StreamSource() = default;
  const StreamRecord& Record() const { return record_; }
  // The stream's codec (AV_CODEC_ID_NONE where libavformat does not know it).
  virtual AVCodecID Codec() const = 0;
  // libavformat's side of the stream (its display matrix, pixel aspect, codec parameters), or
  // nullptr where there is none.
  virtual const AVStream* Demuxed() const { return nullptr; }
  // A decoder over this stream's index, or nullptr when the stream is not video or its codec or
  // the file cannot be opened. It reads through the file's own demuxer (one such decoder at a
  // time), or with ownReader through a reader of the file of its own, so that it can run on
  // another thread beside the first: the index is shared, never built again.
  virtual std::unique_ptr<StreamDecoder> NewDecoder(bool ownReader = false) = 0;
  // When frame p starts, in microseconds from the first frame's start (rounded up), from the
  // stream's own time stamps; -1 where the stream keeps a constant rate (its record's rate then
  // says it) or p is outside it.
  virtual int64_t FrameStart(int32_t p) const
  {
    (void)p;
    return -1;
  }
  // The positions whose picture a decode can start from (key frames), ascending, from the
  // index's key flags: fixed at open, nothing decoded to learn them.
  const std::vector<int32_t>& KeyFrames() const { return keyFrames_; }
  // What one decoder of this stream may need at most (EstimateStreamMemory of the pictures it
  // decodes; 0 where that is not known): what each of its decoders claims of the process's memory
  // budget while it lives.
  int64_t DecoderMemory() const { return decoderMemory_; }

protected:
  StreamRecord record_;
  std::vector<int32_t> keyFrames_;
  int64_t decoderMemory_ = 0;
};

// One open file.
class VideoFile
{
public:
  virtual ~VideoFile() = default;
  // The streams the file lists, in its order.
  virtual size_t StreamCount() const = 0;
  virtual uint32_t StreamType(size_t k) const = 0;
  // Opens stream k: its record and, for video, its frame index (which may mean reading the whole
  // file once, with progress reported through ReportOpenProgress). May throw std::bad_alloc.
  virtual FrameError OpenStream(size_t k, std::unique_ptr<StreamSource>& stream) = 0;
};

// The size of a regular file, -1 for anything else. A named pipe or a device is refused before
// anything opens it: opening a pipe waits for a writer, which would freeze the window.
int64_t RegularFileSize(const std::string& path);
