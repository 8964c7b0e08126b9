// The window during an export: the longest time its thread goes without running its events
// (longest_stall_ms), from the moment "Exporter" starts the export to the end of it, as a timer
// ticking every 5 ms on the window's thread sees it; and how long the export takes to end once
// "Annuler" is pressed (cancel_to_end_ms, the files being encoded finished first). Cases: one far
// 1080p frame (the last of a 250-frame group of pictures, decoded from the key frame before it),
// 120 frames of 1080p as PNG, 60 frames of 4K as PNG and as JPEG, and a stop pressed during the
// far frame's decode and in the middle of the 4K PNG export. WindowRepaint is what one repaint of
// the whole window costs, for comparison. Offscreen Qt; the files are made by the ffmpeg program once per
// run. Run it under taskset -c 0 or -c 0-3 to see it on fewer cores.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "BenchSupport.h"
#include "app/Application.h"
#include "app/ExportCommand.h"
#include "app/Unit1.h"
#include "export/ExportFrames.h"

namespace {

struct FileKind
{
  const char* name;
  int frames;
  const char* size;
};

const FileKind k1080{"h264_1080p.mp4", 300, "1920x1080"};
const FileKind k4k{"h264_4k.mp4", 60, "3840x2160"};

// Noise over the test pattern, so that decoding and encoding cost what they cost on real footage;
// a key frame every 250 frames, as x264 places them by default.
const std::string& FileOf(const FileKind& k)
{
  static std::map<std::string, std::string> files;
  auto it = files.find(k.name);
  if (it == files.end()) {
    std::string path = Scratch().Path() + "/" + k.name;
    const std::string command = std::string("ffmpeg -nostdin -v quiet -y -f lavfi -i testsrc2=s=") + k.size +
                                ":r=25 -vf noise=alls=12:allf=t -c:v libx264 -preset veryfast -g 250 -bf 2 "
                                "-pix_fmt yuv420p -frames:v " +
                                std::to_string(k.frames) + " '" + path + "'";
    if (std::system(command.c_str()) != 0)
      path.clear();
    it = files.emplace(k.name, path).first;
  }
  return it->second;
}

// Runs the window's export of rows first .. last of file as kind, and measures the window's thread
// meanwhile; with cancelAfterMs > 0, presses "Annuler" that long after the start.
void ExportStall(benchmark::State& state, const FileKind& file, int first, int last, TPictureKind kind,
                 int cancelAfterMs = 0)
{
  const std::string& video = FileOf(file);
  if (video.empty()) {
    state.SkipWithError("the ffmpeg program could not write the file");
    return;
  }
  TForm1 form;
  form.show();
  form.OpenVideo(video);
  QApplication::processEvents();
  if (!form.Stream()) {
    state.SkipWithError("the window could not open the file");
    return;
  }
  double longest = 0;
  double longestAt = 0; // when the longest stall began, from the export's start
  double cancelToEnd = 0;
  int run = 0;
  for (auto _ : state) {
    TExportRequest request;
    request.VideoFileName = video;
    request.Stream = form.Stream();
    request.StreamShared = true;
    request.Kind = kind;
    for (int row = first; row <= last; ++row)
      request.Rows.push_back(row);
    const QString folder = QString::fromStdString(Scratch().Path()) + QStringLiteral("/stall-%1").arg(run++);
    request.Folder = folder.toStdString();

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 worst = 0;
    qint64 worstAt = 0;
    qint64 cancelledAt = -1;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      if (now - lastTick > worst) {
        worst = now - lastTick;
        worstAt = lastTick;
      }
      lastTick = now;
      // The window repaints as the user would see it.
      form.update();
      if (cancelAfterMs > 0 && cancelledAt < 0 && now >= qint64 {cancelAfterMs} * 1000000) {
        // The button, as the user presses it: the dialog's own cancel() says nothing to the export.
        auto* progress = form.findChild<QProgressDialog*>(QStringLiteral("ExportProgress"));
        if (auto* button = progress ? progress->findChild<QPushButton*>() : nullptr) {
          cancelledAt = now;
          button->click();
        }
      }
    });
    std::string failure;
    qint64 ended = 0;
    // Started from the event loop, as the button's click is.
    QTimer::singleShot(0, &form, [&] {
      clock.start();
      lastTick = 0;
      tick.start();
      failure = ConfirmAndExport(request, &form);
      ended = clock.nsecsElapsed();
      worst = std::max(worst, ended - lastTick);
      tick.stop();
      QCoreApplication::exit(0);
    });
    QApplication::exec();
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      return;
    }
    if (static_cast<double>(worst) / 1e6 > longest) {
      longest = static_cast<double>(worst) / 1e6;
      longestAt = static_cast<double>(worstAt) / 1e6;
    }
    if (cancelledAt >= 0)
      cancelToEnd = std::max(cancelToEnd, static_cast<double>(ended - cancelledAt) / 1e6);
    state.PauseTiming();
    QDir(folder).removeRecursively();
    state.ResumeTiming();
  }
  state.counters["longest_stall_ms"] = longest;
  state.counters["stall_from_ms"] = longestAt;
  if (cancelAfterMs > 0)
    state.counters["cancel_to_end_ms"] = cancelToEnd;
}

// What one repaint of the whole window costs with the file open, no export running: the part of
// a stall that is the window's own drawing.
void WindowRepaint(benchmark::State& state, const FileKind& file)
{
  const std::string& video = FileOf(file);
  if (video.empty()) {
    state.SkipWithError("the ffmpeg program could not write the file");
    return;
  }
  TForm1 form;
  form.show();
  form.OpenVideo(video);
  QApplication::processEvents();
  for (auto _ : state)
    form.repaint();
}
// The same timer for two seconds with no export running: how long the window's thread waits on
// this machine anyway (other programs' work, the system), to read the figures above against.
void NoExport(benchmark::State& state)
{
  TForm1 form;
  form.show();
  form.OpenVideo(FileOf(k1080));
  QApplication::processEvents();
  double longest = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      worst = std::max(worst, now - lastTick);
      lastTick = now;
      form.update();
      if (now > 2000000000)
        QCoreApplication::exit(0);
    });
    tick.start();
    QApplication::exec();
    longest = std::max(longest, static_cast<double>(worst) / 1e6);
  }
  state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(NoExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_CAPTURE(WindowRepaint, 1080p, k1080)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WindowRepaint, 4k, k4k)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(ExportStall, far_1080p_frame_jpg, k1080, 249, 249, TPictureKind::Jpeg)
  ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(ExportStall, far_1080p_frame_jpg_cancelled, k1080, 249, 249, TPictureKind::Jpeg, 100)
  ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(ExportStall, png_1080p_120, k1080, 0, 119, TPictureKind::Png)
  ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(ExportStall, png_4k_60, k4k, 0, 59, TPictureKind::Png)
  ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(ExportStall, jpg_4k_60, k4k, 0, 59, TPictureKind::Jpeg)
  ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(ExportStall, png_4k_60_cancelled, k4k, 0, 59, TPictureKind::Png, 800)
  ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
