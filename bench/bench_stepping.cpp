// Moving through long videos: a step forward and a step back, the last frames of a file, a fresh
// open plus one frame against the ffmpeg command line, and how long the window's thread is blocked
// while a key is held down. Each figure beside its yardstick, in one run:
// - a step back, averaged over 100 steps back from the end of a group (1080p H.264 and MPEG-4,
//   250 frames a group; and one keyframe in 1,500 frames): at most 1.5x (3x) a step forward; the
//   same H.264 stream in an AVI, an MP4 and a Matroska file, each within 1.2x of the AVI, and the
//   AVI's own stream copied into an MP4 without composition times;
// - the dearest of ten steps back after a walk forward of 200 frames (the frames just walked are
//   kept: none decodes), beside a plain decode from the keyframe to the first frame that a cache of
//   only the last kPassingPictures frames passed would decode again;
// - a step forward within 1.2x one plain decode (libavcodec alone, with the layer's threads);
// - a random frame within the cost of a plain decode from its keyframe;
// - the last frames of a file as fast as any step forward;
// - a fresh open plus one frame in the second group no slower than `ffmpeg -ss T -i X
//   -frames:v 1 out.jpg` for the whole process (skipped without an ffmpeg program);
// - holding a key at 30 repeats a second on 4K MJPEG and 1080p H.264: the longest time the
//   window's event loop did not run (max_block_ms, an event-loop probe), the time from release
//   to the current row's frame (settle_ms), and the peak memory with the default cache budget;
// - walking and jumping, side by side per container (AVI, MP4, MKV), picture size (720p, 1080p,
//   4K) and depth (8-bit H.264, 10-bit HEVC, HDR10 HEVC), all through the video layer: a walk of
//   100 steps forward from the first frame then 99 steps back, and a jump to frame 110 of a fresh
//   stream then 99 steps back. Counters: fwd_ms (a step forward of the walk), back_max_ms (the
//   longest step back over the frames just walked) and back_over_fwd (the two compared: at most
//   5), back_waits (steps back slower than five steps forward), jump_ms, jump_waits and
//   jump_back_max_over_jump (at most one wait, of at most 1.2 jumps), and the peak memory;
// - the peak memory of a first far jump: frame 250 alone of a 1080p H.264 file with a key frame
//   every 250, in a fresh process (the AVI fixture and its MP4), first_jump_peak_MiB.
// Step benchmarks report the time of one step (manual time: the total over the steps divided by
// their count); opening and the steps that put the stream in place are not counted.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "BenchSupport.h"
#include "app/Application.h"
#include "app/CheckListBox.h"
#include "app/Image.h"
#include "app/Unit1.h"
#include "fixtures/CodecAvi.h"
#include "engine/memory/FrameCache.h"
#include "video/VideoStream.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr int kSteps = 100;
constexpr int kRate = 25;

struct FileKind
{
  CodecAviCodec codec;
  int width;
  int height;
  int frames;
  int gop;
  bool scene;
  // "avi": the fixture; "mp4": its pictures encoded again by the ffmpeg program; "mkv" and
  // "avi_copy": that MP4's stream copied into Matroska and into AVI; "mp4_copy": the fixture's own
  // stream copied into MP4, with no composition times (the decoder's order is the display order).
  const char* container = "avi";
};

