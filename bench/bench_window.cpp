// The window's side of opening a video: from OpenVideo to frame 0 on show with every frame listed,
// and the count of checked rows over a long list. Offscreen Qt; files made once per run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <sys/resource.h>

#include <map>
#include <memory>
#include <string>

#include "app/Application.h"
#include "app/CheckListBox.h"
#include "app/Image.h"
#include "app/Unit1.h"
#include "fixtures/AviWriter.h"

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
