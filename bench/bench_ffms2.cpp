// The per-frame cost of the video layer beside FFMS2, the frame-exact source library, on the same
// files and the same access patterns, in one run. Both give 32-bit BGRA pictures of the whole
// frame, both with as many decoder threads as the machine has:
// - forward: 100 steps forward from a keyframe;
// - back: 100 steps back from the end of a 250-frame group;
// - random: 40 positions drawn once (the same for both) over 500 frames;
// on 1080p H.264 with a keyframe every 250 frames, in MP4, Matroska and AVI (the MP4's stream
// copied). Each benchmark reports the time of one frame (manual time over the steps); opening and
// indexing are not counted. Built only where libffms2-dev is installed.

#include <benchmark/benchmark.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <ffms.h>

#include "BenchSupport.h"
#include "video/VideoStream.h"

namespace {

constexpr int kFrames = 500;
constexpr int kGop = 250;
constexpr int kSteps = 100;
constexpr int kRandom = 40;

const char* const kContainers[] = {"mp4", "mkv", "avi"};

// The test file in container c, made once by the ffmpeg program; empty when it cannot be made.
const std::string& FileIn(const std::string& c)
{
  static std::map<std::string, std::string> files;
  auto it = files.find(c);
  if (it != files.end())
    return it->second;
  const std::string mp4 = Scratch().Path() + "/h264_1080p.mp4";
  static bool made = std::system(("ffmpeg -nostdin -v quiet -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v " +
                                  std::to_string(kFrames) + " -c:v libx264 -preset veryfast -g " +
                                  std::to_string(kGop) + " -pix_fmt yuv420p '" + mp4 + "'")
                                     .c_str()) == 0;
  std::string path;
  if (made) {
    path = Scratch().Path() + "/h264_1080p." + c;
    if (c != "mp4" && std::system(("ffmpeg -nostdin -v quiet -y -i '" + mp4 + "' -c copy '" + path + "'").c_str()) != 0)
      path.clear();
  }
  return files.emplace(c, path).first->second;
}

// The positions each pattern asks for, in order.
std::vector<int> Pattern(int kind)
{
  std::vector<int> v;
  if (kind == 0) {
    for (int i = 0; i < kSteps; ++i)
      v.push_back(kGop + i);
  } else if (kind == 1) {
    for (int i = 0; i < kSteps; ++i)
      v.push_back(kGop - 1 - i);
  } else {
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> pick(0, kFrames - 1);
    for (int i = 0; i < kRandom; ++i)
      v.push_back(pick(gen));
  }
  return v;
}

// Before the measured steps, each source is put where the pattern starts from: the frame before
// the first one asked for (or the end of the group for the steps back), so that the first step is
// a step and not a jump.
int StartFrom(int kind)
{
  return kind == 0 ? kGop : kind == 1 ? kGop - 1 : -1;
}

const char* const kPatterns[] = {"forward", "back", "random"};

void Layer(benchmark::State& state)
{
  const std::string& path = FileIn(kContainers[state.range(0)]);
  const int kind = static_cast<int>(state.range(1));
  state.SetLabel(std::string(kContainers[state.range(0)]) + " " + kPatterns[kind]);
  if (path.empty()) {
    state.SkipWithError("no ffmpeg program to make the file");
    return;
  }
  const std::vector<int> steps = Pattern(kind);
  for (auto _ : state) {
    TVideoStream stream = OpenVideoStream(path);
    if (!stream) {
      state.SkipWithError("the layer does not open the file");
      return;
    }
    QImage bitmap;
    if (StartFrom(kind) >= 0)
      GetVideoFrame(stream, bitmap, StartFrom(kind));
    const auto t0 = std::chrono::steady_clock::now();
    for (int p : steps)
      if (!GetVideoFrame(stream, bitmap, p)) {
        state.SkipWithError("a frame was not delivered");
        break;
      }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - t0;
    state.SetIterationTime(spent.count() / static_cast<double>(steps.size()));
    CloseVideoStream(stream);
  }
}

struct Ffms2Source
{
  FFMS_Index* index = nullptr;
  FFMS_VideoSource* video = nullptr;
  ~Ffms2Source()
  {
    if (video)
      FFMS_DestroyVideoSource(video);
    if (index)
      FFMS_DestroyIndex(index);
  }
};

void Ffms2(benchmark::State& state)
{
  static const bool init = (FFMS_Init(0, 0), FFMS_SetLogLevel(FFMS_LOG_QUIET), true);
  (void)init;
  const std::string& path = FileIn(kContainers[state.range(0)]);
  const int kind = static_cast<int>(state.range(1));
  state.SetLabel(std::string(kContainers[state.range(0)]) + " " + kPatterns[kind]);
  if (path.empty()) {
    state.SkipWithError("no ffmpeg program to make the file");
    return;
  }
  const std::vector<int> steps = Pattern(kind);
  char message[1024];
  FFMS_ErrorInfo error{FFMS_ERROR_SUCCESS, FFMS_ERROR_SUCCESS, sizeof message, message};
  for (auto _ : state) {
    Ffms2Source src;
    FFMS_Indexer* indexer = FFMS_CreateIndexer(path.c_str(), &error);
    if (indexer)
      src.index = FFMS_DoIndexing2(indexer, FFMS_IEH_ABORT, &error);
    const int track = src.index ? FFMS_GetFirstTrackOfType(src.index, FFMS_TYPE_VIDEO, &error) : -1;
    if (track >= 0)
      src.video = FFMS_CreateVideoSource(path.c_str(), track, src.index,
                                         static_cast<int>(std::thread::hardware_concurrency()), FFMS_SEEK_NORMAL, &error);
    if (!src.video) {
      state.SkipWithError("FFMS2 does not open the file");
      return;
    }
    const FFMS_Frame* first = FFMS_GetFrame(src.video, 0, &error);
    const int formats[] = {FFMS_GetPixFmt("bgra"), -1};
    if (!first || FFMS_SetOutputFormatV2(src.video, formats, first->EncodedWidth, first->EncodedHeight,
                                         FFMS_RESIZER_BILINEAR, &error) != 0) {
      state.SkipWithError("FFMS2 gives no BGRA pictures");
      return;
    }
    if (StartFrom(kind) >= 0)
      FFMS_GetFrame(src.video, StartFrom(kind), &error);
    const auto t0 = std::chrono::steady_clock::now();
    for (int p : steps)
      if (!FFMS_GetFrame(src.video, p, &error)) {
        state.SkipWithError("FFMS2 delivered no frame");
        break;
      }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - t0;
    state.SetIterationTime(spent.count() / static_cast<double>(steps.size()));
  }
}

void Cases(benchmark::internal::Benchmark* b)
{
  for (int c = 0; c < 3; ++c)
    for (int kind = 0; kind < 3; ++kind)
      b->Args({c, kind});
  b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3)->ComputeStatistics("min", Least);
}

BENCHMARK(Layer)->Apply(Cases);
BENCHMARK(Ffms2)->Apply(Cases);

} // namespace

BENCHMARK_MAIN();