const std::string& FileOf(const FileKind& k)
{
  static std::map<std::tuple<int, int, int, int, int, bool, std::string>, std::string> files;
  const auto key = std::make_tuple(static_cast<int>(k.codec), k.width, k.height, k.frames, k.gop, k.scene,
                                   std::string(k.container));
  auto it = files.find(key);
  if (it == files.end()) {
    std::string path = Scratch().Path() + "/" + CodecAviName(k.codec) + "_" + std::to_string(k.height) + "p_" +
                       std::to_string(k.frames) + "_" + std::to_string(k.gop) + (k.scene ? "_scene" : "_card");
    if (std::string(k.container) == "avi") {
      CodecAviOptions o;
      o.codec = k.codec;
      o.frames = k.frames;
      o.width = k.width;
      o.height = k.height;
      o.gopSize = k.gop;
      o.quality = 4;
      o.scene = k.scene;
      o.rateNum = kRate;
      path += ".avi";
      if (!WriteCodecAvi(path, o))
        path.clear();
    } else if (std::string(k.container) == "mp4") {
      // The fixture's pictures encoded again as players' files are (an AVI keeps no presentation
      // times, so its H.264 stream cannot be copied into a container that needs them).
      FileKind avi = k;
      avi.container = "avi";
      const std::string& source = FileOf(avi);
      path += ".mp4";
      const std::string command = "ffmpeg -nostdin -v quiet -y -i '" + source + "' -c:v libx264 -preset veryfast -g " +
                                  std::to_string(k.gop) + " -keyint_min " + std::to_string(k.gop) +
                                  " -sc_threshold 0 -bf 2 -pix_fmt yuv420p '" + path + "'";
      if (source.empty() || std::system(command.c_str()) != 0)
        path.clear();
    } else if (std::string(k.container) == "mp4_copy") {
      FileKind avi = k;
      avi.container = "avi";
      const std::string& source = FileOf(avi);
      path += "_copy.mp4";
      const std::string command = "ffmpeg -nostdin -v quiet -y -i '" + source + "' -c copy '" + path + "'";
      if (source.empty() || std::system(command.c_str()) != 0)
        path.clear();
    } else {
      // The MP4's very stream in another container: Matroska, or an AVI beside it.
      FileKind mp4 = k;
      mp4.container = "mp4";
      const std::string& source = FileOf(mp4);
      path += std::string(k.container) == "avi_copy" ? "_copy.avi" : std::string("_copy.") + k.container;
      const std::string command = "ffmpeg -nostdin -v quiet -y -i '" + source + "' -c copy '" + path + "'";
      if (source.empty() || std::system(command.c_str()) != 0)
        path.clear();
    }
    it = files.emplace(key, path).first;
  }
  return it->second;
}

const FileKind kH264Gop250{CodecAviCodec::H264, 1920, 1080, 300, 250, true};
const FileKind kMpeg4Gop250{CodecAviCodec::Mpeg4, 1920, 1080, 300, 250, true};
const FileKind kH264Gop1500{CodecAviCodec::H264, 1920, 1080, 1500, 1500, false};
const FileKind kMpeg4Gop1500{CodecAviCodec::Mpeg4, 1920, 1080, 1500, 1500, false};
const FileKind kMjpeg4k{CodecAviCodec::Mjpeg, 3840, 2160, 90, 1, true};
const FileKind kH264Gop250Mp4{CodecAviCodec::H264, 1920, 1080, 300, 250, true, "mp4"};
const FileKind kH264Gop250Mkv{CodecAviCodec::H264, 1920, 1080, 300, 250, true, "mkv"};
const FileKind kH264Gop250AviCopy{CodecAviCodec::H264, 1920, 1080, 300, 250, true, "avi_copy"};
const FileKind kH264Gop250Mp4Copy{CodecAviCodec::H264, 1920, 1080, 300, 250, true, "mp4_copy"};

using Clock = std::chrono::steady_clock;

// Times the requests of positions [first, last] stepping by step, on a fresh stream that was first
// put at position start; sets the iteration's time to one step's.
void TimeSteps(benchmark::State& state, const std::string& path, int start, int first, int count, int step,
               bool countStart = false)
{
  TVideoStream stream = OpenVideoStream(path);
  QImage frame;
  const Clock::time_point t0 = Clock::now();
  if (!stream || !GetVideoFrame(stream, frame, start)) {
    CloseVideoStream(stream);
    state.SkipWithError("could not open or put the stream in place");
    return;
  }
  const Clock::time_point t1 = Clock::now();
  for (int k = 0; k < count; ++k)
    if (!GetVideoFrame(stream, frame, first + k * step)) {
      state.SkipWithError("frame failed");
      break;
    }
  const Clock::time_point t2 = Clock::now();
  CloseVideoStream(stream);
  const double seconds = std::chrono::duration<double>(t2 - (countStart ? t0 : t1)).count();
  state.SetIterationTime(seconds / count);
}

bool Available(benchmark::State& state, const FileKind& k)
{
  if (!CodecAviEncoderAvailable(k.codec) || FileOf(k).empty()) {
    state.SkipWithError("could not write the file");
    return false;
  }
  return true;
}

