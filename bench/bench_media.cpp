// What the service for containers other than AVI costs on one-hour 1080p H.264 files (25 frames
// per second, a key frame every 2 s, B-frames, about 3 Mbit/s): opening an MP4 up to frame 0 on
// show (its sample tables give the count, nothing is scanned), opening a Matroska file and an
// MPEG-TS file (a packet scan: time and bytes per second), and stepping on, stepping back and
// jumping to random frames once open.
//
// The one-hour files are made by copying the packets of a 2-second clip 1800 times with shifted
// time stamps, each packet padded with a filler unit to a realistic size; they are kept in
// /tmp/stillcut-bench-media and reused by later runs. Times are wall-clock.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "fixtures/MediaFile.h"
#include "avifile/AviFile.h"
#include "engine/FfmpegPtr.h"
#include "video/VideoStream.h"

namespace {

constexpr int kClipFrames = 50;
constexpr int kCopies = 1800; // 1800 x 2 s = one hour
constexpr int kPacketBytes = 15000;
const char* const kFolder = "/tmp/stillcut-bench-media";

struct OutputDeleter
{
  void operator()(AVFormatContext* f) const
  {
    if (f->pb)
      avio_closep(&f->pb);
    avformat_free_context(f);
  }
};

// Appends a filler unit (type 12, which decoders skip) so that the packet is about size bytes.
void Pad(AVPacket* pkt, bool annexB, int size)
{
  const int grow = size - pkt->size;
  if (grow < 8)
    return;
  const int old = pkt->size;
  if (av_grow_packet(pkt, grow) < 0)
    return;
  uint8_t* p = pkt->data + old;
  const int body = grow - 4; // the unit: header byte, 0xFF bytes, stop bit
  if (annexB) {
    p[0] = 0, p[1] = 0, p[2] = 0, p[3] = 1;
  } else {
    p[0] = static_cast<uint8_t>(body >> 24), p[1] = static_cast<uint8_t>(body >> 16);
    p[2] = static_cast<uint8_t>(body >> 8), p[3] = static_cast<uint8_t>(body);
  }
  p[4] = 12;
  std::fill(p + 5, p + grow - 1, 0xFF);
  p[grow - 1] = 0x80;
}

// The one-hour file in the given container, made on first use.
std::string HourFile(const std::string& container, const std::string& extension)
{
  std::filesystem::create_directories(kFolder);
  const std::string path = std::string(kFolder) + "/hour." + extension;
  if (std::filesystem::exists(path))
    return path;
  // Matroska takes the MP4 clip's packets as they are (both hold length-prefixed units).
  const std::string clipContainer = container == "matroska" ? "mp4" : container;
  const std::string clip = std::string(kFolder) + "/clip." + (container == "matroska" ? "mp4" : extension);
  MediaFileOptions o;
  o.container = clipContainer;
  o.width = 1920;
  o.height = 1080;
  o.frames = kClipFrames;
  o.gopSize = kClipFrames;
  o.maxBFrames = 2;
  if (!std::filesystem::exists(clip) && !WriteMediaFile(clip, o))
    return {};

  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, clip.c_str(), nullptr, nullptr) < 0)
    return {};
  FormatContextPtr in(raw);
  if (avformat_find_stream_info(in.get(), nullptr) < 0)
    return {};
  AVFormatContext* rawOut = nullptr;
  const std::string partial = path + ".part";
  if (avformat_alloc_output_context2(&rawOut, nullptr, container.c_str(), partial.c_str()) < 0)
    return {};
  std::unique_ptr<AVFormatContext, OutputDeleter> out(rawOut);
  AVStream* src = in->streams[0];
  AVStream* dst = avformat_new_stream(out.get(), nullptr);
  if (!dst || avcodec_parameters_copy(dst->codecpar, src->codecpar) < 0)
    return {};
  dst->codecpar->codec_tag = 0;
  dst->time_base = src->time_base;
  dst->avg_frame_rate = AVRational{25, 1};
  if (avio_open(&out->pb, partial.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out.get(), nullptr) < 0)
    return {};
  std::vector<PacketPtr> packets;
  PacketPtr pkt(av_packet_alloc());
  while (av_read_frame(in.get(), pkt.get()) >= 0) {
    packets.emplace_back(av_packet_clone(pkt.get()));
    av_packet_unref(pkt.get());
  }
  const bool annexB = container == "mpegts";
  const int64_t span = av_rescale_q(kClipFrames, AVRational{1, 25}, src->time_base);
  for (int copy = 0; copy < kCopies; ++copy)
    for (const PacketPtr& p : packets) {
      av_packet_ref(pkt.get(), p.get());
      av_packet_make_writable(pkt.get());
      Pad(pkt.get(), annexB, kPacketBytes);
      pkt->pts += copy * span;
      pkt->dts += copy * span;
      av_packet_rescale_ts(pkt.get(), src->time_base, dst->time_base);
      pkt->stream_index = 0;
      pkt->pos = -1;
      if (av_interleaved_write_frame(out.get(), pkt.get()) < 0)
        return {};
    }
  if (av_write_trailer(out.get()) < 0)
    return {};
  out.reset();
  std::filesystem::rename(partial, path);
  return path;
}

