// Finding moments and marking by rule, side by side with the ffmpeg command line:
// - the first frame of every shot of 10 minutes of 1080p H.264 (30 frames a second, a group of
//   250, x264 superfast), against `ffmpeg -i FILE -vf "select='gt(scene,0.3)'" -f null -` on the
//   same file (wall time; both decode on every core);
// - precision and recall of the shots and distinct pictures found in the test fixtures (hard cuts,
//   a pan, a zoom, a flash, a fade, noisy slides) at the default sensitivity, and the range of
//   sensitivities that finds every one of them exactly: the measurement the defaults come from;
// - on one hour of that video (the 10 minutes six times over): how long a hover preview of a key
//   frame takes from the request to its arrival on the window's thread, and the longest the
//   window's thread is busy at once while the scrub bar is dragged across the whole hour.
// The videos are made once with the ffmpeg program in bench-cache/ of the build folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/KeyFramePreviews.h"
#include "app/ScrubBar.h"
#include "app/Unit1.h"
#include "fixtures/MarkingVideos.h"
#include "video/FrameMarking.h"
#include "video/KeyFrames.h"
#include "video/VideoStream.h"

namespace {

const std::string kCache = STILLCUT_BINARY_DIR "/bench-cache";

bool HaveFfmpeg()
{
  return std::system("command -v ffmpeg >/dev/null") == 0;
}

// Ten minutes of 1080p at 30 frames a second with a cut every 10 seconds: the picture's
// brightness turns negative and its colours turn.
const std::string& TenMinutes()
{
  static const std::string path = [] {
    const std::string file = kCache + "/cuts-1080p-10min.mp4";
    if (std::filesystem::exists(file))
      return file;
    std::filesystem::create_directories(kCache);
    const std::string command =
        "ffmpeg -nostdin -v error -f lavfi -i \"testsrc2=size=1920x1080:rate=30:duration=600,hue=h='137*floor(t/10)',"
        "lutyuv=y=negval:enable='mod(floor(t/10),2)'\" "
        "-c:v libx264 -preset superfast -g 250 -pix_fmt yuv420p -movflags +faststart -y '" + file + ".tmp.mp4' && mv '" +
        file + ".tmp.mp4' '" + file + "'";
    return HaveFfmpeg() && std::system(command.c_str()) == 0 ? file : std::string();
  }();
  return path;
}

// The ten minutes six times over, joined without encoding again.
const std::string& OneHour()
{
  static const std::string path = [] {
    const std::string file = kCache + "/cuts-1080p-1h.mp4";
    if (std::filesystem::exists(file) || TenMinutes().empty())
      return std::filesystem::exists(file) ? file : std::string();
    const std::string list = kCache + "/six.txt";
    if (FILE* f = std::fopen(list.c_str(), "w")) {
      for (int k = 0; k < 6; ++k)
        std::fprintf(f, "file '%s'\n", TenMinutes().c_str());
      std::fclose(f);
    }
    const std::string command = "ffmpeg -nostdin -v error -f concat -safe 0 -i '" + list +
                                "' -c copy -movflags +faststart -y '" + file + ".tmp.mp4' && mv '" + file + ".tmp.mp4' '" +
                                file + "'";
    return std::system(command.c_str()) == 0 ? file : std::string();
  }();
  return path;
}

void BM_SceneMarking_Stillcut(benchmark::State& state)
{
  const std::string& video = TenMinutes();
  if (video.empty()) {
    state.SkipWithError("no video (the ffmpeg program makes it)");
    return;
  }
  size_t shots = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    // A command's whole work: open (the MP4's index), then every frame once.
    TVideoStream stream = OpenVideoStream(video);
    AVISTREAMINFOA info {};
    AVIStreamInfoA(stream, &info, sizeof info);
    frames = info.dwLength;
    const TMarkResult result =
        MarkFrames(stream, TMarkRule {TMarkRule::Scenes}, {{0, static_cast<int32_t>(info.dwLength) - 1}});
    shots = result.Rows.size();
    CloseVideoStream(stream);
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["shots"] = static_cast<double>(shots);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SceneMarking_Stillcut)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_SceneMarking_Ffmpeg(benchmark::State& state)
{
  const std::string& video = TenMinutes();
  if (video.empty() || !HaveFfmpeg()) {
    state.SkipWithError("no video, or no ffmpeg program");
    return;
  }
  const std::string command = "ffmpeg -nostdin -v error -i '" + video + "' -vf \"select='gt(scene,0.3)'\" -f null -";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0)
      state.SkipWithError("ffmpeg failed");
  state.counters["fps"] = benchmark::Counter(18000, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SceneMarking_Ffmpeg)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

struct TScore
{
  int found = 0, expected = 0, right = 0;
  double Precision() const { return found > 0 ? double(right) / found : 1.0; }
  double Recall() const { return expected > 0 ? double(right) / expected : 1.0; }
};

// The fixtures written once, with the rows each sensitivity finds in them.
struct TFixtureRun
{
  const MarkingVideo* video;
  std::string path;
};

const std::vector<TFixtureRun>& Fixtures()
{
  static const std::vector<MarkingVideo> videos = MarkingVideos();
  static const std::vector<TFixtureRun> runs = [] {
    std::vector<TFixtureRun> made;
    std::filesystem::create_directories(kCache);
    for (const MarkingVideo& v : videos) {
      const std::string path = kCache + "/fixture-" + v.name + ".mkv";
      if (WriteMediaFile(path, v.options))
        made.push_back({&v, path});
    }
    return made;
  }();
  return runs;
}

TScore Score(TMarkRule::TKind kind, int sensitivity, bool& allExact)
{
  TScore score;
  allExact = true;
  for (const TFixtureRun& run : Fixtures()) {
    const std::vector<int32_t>& expected = kind == TMarkRule::Scenes ? run.video->shots : run.video->distinct;
    if (expected.empty())
      continue;
    TVideoStream stream = OpenVideoStream(run.path);
    AVISTREAMINFOA info {};
    AVIStreamInfoA(stream, &info, sizeof info);
    const std::vector<int32_t> found =
        MarkFrames(stream, TMarkRule {kind, 1, sensitivity}, {{0, static_cast<int32_t>(info.dwLength) - 1}}).Rows;
    CloseVideoStream(stream);
    // The first frame is a shot of its own by definition: only the changes count.
    for (const int32_t row : found)
      if (row > 0) {
        ++score.found;
        score.right += std::binary_search(expected.begin(), expected.end(), row);
      }
    for (const int32_t row : expected)
      score.expected += row > 0;
    allExact = allExact && found == expected;
  }
  return score;
}

void Precision(benchmark::State& state, TMarkRule::TKind kind, int defaultSensitivity)
{
  TScore score;
  int low = 0, high = 0;
  for (auto _ : state) {
    bool exact = false;
    score = Score(kind, defaultSensitivity, exact);
    low = high = 0;
    for (int s = kMinSensitivity; s <= kMaxSensitivity; ++s) {
      Score(kind, s, exact);
      if (exact && low == 0)
        low = s;
      if (exact)
        high = s;
    }
  }
  state.counters["precision"] = score.Precision();
  state.counters["recall"] = score.Recall();
  state.counters["changes"] = score.expected;
  state.counters["exact_from"] = low;
  state.counters["exact_to"] = high;
  state.counters["default"] = defaultSensitivity;
}
void BM_Precision_Scenes(benchmark::State& state) { Precision(state, TMarkRule::Scenes, kDefaultSceneSensitivity); }
void BM_Precision_Distinct(benchmark::State& state)
{
  Precision(state, TMarkRule::Distinct, kDefaultDistinctSensitivity);
}
BENCHMARK(BM_Precision_Scenes)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Precision_Distinct)->Unit(benchmark::kSecond)->Iterations(1);