// Steps forward from the start of the file. cacheBudget: the budget of the decoded pictures kept
// (-1: the default). A fresh stream's first pass pays for the memory its cache fills.
void BM_StepForward(benchmark::State& state, FileKind k, int64_t cacheBudget)
{
  if (!Available(state, k))
    return;
  FrameCache::SetDefaultBudget(cacheBudget);
  PeakMemory memory;
  for (auto _ : state)
    TimeSteps(state, FileOf(k), 0, 1, kSteps, 1);
  memory.Report(state);
  FrameCache::SetDefaultBudget(-1);
}

// Steps forward once the cache is full: a stream that has already been through more frames than
// the budget holds at 1080p (200), as after a while of use, then 100 new frames.
void BM_StepForwardCacheFull(benchmark::State& state, FileKind k)
{
  if (!Available(state, k))
    return;
  for (auto _ : state)
    TimeSteps(state, FileOf(k), 199, 200, kSteps, 1);
}

// Steps back from the last frame of the first group, reached first (the End key, or a walk).
void BM_StepBack(benchmark::State& state, FileKind k, bool countJump)
{
  if (!Available(state, k))
    return;
  PeakMemory memory;
  const int end = k.gop - 1;
  for (auto _ : state)
    TimeSteps(state, FileOf(k), end, end - 1, kSteps, -1, countJump);
  memory.Report(state);
}

// The last ten frames of the file, stepping forward into them.
void BM_StepIntoLastFrames(benchmark::State& state, FileKind k)
{
  if (!Available(state, k))
    return;
  for (auto _ : state)
    TimeSteps(state, FileOf(k), k.frames - 11, k.frames - 10, 10, 1);
}