void Open(benchmark::State& state, const std::string& container, const std::string& extension)
{
  const std::string path = HourFile(container, extension);
  if (path.empty()) {
    state.SkipWithError("could not make the one-hour file");
    return;
  }
  const int64_t bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  DWORD frames = 0;
  for (auto _ : state) {
    TVideoStream stream = OpenVideoStream(path);
    QImage picture;
    if (!stream || !GetVideoFrame(stream, picture, 0)) {
      state.SkipWithError("the file did not open");
      return;
    }
    AVISTREAMINFOA info{};
    AVIStreamInfoA(stream, &info, sizeof info);
    frames = info.dwLength;
    CloseVideoStream(stream);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["frames"] = frames;
  state.counters["file_MiB"] = bytes / 1048576.0;
}

void BM_OpenHourMp4FrameZero(benchmark::State& state) { Open(state, "mp4", "mp4"); }
void BM_OpenHourMkvFrameZero(benchmark::State& state) { Open(state, "matroska", "mkv"); }
void BM_OpenHourTsFrameZero(benchmark::State& state) { Open(state, "mpegts", "ts"); }

// One open stream of the one-hour file per container, kept across benchmarks.
TVideoStream HourStream(const std::string& container, const std::string& extension)
{
  static std::map<std::string, TVideoStream> streams;
  auto it = streams.find(container);
  if (it == streams.end()) {
    const std::string path = HourFile(container, extension);
    it = streams.emplace(container, path.empty() ? nullptr : OpenVideoStream(path)).first;
  }
  return it->second;
}

enum class Step { Next, Back, Random };

void Steps(benchmark::State& state, const std::string& container, const std::string& extension, Step step)
{
  TVideoStream stream = HourStream(container, extension);
  if (!stream) {
    state.SkipWithError("the file did not open");
    return;
  }
  AVISTREAMINFOA info{};
  AVIStreamInfoA(stream, &info, sizeof info);
  const int32_t length = static_cast<int32_t>(info.dwLength);
  std::mt19937 random(7);
  // Starting in the middle of a group of pictures, as a user does.
  int32_t pos = step == Step::Back ? 45000 + 37 : 45000 + 5;
  QImage picture;
  GetVideoFrame(stream, picture, pos);
  for (auto _ : state) {
    if (step == Step::Next)
      pos = std::min(pos + 1, length - 1);
    else if (step == Step::Back)
      pos = std::max(pos - 1, 0);
    else
      pos = static_cast<int32_t>(random() % static_cast<uint32_t>(length));
    if (!GetVideoFrame(stream, picture, pos)) {
      state.SkipWithError("a frame failed");
      return;
    }
  }
}

void BM_Mp4NextFrame(benchmark::State& state) { Steps(state, "mp4", "mp4", Step::Next); }
void BM_Mp4BackStep(benchmark::State& state) { Steps(state, "mp4", "mp4", Step::Back); }
void BM_Mp4RandomFrame(benchmark::State& state) { Steps(state, "mp4", "mp4", Step::Random); }
void BM_MkvRandomFrame(benchmark::State& state) { Steps(state, "matroska", "mkv", Step::Random); }
void BM_TsRandomFrame(benchmark::State& state) { Steps(state, "mpegts", "ts", Step::Random); }

} // namespace

BENCHMARK(BM_OpenHourMp4FrameZero)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);
BENCHMARK(BM_OpenHourMkvFrameZero)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_OpenHourTsFrameZero)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Mp4NextFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(BM_Mp4BackStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(BM_Mp4RandomFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(16);
BENCHMARK(BM_MkvRandomFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(16);
BENCHMARK(BM_TsRandomFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(16);

BENCHMARK_MAIN();
