// What large and hostile files cost: peak memory and open time of 1080p, 4K and 8K H.264 and of
// 8192 x 8192 H.264 and MJPEG streams (open, then every frame shown in order), and open time and
// peak memory of crafted files, a small valid AVI with a tail of gigabytes that holds no frames:
// zeros after the segment (with and without an index), zeros in a "movi" of 0xFFFFFFFF bytes,
// AVIX segments of zeros, and zero-size chunks.
//
// Each case runs in a child process (this program with --probe FILE), so that its peak resident
// memory (peak_MiB) is its own. The reported time is the open's (manual time). Files are made on
// first use in $STILLCUT_BENCH_DIR (default /tmp/stillcut-bench) and kept there for later runs:
// the crafted ones are sparse where their tail is zeros, but the zero-size chunks take 2 GB of
// disk. Run:  bench_hostile --benchmark_filter=Crafted  (or =Stream).

#include <benchmark/benchmark.h>

#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/CodecAvi.h"
#include "fixtures/HostileAvi.h"
#include "video/VideoStream.h"

namespace {

std::string BenchDir()
{
  const char* set = std::getenv("STILLCUT_BENCH_DIR");
  const std::string dir = set && *set ? set : "/tmp/stillcut-bench";
  std::filesystem::create_directories(dir);
  return dir;
}

// The child's side: open, show every frame, print what happened.
int Probe(const char* path)
{
  const auto t0 = std::chrono::steady_clock::now();
  TVideoStream stream = OpenVideoStream(path);
  const double openSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  AVISTREAMINFOA info{};
  long shown = 0;
  if (stream && AVIStreamInfoA(stream, &info, sizeof info) == AVIERR_OK) {
    QImage bitmap;
    // Drop chunks only repeat a picture: a few thousand of them show what the rest would.
    const long positions = std::min<long>(info.dwLength, 10000);
    for (long i = 0; i < positions; ++i)
      shown += GetVideoFrame(stream, bitmap, static_cast<int32_t>(i)) && !bitmap.isNull();
  }
  std::printf("%.6f %d %u %ld\n", openSeconds, stream ? 1 : 0, info.dwLength, shown);
  CloseVideoStream(stream);
  return 0;
}

struct ProbeResult
{
  double openSeconds = 0;
  bool opened = false;
  unsigned positions = 0;
  long shown = 0;
  double peakMiB = 0;
};

bool RunProbe(const std::string& path, ProbeResult& r)
{
  int ends[2];
  if (::pipe(ends) != 0)
    return false;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[0]);
    ::execl("/proc/self/exe", "bench_hostile", "--probe", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[1]);
  char text[256] = {};
  ssize_t got = 0, at = 0;
  while (at < static_cast<ssize_t>(sizeof text) - 1 && (got = ::read(ends[0], text + at, sizeof text - 1 - at)) > 0)
    at += got;
  ::close(ends[0]);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  int opened = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text, "%lf %d %u %ld", &r.openSeconds, &opened, &r.positions, &r.shown) != 4)
    return false;
  r.opened = opened != 0;
  r.peakMiB = usage.ru_maxrss / 1024.0;
  return true;
}

void Measure(benchmark::State& state, const std::string& path)
{
  for (auto _ : state) {
    ProbeResult r;
    if (!RunProbe(path, r)) {
      state.SkipWithError("the probe failed");
      return;
    }
    state.SetIterationTime(r.openSeconds);
    state.counters["peak_MiB"] = r.peakMiB;
    state.counters["opened"] = r.opened;
    state.counters["positions"] = r.positions;
    state.counters["shown"] = static_cast<double>(r.shown);
  }
}

void RegisterStream(const char* name, CodecAviCodec codec, int width, int height, int frames, bool scene)
{
  benchmark::RegisterBenchmark(name, [=](benchmark::State& state) {
    const std::string path = BenchDir() + "/" + name + ".avi";
    if (!std::filesystem::exists(path)) {
      CodecAviOptions o;
      o.codec = codec;
      o.width = width;
      o.height = height;
      o.frames = frames;
      o.scene = scene;
      if (!WriteCodecAvi(path, o)) {
        state.SkipWithError("no encoder");
        return;
      }
    }
    Measure(state, path);
  })->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void RegisterCrafted(const char* name, fixtures::HostileTail tail, int64_t tailBytes, bool index)
{
  benchmark::RegisterBenchmark(name, [=](benchmark::State& state) {
    const std::string path = BenchDir() + "/" + name + ".avi";
    fixtures::HostileAviOptions o;
    o.tail = tail;
    o.tailBytes = tailBytes;
    o.index = index;
    if (!std::filesystem::exists(path))
      fixtures::WriteHostileAvi(path, o);
    Measure(state, path);
  })->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
  if (argc == 3 && std::string(argv[1]) == "--probe")
    return Probe(argv[2]);

  using fixtures::HostileTail;
  constexpr int64_t GiB = int64_t{1} << 30;
  RegisterStream("Stream/h264_1920x1080", CodecAviCodec::H264, 1920, 1080, 20, true);
  RegisterStream("Stream/h264_3840x2160", CodecAviCodec::H264, 3840, 2160, 20, true);
  RegisterStream("Stream/h264_7680x4320", CodecAviCodec::H264, 7680, 4320, 10, true);
  RegisterStream("Stream/h264_8192x8192", CodecAviCodec::H264, 8192, 8192, 30, false);
  RegisterStream("Stream/mjpeg_8192x8192", CodecAviCodec::Mjpeg, 8192, 8192, 10, false);
  RegisterCrafted("Crafted/zeros_2GB_no_index", HostileTail::Zeros, 2 * GiB, false);
  RegisterCrafted("Crafted/zeros_2GB_idx1", HostileTail::Zeros, 2 * GiB, true);
  RegisterCrafted("Crafted/movi_FFFFFFFF_2GB", HostileTail::ZerosInMovi, 2 * GiB, false);
  RegisterCrafted("Crafted/movi_FFFFFFFF_5GB", HostileTail::ZerosInMovi, 5 * GiB, false);
  RegisterCrafted("Crafted/avix_16GB", HostileTail::AvixSegments, 16 * GiB, false);
  RegisterCrafted("Crafted/drops_2GB", HostileTail::DropChunks, 2 * GiB, false);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
