// Exporting every frame of a 720p and of a 1080p H.264 file (one 250-frame group of pictures) as
// JPEG and as PNG, side by side with the ffmpeg command line doing the same on the same file:
//   ffmpeg -i VIDEO -q:v 1 out-%06d.jpg      ffmpeg -i VIDEO out-%06d.png
// Then 300 frames of 1080p H.264 as JPEG at quality 90, 640 pixels wide, beside
//   ffmpeg -i VIDEO -vf scale=640:-2 -q:v 3 out-%06d.jpg
// and what the provenance and the scaling cost in a 1080p export.
// Wall time (real time: the work runs on several threads, and ffmpeg in a child process); the
// counter "bytes" is the size of all files one run writes. Needs the ffmpeg program (apt).
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "export/ExportFrames.h"
#include "export/JpegWriter.h"
#include "export/PngWriter.h"
#include "export/ScaleToFit.h"
#include "fixtures/CodecAvi.h"
#include "video/VideoStream.h"

namespace {

constexpr int kFrames = 250;

QTemporaryDir& Scratch()
{
  static QTemporaryDir dir(QDir::tempPath() + "/stillcut-bench-export-XXXXXX");
  return dir;
}

// The test video of the given height and length, made once per run: a textured scene panning
// across the picture, so that decoding and encoding cost what they cost on real footage; a key
// frame every 250 frames, as x264 places them by default.
const std::string& Video(int height, int frames = kFrames)
{
  static std::map<std::pair<int, int>, std::string> files;
  auto it = files.find({height, frames});
  if (it == files.end()) {
    CodecAviOptions o;
    o.codec = CodecAviCodec::H264;
    o.frames = frames;
    o.width = height * 16 / 9;
    o.height = height;
    o.gopSize = kFrames;
    o.scene = true;
    std::string path = Scratch().path().toStdString() + "/h264_" + std::to_string(height) + "p_" +
                       std::to_string(frames) + ".avi";
    if (!WriteCodecAvi(path, o))
      path.clear();
    it = files.emplace(std::make_pair(height, frames), path).first;
  }
  return it->second;
}

double FolderBytes(const QString& folder)
{
  double bytes = 0;
  for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
    bytes += static_cast<double>(file.size());
  return bytes;
}

// Times write, which fills folder with every frame (emptied before each run; ensure: made again
// too) and says what failed, if anything; reports the bytes written and the frames a second.
void TimeWritingFrames(benchmark::State& state, const QString& folder, bool ensure,
                       const std::function<std::string()>& write, int frames = kFrames)
{
  double bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QDir(folder).removeRecursively();
    if (ensure)
      QDir().mkpath(folder);
    state.ResumeTiming();
    const std::string failure = write();
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      return;
    }
    state.PauseTiming();
    bytes = FolderBytes(folder);
    state.ResumeTiming();
  }
  state.counters["bytes"] = bytes;
  state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
}

void Stillcut(benchmark::State& state, int height, TPictureKind kind)
{
  const std::string& video = Video(height);
  if (video.empty()) {
    state.SkipWithError("could not write the video");
    return;
  }
  const QString out = Scratch().path() + "/out";
  TExportRequest request {video, {}, out.toStdString(), kind};
  for (int row = 0; row < kFrames; ++row)
    request.Rows.push_back(row);
  TimeWritingFrames(state, out, false, [&]() -> std::string {
    const TExportResult result = ExportFrames(request);
    if (!result.Failure.empty() || result.Written != kFrames)
      return result.Failure.empty() ? "not every frame was written" : result.Failure;
    return {};
  });
}

void Ffmpeg(benchmark::State& state, int height, TPictureKind kind)
{
  const std::string& video = Video(height);
  if (video.empty() || std::system("command -v ffmpeg >/dev/null") != 0) {
    state.SkipWithError("no video, or no ffmpeg program");
    return;
  }
  const QString out = Scratch().path() + "/ffmpeg";
  const std::string command = "ffmpeg -nostdin -v error -i '" + video + "' " +
                              (kind == TPictureKind::Jpeg ? "-q:v 1 '" + out.toStdString() + "/out-%06d.jpg'"
                                                          : "'" + out.toStdString() + "/out-%06d.png'");
  TimeWritingFrames(state, out, true,
                    [&]() -> std::string { return std::system(command.c_str()) != 0 ? "ffmpeg failed" : ""; });
}