// The time plain libavcodec takes to decode from the keyframe before frame p up to it, keyframes
// being gop frames apart.
double SecondsFromKeyframe(PlainDecoder& dec, int p, int gop)
{
  const int key = p / gop * gop;
  const Clock::time_point t0 = Clock::now();
  dec.Restart(dec.KeyPacketOf(key, gop));
  for (int i = key; i <= p; ++i)
    dec.NextPicture();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Walks forward from the start to frame 200, then steps back ten frames: the time of the dearest
// of those steps.
constexpr int kWalk = 200;
void BM_FirstStepBackAfterWalk(benchmark::State& state, FileKind k)
{
  if (!Available(state, k))
    return;
  PeakMemory memory;
  for (auto _ : state) {
    TVideoStream stream = OpenVideoStream(FileOf(k));
    QImage frame;
    bool ok = stream != nullptr;
    for (int i = 0; ok && i <= kWalk; ++i)
      ok = GetVideoFrame(stream, frame, i);
    double dearest = 0;
    for (int i = kWalk - 1; ok && i >= kWalk - 10; --i) {
      const Clock::time_point t0 = Clock::now();
      ok = GetVideoFrame(stream, frame, i);
      dearest = std::max(dearest, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    CloseVideoStream(stream);
    if (!ok) {
      state.SkipWithError("frame failed");
      break;
    }
    state.SetIterationTime(dearest);
  }
  memory.Report(state);
}

// Its yardstick: plain libavcodec decoding from the keyframe up to the frame that step lands on.
void BM_PlainToFrameBehindTheWalk(benchmark::State& state, FileKind k)
{
  if (!Available(state, k))
    return;
  for (auto _ : state) {
    PlainDecoder dec(FileOf(k), true);
    if (!dec.Ok()) {
      state.SkipWithError("could not read the file");
      return;
    }
    state.SetIterationTime(SecondsFromKeyframe(dec, kWalk - 1 - FrameCache::kPassingPictures, k.gop));
  }
}

// One plain decode with the layer's threads, frame after frame from the start: a fresh decoder
// each time, as the steps have a fresh stream, its first picture not counted either.
void BM_PlainDecode(benchmark::State& state, FileKind k)
{
  if (!Available(state, k))
    return;
  for (auto _ : state) {
    PlainDecoder dec(FileOf(k), true);
    if (!dec.Ok()) {
      state.SkipWithError("could not read the file");
      return;
    }
    dec.Restart(0);
    dec.NextPicture();
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < kSteps; ++i)
      dec.NextPicture();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count() / kSteps);
  }
}

// Random frames on an open stream: twenty positions drawn once, each asked for in turn.
std::vector<int> RandomPositions(const FileKind& k)
{
  std::vector<int> positions;
  std::mt19937 draw(2026);
  for (int i = 0; i < 20; ++i)
    positions.push_back(static_cast<int>(draw() % static_cast<unsigned>(k.frames)));
  return positions;
}

void BM_RandomFrame(benchmark::State& state, FileKind k)
{
  if (!Available(state, k))
    return;
  const std::vector<int> positions = RandomPositions(k);
  for (auto _ : state) {
    TVideoStream stream = OpenVideoStream(FileOf(k));
    QImage frame;
    double seconds = 0;
    for (int p : positions) {
      const Clock::time_point t0 = Clock::now();
      if (!GetVideoFrame(stream, frame, p)) {
        state.SkipWithError("frame failed");
        break;
      }
      seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    CloseVideoStream(stream);
    state.SetIterationTime(seconds / static_cast<double>(positions.size()));
  }
}

// Its yardstick: plain libavcodec decoding each of those frames from its keyframe, picture after
// picture up to it.
void BM_PlainFromKeyframe(benchmark::State& state, FileKind k)
{
  if (!Available(state, k))
    return;
  const std::vector<int> positions = RandomPositions(k);
  for (auto _ : state) {
    PlainDecoder dec(FileOf(k), true);
    if (!dec.Ok()) {
      state.SkipWithError("could not read the file");
      return;
    }
    double seconds = 0;
    for (int p : positions)
      seconds += SecondsFromKeyframe(dec, p, k.gop);
    state.SetIterationTime(seconds / static_cast<double>(positions.size()));
  }
}

// A fresh open, the record and one frame in the second group, closed again.
constexpr int kFarFrame = 260;
void BM_FreshOpenOneFrame(benchmark::State& state, FileKind k)
{
  if (!Available(state, k))
    return;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    TVideoStream stream = OpenVideoStream(FileOf(k));
    AVISTREAMINFOA info{};
    QImage frame;
    const bool ok = stream && AVIStreamInfoA(stream, &info, sizeof info) == AVIERR_OK &&
                    GetVideoFrame(stream, frame, kFarFrame);
    CloseVideoStream(stream);
    if (!ok) {
      state.SkipWithError("open or frame failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}

// The same frame by the ffmpeg command line, the whole process.
void BM_FfmpegCommandOneFrame(benchmark::State& state, FileKind k)
{
  if (!Available(state, k))
    return;
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
    state.SkipWithError("no ffmpeg program");
    return;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(kFarFrame) / kRate);
  const std::string command = std::string("ffmpeg -nostdin -v quiet -y -ss ") + seconds + " -i '" + FileOf(k) +
                              "' -frames:v 1 '" + Scratch().Path() + "/out.jpg'";
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}

// A key held down on the list at 30 repeats a second for three seconds, in the real window
// (offscreen), while a probe timer measures how long the event loop went without running; "none"
// holds no key, for what the machine's other work alone does to the probe.
void BM_HeldKey(benchmark::State& state, FileKind k, Qt::Key key)
{
  if (!Available(state, k))
    return;
  PeakMemory memory;
  double maxBlock = 0;
  double settle = 0;
  for (auto _ : state) {
    TForm1 form;
    form.show();
    form.OpenVideo(FileOf(k));
    if (key == Qt::Key_Up) {
      form.CheckListBox1->SetItemIndex(k.frames - 1);
      form.CheckListBox1Click();
      form.WaitForFrame();
    }
    // The window's first layout and paint are not the key's doing.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    clock.restart();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      longest = std::max(longest, now - last);
      last = now;
    });
    QTimer repeat;
    repeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&repeat, &QTimer::timeout, [&] {
      if (key == Qt::Key_unknown)
        return; // the baseline: what the machine alone does to the event loop
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
      QApplication::sendEvent(form.CheckListBox1, &press);
    });
    probe.start(2);
    repeat.start(33);
    while (clock.elapsed() < 3000)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    repeat.stop();
    probe.stop();
    const qint64 released = clock.nsecsElapsed();
    form.WaitForFrame();
    settle = std::max(settle, (clock.nsecsElapsed() - released) / 1e6);
    maxBlock = std::max(maxBlock, longest / 1e6);
    state.SetIterationTime(3.0);
  }
  state.counters["max_block_ms"] = maxBlock;
  state.counters["settle_ms"] = settle;
  memory.Report(state);
}

// Files for walking and jumping: 110 frames of ffmpeg's moving test picture in one group of
// pictures, with B-frames, made by the ffmpeg program into the bench's scratch folder: "8bit"
// H.264, "10bit" HEVC, "hdr10" HEVC tagged BT.2020 PQ with its mastering display; the MP4 as
// encoded, the MKV and the AVI its stream copied. Made once, in bench-cache/stepping/ of the build
// folder (a file whose making changes takes a new name). Empty when ffmpeg cannot make it.
constexpr int kWalkFrames = 110;
const std::string& WalkFile(const std::string& container, int height, const std::string& depth)
{
  static std::map<std::string, std::string> files;
  const std::string folder = STILLCUT_BINARY_DIR "/bench-cache/stepping";
  const std::string path = folder + "/walk1_" + std::to_string(height) + "p_" + depth + "." + container;
  auto it = files.find(path);
  if (it != files.end())
    return it->second;
  if (std::filesystem::exists(path))
    return files.emplace(path, path).first->second;
  std::filesystem::create_directories(folder);
  std::string made = path;
  const std::string partial = path + ".part." + container; // the muxer goes by the extension
  const int width = height * 16 / 9;
  if (container == "mp4") {
    std::string codec;
    if (depth == "8bit") {
      codec = "-c:v libx264 -preset veryfast -bf 2 -g 250 -keyint_min 250 -sc_threshold 0 -pix_fmt yuv420p";
    } else {
      codec = "-c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -tag:v hvc1 -x265-params 'log-level=none:"
              "keyint=250:min-keyint=250:scenecut=0:bframes=3";
      if (depth == "hdr10")
        codec += ":colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:hdr10=1:"
                 "master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1):"
                 "max-cll=1000,400' -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc";
      else
        codec += "'";
    }
    // Grain over the moving picture, so that a picture costs what real footage costs to decode.
    const std::string command = "ffmpeg -nostdin -v quiet -y -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                                std::to_string(height) + ":rate=" + std::to_string(kRate) + " -vf noise=alls=10:allf=t -frames:v " +
                                std::to_string(kWalkFrames) + " " + codec + " '" + partial + "'";
    if (std::system(command.c_str()) != 0)
      made.clear();
  } else {
    const std::string& source = WalkFile("mp4", height, depth);
    const std::string command = "ffmpeg -nostdin -v quiet -y -i '" + source + "' -c copy '" + partial + "'";
    if (source.empty() || std::system(command.c_str()) != 0)
      made.clear();
  }
  std::error_code ec;
  if (!made.empty())
    std::filesystem::rename(partial, path, ec);
  if (ec)
    made.clear();
  return files.emplace(path, made).first->second;
}

double Seconds(Clock::time_point t0)
{
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A walk of 100 steps forward from the first frame, then 99 steps back over the frames just walked;
// and on a fresh stream a jump to frame 110, then 99 steps back.
void BM_WalkAndJump(benchmark::State& state, std::string container, int height, std::string depth)
{
  const std::string& path = WalkFile(container, height, depth);
  if (path.empty()) {
    state.SkipWithError("ffmpeg could not make the file");
    return;
  }
  constexpr int kWalk = 100;
  constexpr int kJumpTo = kWalkFrames - 1;
  PeakMemory memory;
  double forward = 0, backMax = 0, jump = 0, jumpBackMax = 0;
  int backWaits = 0, jumpWaits = 0;
  for (auto _ : state) {
    TVideoStream stream = OpenVideoStream(path);
    QImage frame;
    bool ok = stream && GetVideoFrame(stream, frame, 0);
    std::vector<double> back;
    Clock::time_point t0 = Clock::now();
    for (int i = 1; ok && i <= kWalk; ++i)
      ok = GetVideoFrame(stream, frame, i);
    forward = Seconds(t0) / kWalk;
    for (int i = kWalk - 1; ok && i >= 1; --i) {
      t0 = Clock::now();
      ok = GetVideoFrame(stream, frame, i);
      back.push_back(Seconds(t0));
    }
    CloseVideoStream(stream);

    stream = ok ? OpenVideoStream(path) : nullptr;
    ok = stream != nullptr;
    t0 = Clock::now();
    ok = ok && GetVideoFrame(stream, frame, kJumpTo);
    jump = Seconds(t0);
    std::vector<double> jumpBack;
    for (int i = kJumpTo - 1; ok && i >= kJumpTo - 99; --i) {
      t0 = Clock::now();
      ok = GetVideoFrame(stream, frame, i);
      jumpBack.push_back(Seconds(t0));
    }
    CloseVideoStream(stream);
    if (!ok) {
      state.SkipWithError("frame failed");
      break;
    }
    backMax = *std::max_element(back.begin(), back.end());
    jumpBackMax = *std::max_element(jumpBack.begin(), jumpBack.end());
    backWaits = static_cast<int>(std::count_if(back.begin(), back.end(), [&](double t) { return t > 5 * forward; }));
    jumpWaits =
      static_cast<int>(std::count_if(jumpBack.begin(), jumpBack.end(), [&](double t) { return t > 5 * forward; }));
    state.SetIterationTime(forward);
  }
  state.counters["fwd_ms"] = forward * 1e3;
  state.counters["back_max_ms"] = backMax * 1e3;
  state.counters["back_over_fwd"] = forward > 0 ? backMax / forward : 0;
  state.counters["back_waits"] = backWaits;
  state.counters["jump_ms"] = jump * 1e3;
  state.counters["jump_back_max_over_jump"] = jump > 0 ? jumpBackMax / jump : 0;
  state.counters["jump_waits"] = jumpWaits;
  memory.Report(state);
}

// The child's side of BM_FirstFarJump: opens path, takes frame p alone through the video layer and
// writes its peak resident memory in MiB.
int FarJumpChild(const char* path, int p)
{
  TVideoStream stream = OpenVideoStream(path);
  QImage frame;
  const bool ok = stream && GetVideoFrame(stream, frame, p);
  CloseVideoStream(stream);
  std::printf("%.1f\n", StatusMiB("VmHWM"));
  return ok ? 0 : 1;
}

// The peak memory of a fresh process that opens the file and takes frame 250 alone: what keeping
// only the back window on the first decode after an open is about.
void BM_FirstFarJump(benchmark::State& state, FileKind k)
{
  if (!Available(state, k))
    return;
  double peak = 0;
  for (auto _ : state) {
    const std::string out = Scratch().Path() + "/far_jump.txt";
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string flag = "--far-jump", frame = "250", file = FileOf(k);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {self.data(), flag.data(), file.data(), frame.data(), nullptr};
    pid_t child = 0;
    const Clock::time_point t0 = Clock::now();
    int status = -1;
    const bool spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the child failed");
      break;
    }
    state.SetIterationTime(Seconds(t0));
    std::ifstream in(out);
    in >> peak;
  }
  state.counters["first_jump_peak_MiB"] = peak;
}

// Steps are timed five times over and the least is reported beside the mean: this machine's other
// work only ever adds time, and the ratios are taken between the least of each.
#define STEP(b)                                                                                        \
  (b)->Unit(benchmark::kMillisecond)->UseManualTime()->MeasureProcessCPUTime()->Iterations(3)->Repetitions(5) \
      ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }) \
      ->ReportAggregatesOnly(true)

} // namespace

