// Fit to the window: what a new frame costs to show scaled down into the picture area, for the
// frame sizes of common videos; and finding the frame at a time among two billion.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdint>

#include "app/Application.h"
#include "app/Image.h"
#include "app/PictureFit.h"
#include "video/FrameTime.h"

namespace {

// One new frame of width x height painted fitted into the default window's picture area (327 by
// 246): the smooth reduction is made once per frame, then drawn.
void BM_PaintFittedFrame(benchmark::State& state)
{
  const QSize size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  TImage image;
  image.Bitmap() = QImage(size, QImage::Format_RGB32);
  image.Bitmap().fill(Qt::darkCyan);
  image.SetStretch(true);
  image.resize(FittedSize(size, QSize(327, 246)));
  QImage target(image.size(), QImage::Format_RGB32);
  for (auto _ : state) {
    image.Changed(); // as after a new frame
    image.render(&target);
    benchmark::DoNotOptimize(target.bits());
  }
}
BENCHMARK(BM_PaintFittedFrame)->Args({1280, 720})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// A repaint without a new frame (an expose, a move of another window over it) reuses the reduction.
void BM_RepaintFittedFrame(benchmark::State& state)
{
  TImage image;
  image.Bitmap() = QImage(3840, 2160, QImage::Format_RGB32);
  image.Bitmap().fill(Qt::darkCyan);
  image.SetStretch(true);
  image.resize(FittedSize(QSize(3840, 2160), QSize(327, 246)));
  QImage target(image.size(), QImage::Format_RGB32);
  for (auto _ : state) {
    image.render(&target);
    benchmark::DoNotOptimize(target.bits());
  }
}
BENCHMARK(BM_RepaintFittedFrame)->Unit(benchmark::kMicrosecond);

void BM_FindFrameAtTime(benchmark::State& state)
{
  int64_t time = 0;
  for (auto _ : state) {
    time = (time + 7919000003) % 80000000000000;
    benchmark::DoNotOptimize(FindFrameAt(INT32_MAX, time, [](int32_t i) { return FrameStartMicroseconds(30000, 1001, i); }));
  }
}
BENCHMARK(BM_FindFrameAtTime);

} // namespace

int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