// The parts of one export on one thread: decoding every frame in order, and encoding one frame.
void DecodeInOrder(benchmark::State& state, int height)
{
  TVideoStream stream = OpenVideoStream(Video(height));
  QImage frame;
  for (auto _ : state)
    for (int row = 0; row < kFrames; ++row)
      GetVideoFrame(stream, frame, row);
  CloseVideoStream(stream);
  state.counters["frames/s"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(DecodeInOrder, 720p, 720)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DecodeInOrder, 1080p, 1080)->Unit(benchmark::kMillisecond)->UseRealTime();

void EncodeOneFrame(benchmark::State& state, int height, TPictureKind kind)
{
  TVideoStream stream = OpenVideoStream(Video(height));
  QImage frame;
  GetVideoFrame(stream, frame, kFrames / 2);
  CloseVideoStream(stream);
  std::vector<uint8_t> bytes;
  std::string failure;
  for (auto _ : state) {
    if (kind == TPictureKind::Png)
      EncodePng(frame, bytes, failure);
    else
      EncodeJpeg(frame, bytes, failure);
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK_CAPTURE(EncodeOneFrame, jpg_1080p, 1080, TPictureKind::Jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeOneFrame, png_1080p, 1080, TPictureKind::Png)->Unit(benchmark::kMillisecond);

#define SIDE_BY_SIDE(height, kind, ext)                                                              \
  BENCHMARK_CAPTURE(Stillcut, ext##_##height##p, height, kind)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK_CAPTURE(Ffmpeg, ext##_##height##p, height, kind)->Unit(benchmark::kMillisecond)->UseRealTime();

SIDE_BY_SIDE(720, TPictureKind::Jpeg, jpg)
SIDE_BY_SIDE(1080, TPictureKind::Jpeg, jpg)
SIDE_BY_SIDE(720, TPictureKind::Png, png)
SIDE_BY_SIDE(1080, TPictureKind::Png, png)

constexpr int kSmallFrames = 300;

// 300 frames of 1080p as JPEG at quality 90: Width 0 keeps the full size; Provenance writes the
// video, row and time into each file.
void StillcutQuality90(benchmark::State& state, int Width, bool Provenance)
{
  const std::string& video = Video(1080, kSmallFrames);
  if (video.empty()) {
    state.SkipWithError("could not write the video");
    return;
  }
  const QString out = Scratch().path() + "/out";
  TExportRequest request {video, {}, out.toStdString(), TPictureKind::Jpeg};
  for (int row = 0; row < kSmallFrames; ++row)
    request.Rows.push_back(row);
  request.FileOptions.JpegQuality = 90;
  request.FileOptions.MaxSize = TMaxSize {Width, 0};
  request.Provenance = Provenance;
  TimeWritingFrames(
      state, out, false,
      [&]() -> std::string {
        const TExportResult result = ExportFrames(request);
        if (!result.Failure.empty() || result.Written != kSmallFrames)
          return result.Failure.empty() ? "not every frame was written" : result.Failure;
        return {};
      },
      kSmallFrames);
}

void FfmpegQuality3(benchmark::State& state, int Width)
{
  const std::string& video = Video(1080, kSmallFrames);
  if (video.empty() || std::system("command -v ffmpeg >/dev/null") != 0) {
    state.SkipWithError("no video, or no ffmpeg program");
    return;
  }
  const QString out = Scratch().path() + "/ffmpeg";
  const std::string command = "ffmpeg -nostdin -v error -i '" + video + "' " +
                              (Width > 0 ? "-vf scale=" + std::to_string(Width) + ":-2 " : std::string()) +
                              "-q:v 3 '" + out.toStdString() + "/out-%06d.jpg'";
  TimeWritingFrames(
      state, out, true, [&]() -> std::string { return std::system(command.c_str()) != 0 ? "ffmpeg failed" : ""; },
      kSmallFrames);
}

BENCHMARK_CAPTURE(StillcutQuality90, w640_meta, 640, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FfmpegQuality3, w640, 640)->Unit(benchmark::kMillisecond)->UseRealTime();
// What the provenance and the scaling add to a full-size 1080p export.
BENCHMARK_CAPTURE(StillcutQuality90, full_plain, 0, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(StillcutQuality90, full_meta, 0, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FfmpegQuality3, full, 0)->Unit(benchmark::kMillisecond)->UseRealTime();

// One 1080p frame scaled to 640 pixels wide, beside one encoded at quality 90 at full size.
void ScaleOneFrame(benchmark::State& state)
{
  TVideoStream stream = OpenVideoStream(Video(1080));
  QImage frame;
  GetVideoFrame(stream, frame, kFrames / 2);
  CloseVideoStream(stream);
  const QSize size = FitInside(frame.size(), TMaxSize {640, 0});
  for (auto _ : state)
    benchmark::DoNotOptimize(ScalePicture(frame, size));
}
BENCHMARK(ScaleOneFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