void BM_HoverPreview_OneHour(benchmark::State& state)
{
  const std::string& video = OneHour();
  if (video.empty()) {
    state.SkipWithError("no video (the ffmpeg program makes it)");
    return;
  }
  TVideoStream stream = OpenVideoStream(video);
  const std::vector<int32_t> keys = GetKeyFrames(stream);
  QObject context;
  int32_t arrived = -1;
  std::vector<double> latencies;
  {
    TKeyFramePreviews previews(stream, &context, [&arrived](int32_t key) { arrived = key; });
    // As the window does at an open: the first key frame's preview, while nobody waits.
    previews.Preview(keys.front());
    QElapsedTimer warm;
    warm.start();
    while (arrived != keys.front() && warm.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    std::mt19937 random(7);
    for (auto _ : state) {
      // A key frame never asked before, anywhere in the hour, as a pointer lands on the bar.
      const int32_t key = keys[random() % keys.size()];
      arrived = -1;
      QElapsedTimer clock;
      clock.start();
      if (previews.Preview(key).isNull())
        while (arrived != key && clock.elapsed() < 5000)
          QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      latencies.push_back(clock.nsecsElapsed() / 1e6);
      state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
  }
  CloseVideoStream(stream);
  std::sort(latencies.begin(), latencies.end());
  state.counters["max_ms"] = latencies.empty() ? 0 : latencies.back();
  state.counters["median_ms"] = latencies.empty() ? 0 : latencies[latencies.size() / 2];
  state.counters["key_frames"] = static_cast<double>(keys.size());
}
BENCHMARK(BM_HoverPreview_OneHour)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

void BM_DragBlock_OneHour(benchmark::State& state)
{
  const std::string& video = OneHour();
  if (video.empty()) {
    state.SkipWithError("no video (the ffmpeg program makes it)");
    return;
  }
  TForm1 form;
  form.resize(1280, 720);
  form.show();
  form.OpenVideo(video);
  QCoreApplication::processEvents();
  TScrubBar* bar = form.ScrubBar1;
  double longest = 0;
  int steps = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    // Every piece of work the window's thread does at once: each event sent, each round of the
    // event loop between moves (where the frames the loader made are put on show).
    const auto timed = [&](const auto& work) {
      clock.start();
      work();
      longest = std::max(longest, clock.nsecsElapsed() / 1e6);
    };
    const auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
      QMouseEvent event(type, QPointF(x, 9), bar->mapToGlobal(QPointF(x, 9)),
                        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
      timed([&] { QApplication::sendEvent(bar, &event); });
    };
    send(QEvent::MouseButtonPress, 2, Qt::LeftButton);
    // Across the whole bar, a move every 16 ms (a pointer at 60 Hz), then back.
    for (int pass = 0; pass < 2; ++pass)
      for (int x = 2; x < bar->width() - 2; x += 3) {
        send(QEvent::MouseMove, pass == 0 ? x : bar->width() - x, Qt::LeftButton);
        ++steps;
        QElapsedTimer frame;
        frame.start();
        while (frame.elapsed() < 16)
          timed([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 2); });
      }
    send(QEvent::MouseButtonRelease, 2, Qt::NoButton);
    form.WaitForFrame();
  }
  state.counters["longest_block_ms"] = longest;
  state.counters["moves"] = steps;
}
BENCHMARK(BM_DragBlock_OneHour)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
