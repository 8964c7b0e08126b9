// What the video layer costs: opening files of many frames, stepping to the next frame and jumping
// to a random frame of long-GOP 1080p files, each set beside plain libavcodec doing the same work.
//
// The long-GOP files come in two pictures: "card", the test card whose only motion is a small
// block (decoding it is nearly free, so the layer's own costs show), and "scene", a textured
// scene panning across the whole picture (decoding costs what real footage costs).
// The files are made once per process in a temporary folder that is removed at exit.
// Targets: next frame within 1.5 x one plain decode; a random frame within a plain decode from
// its keyframe; opening a 1,000,000-frame file in under 0.5 s.
//
// Times are wall-clock: the decoders run on threads of their own, which the main thread's CPU
// time does not see. peak_rss_MiB is the process's resident high-water mark over the benchmark,
// peak_extra_MiB how far it rose above what was resident when the benchmark began (the layer's
// own memory: open file, decoder, frame memory, frame bitmap).

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <malloc.h>

#include <QImage>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fixtures/CodecAvi.h"
#include "engine/FfmpegPtr.h"
#include "avifile/AviFile.h"
#include "video/VideoStream.h"

#include "BenchSupport.h"

namespace {

constexpr int kLongFrames = 300;
constexpr int kLongGop = 250;
constexpr int kRandomCount = 16; // random positions visited, one per iteration

// The same with one iteration per random position, so that the layer and plain libavcodec visit
// the same positions whatever their speed.
#define STILLCUT_RANDOM(b) STILLCUT_TIMED(b)->Iterations(kRandomCount)

// One benchmark per long-GOP file: fn(state, codec, picture, extra...), named name/codec_picture,
// set up by wrap (STILLCUT_TIMED or STILLCUT_RANDOM).
#define LONG_GOP_BENCHMARKS(wrap, fn, name, ...)                                                                         \
  wrap(benchmark::RegisterBenchmark(name "/h264_1080p_card", fn, CodecAviCodec::H264,                   \
                                              Picture::Card __VA_OPT__(, ) __VA_ARGS__));                         \
  wrap(benchmark::RegisterBenchmark(name "/mpeg4_1080p_card", fn, CodecAviCodec::Mpeg4,                 \
                                              Picture::Card __VA_OPT__(, ) __VA_ARGS__));                         \
  wrap(benchmark::RegisterBenchmark(name "/h264_1080p_scene", fn, CodecAviCodec::H264,                  \
                                              Picture::Scene __VA_OPT__(, ) __VA_ARGS__));                        \
  wrap(benchmark::RegisterBenchmark(name "/mpeg4_1080p_scene", fn, CodecAviCodec::Mpeg4,                \
                                              Picture::Scene __VA_OPT__(, ) __VA_ARGS__))

void Put32(std::string& s, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void Put16(std::string& s, uint16_t v)
{
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>(v >> 8));
}

// An uncompressed AVI 1.0 file of 2x2 BGR24 frames with an idx1 index: 40 bytes per frame, so
// that a million frames stay a small file.
bool WriteTinyRawAvi(const std::string& path, uint32_t frames)
{
  constexpr uint32_t kFrameBytes = 16; // two rows of 6 bytes, each padded to 8
  std::string hdrl;
  hdrl += "avih";
  Put32(hdrl, 56);
  for (uint32_t v : {40000u, 0u, 0u, 0x10u, frames, 0u, 1u, kFrameBytes, 2u, 2u, 0u, 0u, 0u, 0u})
    Put32(hdrl, v);
  std::string strl;
  strl += "strh";
  Put32(strl, 56);
  strl += "vids";
  Put32(strl, 0);
  Put32(strl, 0);
  Put16(strl, 0);
  Put16(strl, 0);
  for (uint32_t v : {0u, 1u, 25u, 0u, frames, kFrameBytes, 0xffffffffu, 0u})
    Put32(strl, v);
  for (uint16_t v : {0, 0, 2, 2})
    Put16(strl, v);
  strl += "strf";
  Put32(strl, 40);
  for (uint32_t v : {40u, 2u, 2u})
    Put32(strl, v);
  Put16(strl, 1);
  Put16(strl, 24);
  for (uint32_t v : {0u, kFrameBytes, 0u, 0u, 0u, 0u})
    Put32(strl, v);
  std::string strlList = "LIST";
  Put32(strlList, static_cast<uint32_t>(strl.size() + 4));
  strlList += "strl" + strl;
  hdrl += strlList;
  std::string hdrlList = "LIST";
  Put32(hdrlList, static_cast<uint32_t>(hdrl.size() + 4));
  hdrlList += "hdrl" + hdrl;

  uint64_t moviSize = 4 + uint64_t{frames} * (8 + kFrameBytes);
  uint64_t idxSize = uint64_t{frames} * 16;
  uint64_t riffSize = 4 + hdrlList.size() + 8 + moviSize + 8 + idxSize;
  if (riffSize > 0xffffffffu)
    return false;
  std::ofstream out(path, std::ios::binary);
  std::string head = "RIFF";
  Put32(head, static_cast<uint32_t>(riffSize));
  head += "AVI " + hdrlList + "LIST";
  Put32(head, static_cast<uint32_t>(moviSize));
  head += "movi";
  out << head;
  std::string buf;
  for (uint32_t i = 0; i < frames; ++i) {
    buf += "00db";
    Put32(buf, kFrameBytes);
    for (uint32_t k = 0; k < kFrameBytes; ++k)
      buf.push_back(static_cast<char>((i * 7 + k * 13) & 0xff));
    if (buf.size() > (1u << 20)) {
      out << buf;
      buf.clear();
    }
  }
  buf += "idx1";
  Put32(buf, static_cast<uint32_t>(idxSize));
  for (uint32_t i = 0; i < frames; ++i) {
    buf += "00db";
    Put32(buf, 0x10);
    Put32(buf, 4 + i * (8 + kFrameBytes));
    Put32(buf, kFrameBytes);
    if (buf.size() > (1u << 20)) {
      out << buf;
      buf.clear();
    }
  }
  out << buf;
  return static_cast<bool>(out);
}

const std::string& TinyRawFile(uint32_t frames)
{
  static std::map<uint32_t, std::string> files;
  auto it = files.find(frames);
  if (it == files.end()) {
    std::string path = Scratch().Path() + "/raw_" + std::to_string(frames) + ".avi";
    if (!WriteTinyRawAvi(path, frames))
      path.clear();
    it = files.emplace(frames, path).first;
  }
  return it->second;
}

enum class Picture
{
  Card,
  Scene,
};

const std::string& LongGopFile(CodecAviCodec codec, Picture picture)
{
  static std::map<std::pair<CodecAviCodec, Picture>, std::string> files;
  auto it = files.find({codec, picture});
  if (it == files.end()) {
    CodecAviOptions o;
    o.codec = codec;
    o.frames = kLongFrames;
    o.width = 1920;
    o.height = 1080;
    o.gopSize = kLongGop;
    o.quality = 4;
    o.scene = picture == Picture::Scene;
    std::string path = Scratch().Path() + "/" + CodecAviName(codec) + (o.scene ? "_scene" : "_card") + "_1080p.avi";
    if (!WriteCodecAvi(path, o))
      path.clear();
    it = files.emplace(std::pair{codec, picture}, path).first;
  }
  return it->second;
}

// Positions every random-access run visits, the same for the layer and for plain libavcodec.
std::vector<int> RandomPositions()
{
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> pick(0, kLongFrames - 1);
  std::vector<int> v(kRandomCount);
  for (int& p : v)
    p = pick(rng);
  return v;
}

int KeyframeBefore(int pos)
{
  return pos / kLongGop * kLongGop;
}

void BM_OpenRecordFrame0(benchmark::State& state)
{
  const std::string& path = TinyRawFile(static_cast<uint32_t>(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("could not write the file");
    return;
  }
  PeakMemory memory;
  for (auto _ : state) {
    TVideoStream stream = OpenVideoStream(path);
    AVISTREAMINFOA info{};
    QImage frame;
    bool ok = stream && AVIStreamInfoA(stream, &info, sizeof info) == AVIERR_OK &&
              info.dwLength == static_cast<DWORD>(state.range(0)) && GetVideoFrame(stream, frame, 0);
    CloseVideoStream(stream);
    if (!ok) {
      state.SkipWithError("open, record or frame 0 failed");
      break;
    }
    benchmark::DoNotOptimize(frame);
  }
  memory.Report(state);
}
BENCHMARK(BM_OpenRecordFrame0)->Arg(1000)->Arg(100000)->Arg(1000000)->Apply([](benchmark::internal::Benchmark* b) { STILLCUT_TIMED(b); });

// The stream of a long-GOP file, opened once for all iterations.
struct OpenedLongGop
{
  explicit OpenedLongGop(const std::string& path)
  {
    if (!path.empty())
      stream = OpenVideoStream(path);
  }
  ~OpenedLongGop() { CloseVideoStream(stream); }
  OpenedLongGop(const OpenedLongGop&) = delete;
  OpenedLongGop& operator=(const OpenedLongGop&) = delete;
  TVideoStream stream = nullptr;
};

void BM_NextFrame(benchmark::State& state, CodecAviCodec codec, Picture picture)
{
  if (!CodecAviEncoderAvailable(codec)) {
    state.SkipWithError("no encoder");
    return;
  }
  const std::string& path = LongGopFile(codec, picture);
  PeakMemory memory;
  OpenedLongGop file(path);
  QImage frame;
  if (!file.stream || !GetVideoFrame(file.stream, frame, 0)) {
    state.SkipWithError("could not open or decode frame 0");
    return;
  }
  int pos = 0;
  for (auto _ : state) {
    if (++pos == kLongFrames) {
      state.PauseTiming();
      pos = 0;
      GetVideoFrame(file.stream, frame, 0);
      state.ResumeTiming();
      continue;
    }
    if (!GetVideoFrame(file.stream, frame, pos)) {
      state.SkipWithError("frame failed");
      break;
    }
  }
  memory.Report(state);
}

void BM_RandomFrame(benchmark::State& state, CodecAviCodec codec, Picture picture)
{
  if (!CodecAviEncoderAvailable(codec)) {
    state.SkipWithError("no encoder");
    return;
  }
  const std::string& path = LongGopFile(codec, picture);
  PeakMemory memory;
  OpenedLongGop file(path);
  if (!file.stream) {
    state.SkipWithError("could not open");
    return;
  }
  std::vector<int> positions = RandomPositions();
  size_t next = 0;
  QImage frame;
  double fromKey = 0;
  for (auto _ : state) {
    int pos = positions[next++ % positions.size()];
    fromKey += pos - KeyframeBefore(pos) + 1;
    if (!GetVideoFrame(file.stream, frame, pos)) {
      state.SkipWithError("frame failed");
      break;
    }
  }
  state.counters["decodes_from_key"] = benchmark::Counter(fromKey, benchmark::Counter::kAvgIterations);
  memory.Report(state);
}

enum class Plain
{
  Decode,         // one thread
  DecodeThreaded, // the layer's threads
  DecodeToRgb32,  // one thread, then the conversion to 32-bit RGB any frame shown on screen needs
};

void BM_PlainDecodeOneFrame(benchmark::State& state, CodecAviCodec codec, Picture picture, Plain what)
{
  if (!CodecAviEncoderAvailable(codec)) {
    state.SkipWithError("no encoder");
    return;
  }
  const std::string& path = LongGopFile(codec, picture);
  PeakMemory memory;
  PlainDecoder dec(path, what == Plain::DecodeThreaded);
  if (!dec.Ok()) {
    state.SkipWithError("could not read the file");
    return;
  }
  const bool convert = what == Plain::DecodeToRgb32;
  dec.Restart(0);
  for (auto _ : state) {
    if (!dec.NextPicture(convert)) {
      state.PauseTiming();
      dec.Restart(0);
      state.ResumeTiming();
      if (!dec.NextPicture(convert)) {
        state.SkipWithError("decode failed");
        break;
      }
    }
  }
  memory.Report(state);
}

// What a random frame costs at best without an index of decoded pictures: a fresh decode from
// the keyframe before it up to it, for the same positions as BM_RandomFrame.
void BM_PlainDecodeFromKeyframe(benchmark::State& state, CodecAviCodec codec, Picture picture)
{
  if (!CodecAviEncoderAvailable(codec)) {
    state.SkipWithError("no encoder");
    return;
  }
  const std::string& path = LongGopFile(codec, picture);
  PeakMemory memory;
  PlainDecoder dec(path, false);
  if (!dec.Ok()) {
    state.SkipWithError("could not read the file");
    return;
  }
  std::vector<int> positions = RandomPositions();
  size_t next = 0;
  for (auto _ : state) {
    int pos = positions[next++ % positions.size()];
    int key = KeyframeBefore(pos);
    dec.Restart(dec.KeyPacketOf(key, kLongGop));
    for (int k = key; k <= pos; ++k)
      if (!dec.NextPicture())
        break;
  }
  memory.Report(state);
}

} // namespace

int main(int argc, char** argv)
{
  LONG_GOP_BENCHMARKS(STILLCUT_TIMED, BM_NextFrame, "BM_NextFrame");
  LONG_GOP_BENCHMARKS(STILLCUT_RANDOM, BM_RandomFrame, "BM_RandomFrame");
  LONG_GOP_BENCHMARKS(STILLCUT_TIMED, BM_PlainDecodeOneFrame, "BM_PlainDecodeOneFrame", Plain::Decode);
  LONG_GOP_BENCHMARKS(STILLCUT_TIMED, BM_PlainDecodeOneFrame, "BM_PlainDecodeOneFrameThreaded", Plain::DecodeThreaded);
  LONG_GOP_BENCHMARKS(STILLCUT_TIMED, BM_PlainDecodeOneFrame, "BM_PlainDecodeOneFrameToRgb32", Plain::DecodeToRgb32);
  LONG_GOP_BENCHMARKS(STILLCUT_RANDOM, BM_PlainDecodeFromKeyframe, "BM_PlainDecodeFromKeyframe");
  return RunBenchmarks(argc, argv);
}
