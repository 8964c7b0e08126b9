// Stepping forward through 1080p H.264 with a subtitle on screen at every frame against the same
// steps without subtitles: the drawing after the picture is made stays within 1.2x. The file is
// made by the ffmpeg program (testsrc2, 250 frames at 25 a second, one SubRip line a second in
// Matroska); the subtitle track is read once before the steps, as the window does on its choice.
// Each step figure is the time of one step (manual time over 100 steps); DrawOnly is the drawing
// alone over a 1080p picture; skipped without ffmpeg.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <string>

#include "avifile/AviFile.h"
#include "engine/subtitles/SubtitleOverlay.h"
#include "video/VideoStream.h"

namespace {

constexpr int kSteps = 100;

// The file, made once for the whole run; empty when ffmpeg is missing.
const std::string& SubtitledFile()
{
  static QTemporaryDir dir;
  static std::string path = [] {
    QByteArray srt;
    for (int s = 0; s < 10; ++s)
      srt += QStringLiteral("%1\n00:00:%2,000 --> 00:00:%3,000\nLa ligne de la seconde %1, "
                            "assez longue pour deux mots de plus\n\n")
                 .arg(s + 1)
                 .arg(s, 2, 10, QLatin1Char('0'))
                 .arg(s + 1, 2, 10, QLatin1Char('0'))
                 .toUtf8();
    QFile file(dir.filePath("text.srt"));
    if (!file.open(QIODevice::WriteOnly) || file.write(srt) != srt.size())
      return std::string();
    file.close();
    const QString out = dir.filePath("subtitled1080.mkv");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc2=size=1920x1080:rate=25", "-i", dir.filePath("text.srt"), "-frames:v", "250",
                            "-c:v", "libx264", "-preset", "veryfast", "-g", "250", "-pix_fmt", "yuv420p", "-c:s",
                            "srt", out});
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0)
      return std::string();
    return QFile::encodeName(out).toStdString();
  }();
  return path;
}

void Stepping(benchmark::State& state, bool subtitles)
{
  const std::string& path = SubtitledFile();
  if (path.empty()) {
    state.SkipWithError("no ffmpeg program");
    return;
  }
  TPictureOptions options;
  if (subtitles) {
    std::string error;
    options.Subtitles = SubtitleOverlay::Load(path, 0, error);
    if (!options.Subtitles) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  QImage picture;
  for (auto _ : state) {
    // A fresh open each time, so that no frame comes from the cache of the time before; opening
    // and the decode of frame 0 that puts the stream in place are not counted.
    TVideoStream stream = OpenVideoStream(path);
    PGETFRAME getter = stream ? AVIStreamGetFrameOpen(stream, nullptr) : nullptr;
    if (!getter) {
      state.SkipWithError("the file does not open");
      CloseVideoStream(stream);
      return;
    }
    AVIStreamGetFrameSetOptions(getter, options);
    AVIStreamGetFrameImage(getter, 0, &picture);
    const auto start = std::chrono::steady_clock::now();
    for (int p = 1; p <= kSteps; ++p)
      AVIStreamGetFrameImage(getter, p, &picture);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(spent.count() / kSteps);
    AVIStreamGetFrameClose(getter);
    CloseVideoStream(stream);
  }
}

// The drawing alone, over a 1080p picture, at a time with a subtitle on screen: what a step with
// subtitles costs beyond one without, steadier than the difference of two step figures.
void DrawOnly(benchmark::State& state)
{
  const std::string& path = SubtitledFile();
  std::string error;
  const auto overlay = path.empty() ? nullptr : SubtitleOverlay::Load(path, 0, error);
  if (!overlay) {
    state.SkipWithError("no subtitled file");
    return;
  }
  QImage picture(1920, 1080, QImage::Format_RGB32);
  picture.fill(Qt::darkGray);
  int64_t time = 1'500'000;
  for (auto _ : state) {
    // Each frame 40 ms on, as stepping at 25 a second goes.
    benchmark::DoNotOptimize(overlay->Draw(picture, time));
    time = 1'500'000 + (time + 40'000 - 1'500'000) % 8'000'000;
  }
}

} // namespace

BENCHMARK(DrawOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Stepping, without_subtitles, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Stepping, with_subtitles, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