int main(int argc, char** argv)
{
  if (argc == 4 && std::strcmp(argv[1], "--far-jump") == 0)
    return FarJumpChild(argv[2], std::atoi(argv[3]));
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  for (const auto& [name, kind] : {std::pair{"avi", kH264Gop250}, std::pair{"mp4", kH264Gop250Mp4}})
    benchmark::RegisterBenchmark((std::string("BM_FirstFarJump/h264_1080p_gop250_") + name).c_str(), BM_FirstFarJump,
                                 kind)
      ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3)
      ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
  for (const char* depth : {"8bit", "10bit", "hdr10"})
    for (int height : {720, 1080, 2160})
      for (const char* container : {"avi", "mp4", "mkv"})
        benchmark::RegisterBenchmark(
          (std::string("BM_WalkAndJump/") + container + "_" + std::to_string(height) + "p_" + depth).c_str(),
          BM_WalkAndJump, std::string(container), height, std::string(depth))
          ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
  // The same H.264 stream in four containers, and the AVI's stream copied into MP4, side by side.
  for (const auto& [name, kind] : {std::pair{"h264_1080p_gop250", kH264Gop250}, std::pair{"h264_1080p_gop250_avi", kH264Gop250AviCopy},
                                   std::pair{"h264_1080p_gop250_mp4", kH264Gop250Mp4},
                                   std::pair{"h264_1080p_gop250_mkv", kH264Gop250Mkv},
                                   std::pair{"h264_1080p_gop250_mp4_copy", kH264Gop250Mp4Copy}}) {
    const std::string n = name;
    STEP(benchmark::RegisterBenchmark(("BM_FirstStepBackAfterWalk/" + n).c_str(), BM_FirstStepBackAfterWalk, kind));
    STEP(benchmark::RegisterBenchmark(("BM_PlainToFrameBehindTheWalk/" + n).c_str(), BM_PlainToFrameBehindTheWalk, kind));
  }
  for (const auto& [name, kind] : {std::pair{"h264_1080p_gop250", kH264Gop250}, std::pair{"h264_1080p_gop250_avi", kH264Gop250AviCopy},
                                   std::pair{"h264_1080p_gop250_mp4", kH264Gop250Mp4},
                                   std::pair{"h264_1080p_gop250_mkv", kH264Gop250Mkv},
                                   std::pair{"h264_1080p_gop250_mp4_copy", kH264Gop250Mp4Copy},
                                   std::pair{"mpeg4_1080p_gop250", kMpeg4Gop250},
                                   std::pair{"h264_1080p_gop1500", kH264Gop1500},
                                   std::pair{"mpeg4_1080p_gop1500", kMpeg4Gop1500}}) {
    const std::string n = name;
    STEP(benchmark::RegisterBenchmark(("BM_PlainDecode/" + n).c_str(), BM_PlainDecode, kind));
    STEP(benchmark::RegisterBenchmark(("BM_StepForward/" + n).c_str(), BM_StepForward, kind, int64_t{-1}));
    STEP(benchmark::RegisterBenchmark(("BM_StepForwardWithoutCache/" + n).c_str(), BM_StepForward, kind, int64_t{0}));
    STEP(benchmark::RegisterBenchmark(("BM_StepForwardCacheFull/" + n).c_str(), BM_StepForwardCacheFull, kind));
    STEP(benchmark::RegisterBenchmark(("BM_StepBack/" + n).c_str(), BM_StepBack, kind, false));
    STEP(benchmark::RegisterBenchmark(("BM_StepBackWithTheJumpToTheEnd/" + n).c_str(), BM_StepBack, kind, true));
    if (kind.frames == 300) {
      STEP(benchmark::RegisterBenchmark(("BM_StepIntoLastFrames/" + n).c_str(), BM_StepIntoLastFrames, kind));
      STEP(benchmark::RegisterBenchmark(("BM_RandomFrame/" + n).c_str(), BM_RandomFrame, kind));
      STEP(benchmark::RegisterBenchmark(("BM_PlainFromKeyframe/" + n).c_str(), BM_PlainFromKeyframe, kind));
      STEP(benchmark::RegisterBenchmark(("BM_FreshOpenOneFrame/" + n).c_str(), BM_FreshOpenOneFrame, kind));
      STEP(benchmark::RegisterBenchmark(("BM_FfmpegCommandOneFrame/" + n).c_str(), BM_FfmpegCommandOneFrame, kind));
    }
  }
  for (const auto& [name, kind] : {std::pair{"mjpeg_2160p", kMjpeg4k}, std::pair{"h264_1080p_gop250", kH264Gop250},
                                   std::pair{"h264_1080p_gop250_mp4", kH264Gop250Mp4}})
    for (const auto& [dir, key] : {std::pair{"none", Qt::Key_unknown}, std::pair{"down", Qt::Key_Down},
                                   std::pair{"up", Qt::Key_Up}})
      benchmark::RegisterBenchmark((std::string("BM_HeldKey/") + name + "/" + dir).c_str(), BM_HeldKey, kind, key)
          ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
  return RunBenchmarks(argc, argv);
}
