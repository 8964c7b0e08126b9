// The window's side of opening a video: from OpenVideo to frame 0 on show with every frame listed,
// and the count of checked rows over a long list. Offscreen Qt; files made once per run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sys/resource.h>

#include <cstdlib>
#include <functional>

#include <map>
#include <memory>
#include <string>

#include "app/Application.h"
#include "app/CheckListBox.h"
#include "app/Image.h"
#include "app/KeyFramePreviews.h"
#include "app/Unit1.h"
#include "fixtures/AviWriter.h"
#include "video/KeyFrames.h"
#include "video/VideoStream.h"

namespace {

QTemporaryDir& Folder()
{
  static QTemporaryDir dir;
  return dir;
}

// An uncompressed file of count tiny frames, written on first use.
const std::string& VideoOf(int count)
{
  static std::map<int, std::string> made;
  auto found = made.find(count);
  if (found == made.end()) {
    fixtures::AviOptions o;
    o.frames = count;
    o.width = 4;
    o.height = 4;
    found = made.emplace(count, fixtures::WriteAvi(Folder().path(), QStringLiteral("v%1.avi").arg(count), o)).first;
  }
  return found->second;
}

void SetPeakMemory(benchmark::State& state)
{
  rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_OpenToFrameZeroShown(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  const std::string& path = VideoOf(count);
  TForm1 form;
  form.show();
  QApplication::processEvents();
  for (auto _ : state) {
    form.OpenVideo(path);
    // The list and the picture repaint once, as the user would see them.
    form.repaint();
    if (form.CheckListBox1->Count() != count || form.Image1->Picture().isNull())
      state.SkipWithError("the open did not list every frame and show frame 0");
  }
  SetPeakMemory(state);
}
BENCHMARK(BM_OpenToFrameZeroShown)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdateSelection(benchmark::State& state)
{
  TForm1 form;
  form.CheckListBox1->Fill(static_cast<int>(state.range(0)));
  for (int row = 0; row < state.range(0); row += 997)
    form.CheckListBox1->SetChecked(row, true);
  for (auto _ : state) {
    form.UpdateSelection();
    benchmark::DoNotOptimize(form.SelCount());
  }
}
BENCHMARK(BM_UpdateSelection)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// A 4K HEVC HDR10 file with a key frame every 12 frames, made once by the ffmpeg program.
const std::string& HdrVideo()
{
  static const std::string path = [] {
    std::string made = Folder().filePath(QStringLiteral("hevc_4k_hdr10.mkv")).toStdString();
    const std::string command =
      "ffmpeg -nostdin -v quiet -y -f lavfi -i testsrc2=s=3840x2160:r=25 -vf noise=alls=16:allf=t,format=yuv420p10le "
      "-c:v libx265 -preset ultrafast -x265-params log-level=none:keyint=12:min-keyint=12:scenecut=0 "
      "-color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc -color_range tv -frames:v 48 '" +
      made + "'";
    return std::system(command.c_str()) == 0 ? made : std::string();
  }();
  return path;
}

// The scrub bar's preview of a key frame not yet shown, from the request to the picture: with the
// previews' decoder open (after the window's first preview), and after an idle time let it go
// (Arg 1), so that the request opens it again.
void BM_KeyFramePreview(benchmark::State& state)
{
  const bool afterIdle = state.range(0) != 0;
  if (HdrVideo().empty()) {
    state.SkipWithError("the ffmpeg program could not write the file");
    return;
  }
  TVideoStream stream = OpenVideoStream(HdrVideo());
  QImage first;
  const std::vector<int32_t> keys = stream ? GetKeyFrames(stream) : std::vector<int32_t>();
  if (!GetVideoFrame(stream, first, 0) || keys.size() < 2) {
    state.SkipWithError("the file has too few key frames");
    CloseVideoStream(stream);
    return;
  }
  const auto waitFor = [](const std::function<bool()>& done) {
    while (!done())
      QApplication::processEvents(QEventLoop::AllEvents, 5);
  };
  for (auto _ : state) {
    state.PauseTiming();
    QObject context;
    int32_t ready = -1;
    auto previews = std::make_unique<TKeyFramePreviews>(stream, &context, [&ready](int32_t key) { ready = key; },
                                                        afterIdle ? 1 : 60000);
    previews->Preview(keys[0]);
    waitFor([&] { return ready == keys[0]; });
    if (afterIdle)
      waitFor([&] { return !previews->DecoderOpen(); });
    state.ResumeTiming();
    if (!previews->Preview(keys[1]).isNull())
      state.SkipWithError("the preview was made already");
    waitFor([&] { return ready == keys[1]; });
    state.PauseTiming();
    previews.reset();
    state.ResumeTiming();
  }
  CloseVideoStream(stream);
}
// A step forward in the window through the 4K HDR10 file, to the frame on show: right after the
// open, the scrub bar's decoder open beside the window's (Arg 0), and once it has let it go (Arg 1).
void BM_StepForwardHdr4k(benchmark::State& state)
{
  if (HdrVideo().empty()) {
    state.SkipWithError("the ffmpeg program could not write the file");
    return;
  }
  TForm1 form;
  form.show();
  form.OpenVideo(HdrVideo());
  form.WaitForFrame();
  if (state.range(0) != 0) {
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < TKeyFramePreviews::kIdleMs + 500)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  int row = 0;
  for (auto _ : state) {
    row = row + 1 < form.CheckListBox1->Count() ? row + 1 : 1;
    form.CheckListBox1->SetItemIndex(row);
    form.CheckListBox1Click();
    form.WaitForFrame();
  }
}
BENCHMARK(BM_StepForwardHdr4k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

BENCHMARK(BM_KeyFramePreview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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
