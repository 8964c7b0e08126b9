// How well shots are found, beside the ffmpeg command line's two detectors, on a labelled set of
// clips made with ffmpeg's command line (640x360 at 25 frames a second, H.264, light grain):
// hard cuts (between bright and dark shots too), fades through black and white, a cut out of a
// faded shot into a title card, dissolves of 0.48 to 2 s (xfade), slides, flashes, a pan, a zoom,
// camera shake, evolving textures (life, cellauto, noise) right after a cut, and clips without
// any cut. Each clip comes with the rows a person marks: the first frame of each shot once its
// transition has settled (the first full frame after a fade in or a dissolve; for a video that
// starts with black, its first picture), never a black, white or uniform frame. The first frame
// of a clip is left out of the counts (every tool takes it). A row found counts as right when it
// is within two frames of a marked row not yet matched.
//
// - BM_Shots_Stillcut: precision, recall and F1 of MarkFrames' shots at the default sensitivity
//   and shortest shot;
// - BM_Shots_FfmpegScene and BM_Shots_FfmpegScdet: the same for
//   `ffmpeg -vf "select='gt(scene,0.3)'"` and `ffmpeg -vf scdet` (its default threshold, 10);
// - BM_Shots_Sensitivity and BM_Shots_MinLength: F1 over the sensitivities and the shortest
//   shots, the measurement the defaults come from (printed as counters s30 ... s90, m0 ... m100);
// - BM_Shots_OneMinute1080p_*: marking one minute of 1080p H.264 with cuts, fades and dissolves,
//   with and without the sharpest frame of each shot, beside ffmpeg's scene filter.
// STILLCUT_SHOTS_VERBOSE=1 prints, for each clip and detector, the rows found and the rows missed;
// STILLCUT_SHOTS_SEED=N draws the clips' grain and textures anew (0 by default).
// The clips are made once for each definition in bench-cache/shots/ of the build folder, named by
// a hash of the command that makes them (apt-get install ffmpeg).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/Application.h"
#include "video/FrameMarking.h"
#include "video/VideoStream.h"

namespace {

const std::string kCache = STILLCUT_BINARY_DIR "/bench-cache/shots";
constexpr int kRate = 25;
constexpr int kTolerance = 2;

bool HaveFfmpeg()
{
  static const bool have = std::system("command -v ffmpeg >/dev/null") == 0;
  return have;
}

std::string Seconds(int frames)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", double(frames) / kRate);
  return text;
}

// A shot's picture, moving a little as most shots do, with the grain of a camera.
std::string Source(int k)
{
  static const char* const sources[] = {
      "mandelbrot=s=640x360:r=25:maxiter=100:start_scale=2.6:end_scale=0.4:end_pts=200",
      "testsrc2=s=640x360:r=25",
      "gradients=s=640x360:r=25:speed=0.015:nb_colors=5",
      "colorspectrum=s=640x360:r=25,hue=h=60",
      "smptehdbars=s=640x360:r=25",
      "mandelbrot=s=640x360:r=25:maxiter=100:start_x=-0.1011:start_y=0.9563:start_scale=0.08:end_scale=0.01:"
      "end_pts=200,hue=h=140",
      "gradients=s=640x360:r=25:speed=0.02",
      "testsrc2=s=640x360:r=25,hue=h=200,hflip",
      "colorspectrum=s=640x360:r=25:type=all,vflip",
      "mandelbrot=s=640x360:r=25:maxiter=100:start_x=-1.25066:start_y=0.02012:start_scale=0.02:end_scale=0.002:"
      "end_pts=200,hue=h=260",
  };
  return sources[static_cast<size_t>(k) % std::size(sources)];
}

// Frames of a source as one segment of the timeline: [name].
std::string Segment(const std::string& source, int frames, const std::string& name, const std::string& extra = {})
{
  return source + ",trim=end_frame=" + std::to_string(frames) + ",setpts=PTS-STARTPTS,format=yuv420p" + extra +
         ",noise=alls=5:allf=t,settb=1/25[" + name + "];";
}

std::string Shot(int k, int frames, const std::string& name, const std::string& extra = {})
{
  return Segment(Source(k), frames, name, extra);
}

std::string Flat(const char* colour, int frames, const std::string& name)
{
  return Segment(std::string("color=c=") + colour + ":s=640x360:r=25", frames, name);
}

std::string Concat(const std::vector<std::string>& names, const std::string& out = "v")
{
  std::string graph;
  for (const std::string& n : names)
    graph += "[" + n + "]";
  return graph + "concat=n=" + std::to_string(names.size()) + ":v=1:a=0[" + out + "]";
}

// An xfade of frames frames of A's end into B's start; A has lengthA frames: the result's first
// full frame of B is lengthA.
std::string Xfade(const std::string& a, const std::string& b, int lengthA, int frames, const std::string& out,
                  const char* transition = "fade")
{
  return "[" + a + "][" + b + "]xfade=transition=" + transition + ":duration=" + Seconds(frames) +
         ":offset=" + Seconds(lengthA - frames) + "[" + out + "];";
}

struct TClip
{
  std::string name;
  std::string graph;          // a filter graph whose output is [v]
  std::vector<int32_t> shots; // the rows a person marks, the clip's first frame left out
};

std::vector<TClip> Clips()
{
  std::vector<TClip> clips;
  const auto title = [](const char* text, int frames, const std::string& name) {
    return Segment(std::string("color=c=black:s=640x360:r=25,drawtext=fontfile=/usr/share/fonts/truetype/dejavu/"
                               "DejaVuSans-Bold.ttf:text='") +
                       text + "':fontcolor=white:fontsize=48:x=(w-tw)/2:y=(h-th)/2",
                   frames, name);
  };
  clips.push_back({"cuts", Shot(0, 75, "a") + Shot(1, 50, "b") + Shot(2, 60, "c") + Shot(3, 65, "d") +
                               Concat({"a", "b", "c", "d"}),
                   {75, 125, 185}});
  clips.push_back({"short-shots", Shot(4, 15, "a") + Shot(5, 20, "b") + Shot(6, 25, "c") + Shot(7, 18, "d") +
                                      Shot(8, 30, "e") + Concat({"a", "b", "c", "d", "e"}),
                   {15, 35, 60, 78}});
  clips.push_back({"dark-cuts",
                   Shot(1, 50, "a", ",eq=brightness=-0.35:contrast=0.5") + Shot(5, 50, "b", ",eq=brightness=-0.3") +
                       Shot(9, 50, "c", ",eq=brightness=-0.35:contrast=0.4") + Concat({"a", "b", "c"}),
                   {50, 100}});
  clips.push_back({"fade-black", Shot(0, 75, "a", ",fade=t=out:st=2:d=1") + Flat("black", 25, "k") +
                                     Shot(2, 75, "b", ",fade=t=in:st=0:d=1") + Concat({"a", "k", "b"}),
                   {125}});
  clips.push_back({"fade-white",
                   Shot(3, 60, "a", ",fade=t=out:st=1.6:d=0.8:color=white") + Flat("white", 12, "k") +
                       Shot(4, 75, "b", ",fade=t=in:st=0:d=0.8:color=white") + Concat({"a", "k", "b"}),
                   {92}});
  clips.push_back({"fade-out-in", Shot(5, 60, "a", ",fade=t=out:st=1.8:d=0.6") +
                                      Shot(6, 60, "b", ",fade=t=in:st=0:d=0.6") + Shot(7, 50, "c") +
                                      Concat({"a", "b", "c"}),
                   {75, 120}});
  clips.push_back({"black-start", Flat("black", 25, "k") + Shot(1, 75, "a") + Shot(2, 50, "b") + Concat({"k", "a", "b"}),
                   {25, 100}});
  clips.push_back({"fade-in-start", Flat("black", 12, "k") + Shot(0, 75, "a", ",fade=t=in:st=0:d=1.2") +
                                        Shot(8, 50, "b") + Concat({"k", "a", "b"}),
                   {42, 87}});
  clips.push_back({"cut-to-black", Shot(1, 50, "a") + Flat("black", 25, "k") + Shot(3, 50, "b") +
                                       Flat("black", 10, "l") + Shot(4, 40, "c") + Concat({"a", "k", "b", "l", "c"}),
                   {75, 135}});
  clips.push_back({"dissolve-short", Shot(1, 60, "a") + Shot(2, 60, "b") + Shot(3, 60, "c") +
                                         Xfade("a", "b", 60, 12, "ab") + Xfade("ab", "c", 108, 12, "v"),
                   {60, 108}});
  clips.push_back({"dissolve-1s", Shot(0, 75, "a") + Shot(4, 75, "b") + Shot(9, 50, "c") +
                                      Xfade("a", "b", 75, 25, "ab") + Xfade("ab", "c", 125, 25, "v"),
                   {75, 125}});
  clips.push_back({"dissolve-2s", Shot(2, 100, "a") + Shot(5, 100, "b") + Xfade("a", "b", 100, 50, "v"), {100}});
  clips.push_back({"dissolve-1.5s", Shot(6, 90, "a") + Shot(7, 90, "b") + Xfade("a", "b", 90, 38, "v"), {90}});
  clips.push_back({"dissolve-pixels", Shot(8, 75, "a") + Shot(1, 75, "b") + Xfade("a", "b", 75, 25, "v", "dissolve"),
                   {75}});
  clips.push_back({"slides", Shot(1, 60, "a") + Shot(3, 60, "b") + Shot(4, 60, "c") +
                                 Xfade("a", "b", 60, 15, "ab", "slideleft") + Xfade("ab", "c", 105, 20, "v", "slideup"),
                   {60, 105}});
  clips.push_back({"flashes", Shot(7, 100, "a", ",lutyuv=y=235:u=128:v=128:enable='eq(n,30)',"
                                               "lutyuv=y='(val+235)/2':enable='between(n,60,61)'") +
                                  Shot(2, 50, "b") + Concat({"a", "b"}),
                   {100}});
  clips.push_back({"pan", Segment("mandelbrot=s=1920x360:r=25:maxiter=100:start_scale=2.2:end_scale=2.2,"
                                  "crop=640:360:x='min(1280,t*200)':y=0",
                                  150, "v"),
                   {}});
  clips.push_back({"zoom", Segment("testsrc2=s=1280x720:r=25,zoompan=z='min(zoom+0.006,2.5)':d=1:s=640x360:fps=25", 150,
                                   "v"),
                   {}});
  clips.push_back({"shake", Segment("mandelbrot=s=720x420:r=25:maxiter=100:start_scale=2.0:end_scale=1.8,"
                                    "crop=640:360:x='40+14*sin(n*1.9)*cos(n*0.6)':y='30+9*sin(n*1.3)'",
                                    100, "a") +
                                Segment("testsrc2=s=720x420:r=25,hue=h=90,"
                                        "crop=640:360:x='40+14*sin(n*2.3)':y='30+9*cos(n*1.7)'",
                                        75, "b") +
                                Concat({"a", "b"}),
                   {100}});
  clips.push_back({"life-after-cut",
                   Shot(0, 50, "a") +
                       Segment("life=s=640x360:r=25:mold=10:ratio=0.3:life_color=#f0c060:death_color=#101020:"
                               "mold_color=#603010",
                               75, "t") +
                       Shot(2, 50, "b") + Concat({"a", "t", "b"}),
                   {50, 125}});
  clips.push_back({"cellauto-after-cut", Shot(4, 50, "a") + Segment("cellauto=s=640x360:r=25:rule=30", 75, "t") +
                                             Shot(1, 50, "b") + Concat({"a", "t", "b"}),
                   {50, 125}});
  clips.push_back({"noise-after-cut", Shot(3, 50, "a") + Segment("color=c=gray:s=640x360:r=25,noise=alls=90:allf=t+u", 60, "t") +
                                          Shot(5, 50, "b") + Concat({"a", "t", "b"}),
                   {50, 110}});
  clips.push_back({"fade-then-title", Shot(0, 75, "a", ",fade=t=out:st=2:d=1.6") + title("Chapitre 2", 50, "t") +
                                          Shot(6, 50, "b") + Concat({"a", "t", "b"}),
                   {75, 125}});
  clips.push_back({"title-cards", title("Un", 40, "a") + title("Deux", 40, "b") + title("Trois", 40, "c") +
                                      Shot(1, 40, "d") + Concat({"a", "b", "c", "d"}),
                   {40, 80, 120}});
  clips.push_back({"still", Shot(2, 150, "v"), {}});
  clips.push_back({"moving", Shot(7, 200, "v"), {}});
  clips.push_back({"mixed", Flat("black", 10, "k") + Shot(0, 60, "a", ",fade=t=in:st=0:d=0.6") + Shot(1, 40, "b") +
                                Shot(2, 60, "c", ",lutyuv=y=235:enable='eq(n,20)'") + Shot(3, 60, "d") + Shot(4, 50, "e") +
                                Flat("white", 8, "w") + Shot(5, 50, "f", ",fade=t=in:st=0:d=0.4:color=white") +
                                Xfade("c", "d", 60, 20, "cd") + Concat({"k", "a", "b", "cd", "e", "w", "f"}),
                   {25, 70, 110, 170, 210, 278}});
  return clips;
}

struct TMade
{
  TClip clip;
  std::string path;
};

// The grain's seed (STILLCUT_SHOTS_SEED, 0 unless set): another seed gives other clips of the
// same definitions, so that a figure can be seen not to hang on one draw of the grain.
unsigned GrainSeed()
{
  static const unsigned seed = [] {
    const char* text = std::getenv("STILLCUT_SHOTS_SEED");
    return text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 0u;
  }();
  return seed;
}

// A number drawn from Seed, the same for the same seed.
uint32_t Draw(uint32_t Seed)
{
  uint32_t x = Seed * 2654435761u + 0x9e3779b9u;
  x ^= x >> 16;
  x *= 0x85ebca6bu;
  x ^= x >> 13;
  x *= 0xc2b2ae35u;
  return x ^ (x >> 16);
}

// The graph with its random sources seeded: the grain (noise), the life and cellauto textures,
// and the gradients' places and colours (ffmpeg draws a colour "random", gradients' default,
// anew in every run, whatever the seed).
std::string Seeded(std::string graph)
{
  const auto insert = [&graph](const std::string& after, const auto& options) {
    uint32_t k = 0;
    for (size_t at = graph.find(after); at != std::string::npos; at = graph.find(after, at + 1), ++k) {
      const std::string text = options(1000u * k + 7919u * GrainSeed());
      graph.insert(at + after.size(), text);
      at += text.size();
    }
  };
  insert("noise=", [](uint32_t n) { return "all_seed=" + std::to_string(Draw(n) % 100000) + ":"; });
  insert("life=", [](uint32_t n) { return "seed=" + std::to_string(Draw(n + 1) % 100000) + ":"; });
  insert("cellauto=", [](uint32_t n) { return "seed=" + std::to_string(Draw(n + 2) % 100000) + ":"; });
  insert("gradients=", [](uint32_t n) {
    std::string text = "seed=" + std::to_string(Draw(n + 3) % 100000) + ":";
    for (uint32_t c = 0; c < 8; ++c) {
      char colour[16];
      std::snprintf(colour, sizeof colour, "c%u=0x%06x:", c, Draw(n + 10 + c) & 0xffffff);
      text += colour;
    }
    return text;
  });
  return graph;
}

// What makes a clip, as text to key the cache by: the ffmpeg program's version and the command.
std::string FfmpegVersion()
{
  static const std::string version = [] {
    std::string line;
    if (FILE* pipe = popen("ffmpeg -version 2>/dev/null", "r")) {
      char buffer[256];
      if (std::fgets(buffer, sizeof buffer, pipe))
        line = buffer;
      pclose(pipe);
    }
    return line;
  }();
  return version;
}

// FNV-1a, 64 bits, in hex: a name that changes whenever the text does.
std::string Hash(const std::string& text)
{
  uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

// The clips, made once for each definition: a clip's file is named by a hash of the command that
// makes it (and of the ffmpeg program's version), so a clip whose definition changed is made
// again and no figure is measured on a stale one. One filter thread: ffmpeg's temporal grain is
// drawn by the slices of a frame from one generator, so with several threads each run differs.
const std::vector<TMade>& Made()
{
  static const std::vector<TMade> made = [] {
    std::vector<TMade> out;
    if (!HaveFfmpeg())
      return out;
    std::filesystem::create_directories(kCache);
    for (TClip& clip : Clips()) {
      std::string graph = Seeded(clip.graph);
      if (graph.back() == ';')
        graph.pop_back();
      const std::string make = "ffmpeg -nostdin -v error -filter_complex_threads 1 -filter_complex \"" + graph +
                               "\" -map '[v]' -c:v libx264 -preset veryfast -crf 20 -g 50 -threads 1 -pix_fmt yuv420p -y ";
      const std::string path = kCache + "/" + clip.name + "-" + Hash(FfmpegVersion() + make) + ".mp4";
      if (std::getenv("STILLCUT_SHOTS_VERBOSE"))
        std::printf("clip %s: %s\n", clip.name.c_str(), path.c_str());
      if (!std::filesystem::exists(path)) {
        const std::string command = make + "'" + path + ".tmp.mp4' && mv '" + path + ".tmp.mp4' '" + path + "'";
        if (std::system(command.c_str()) != 0) {
          std::fprintf(stderr, "could not make %s\n", clip.name.c_str());
          continue;
        }
      }
      out.push_back({clip, path});
    }
    return out;
  }();
  return made;
}

struct TScore
{
  int found = 0, expected = 0, right = 0;
  double Precision() const { return found > 0 ? double(right) / found : 1.0; }
  double Recall() const { return expected > 0 ? double(right) / expected : 1.0; }
  double F1() const
  {
    const double p = Precision(), r = Recall();
    return p + r > 0 ? 2 * p * r / (p + r) : 0;
  }
};

std::string RowsText(const std::vector<int32_t>& rows)
{
  std::string text;
  for (const int32_t r : rows)
    text += (text.empty() ? "" : ",") + std::to_string(r);
  return text.empty() ? "-" : text;
}

void Count(TScore& score, const TMade& made, std::vector<int32_t> found, const char* who)
{
  found.erase(std::remove(found.begin(), found.end(), 0), found.end());
  const std::vector<int32_t>& expected = made.clip.shots;
  std::vector<bool> used(expected.size(), false);
  std::vector<int32_t> wrong;
  for (const int32_t row : found) {
    bool matched = false;
    for (size_t k = 0; k < expected.size() && !matched; ++k)
      if (!used[k] && std::abs(expected[k] - row) <= kTolerance)
        used[k] = matched = true;
    if (!matched)
      wrong.push_back(row);
    score.right += matched;
  }
  score.found += static_cast<int>(found.size());
  score.expected += static_cast<int>(expected.size());
  if (std::getenv("STILLCUT_SHOTS_VERBOSE")) {
    std::vector<int32_t> missed;
    for (size_t k = 0; k < expected.size(); ++k)
      if (!used[k])
        missed.push_back(expected[k]);
    std::printf("%-10s %-20s found %-28s wrong %-16s missed %s\n", who, made.clip.name.c_str(), RowsText(found).c_str(),
                RowsText(wrong).c_str(), RowsText(missed).c_str());
  }
}

std::vector<int32_t> StillcutShots(const std::string& path, const TMarkRule& rule)
{
  TVideoStream stream = OpenVideoStream(path);
  AVISTREAMINFOA info {};
  AVIStreamInfoA(stream, &info, sizeof info);
  const TMarkResult result = MarkFrames(stream, rule, {{0, static_cast<int32_t>(info.dwLength) - 1}});
  CloseVideoStream(stream);
  return result.Rows;
}

// The frames ffmpeg's filter Filter picks, from the times metadata=print writes.
std::vector<int32_t> FfmpegShots(const std::string& path, const std::string& filter, const std::string& key)
{
  const std::string out = path + "." + key + ".txt";
  const std::string command = "ffmpeg -nostdin -v error -i '" + path + "' -vf \"" + filter +
                              ",metadata=print:key=" + key + ":file='" + out + "'\" -f null -";
  std::vector<int32_t> rows;
  if (std::system(command.c_str()) != 0)
    return rows;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find("pts_time:");
    if (at == std::string::npos)
      continue;
    const double t = std::atof(line.c_str() + at + 9);
    rows.push_back(static_cast<int32_t>(t * kRate + 0.5));
  }
  std::filesystem::remove(out);
  return rows;
}

TScore ScoreStillcut(const TMarkRule& rule, const char* who)
{
  TScore score;
  for (const TMade& made : Made())
    Count(score, made, StillcutShots(made.path, rule), who);
  return score;
}

void Report(benchmark::State& state, const TScore& score)
{
  state.counters["precision"] = score.Precision();
  state.counters["recall"] = score.Recall();
  state.counters["f1"] = score.F1();
  state.counters["marked"] = score.expected;
  state.counters["clips"] = static_cast<double>(Made().size());
}

void BM_Shots_Stillcut(benchmark::State& state)
{
  if (Made().empty()) {
    state.SkipWithError("no clips (the ffmpeg program makes them)");
    return;
  }
  TScore score;
  for (auto _ : state)
    score = ScoreStillcut(TMarkRule {TMarkRule::Scenes}, "stillcut");
  Report(state, score);
}
BENCHMARK(BM_Shots_Stillcut)->Unit(benchmark::kSecond)->Iterations(1);

void BM_Shots_FfmpegScene(benchmark::State& state)
{
  if (Made().empty()) {
    state.SkipWithError("no clips (the ffmpeg program makes them)");
    return;
  }
  TScore score;
  for (auto _ : state)
    for (const TMade& made : Made())
      Count(score, made, FfmpegShots(made.path, "select='gt(scene,0.3)'", "lavfi.scene_score"), "scene");
  Report(state, score);
}
BENCHMARK(BM_Shots_FfmpegScene)->Unit(benchmark::kSecond)->Iterations(1);

void BM_Shots_FfmpegScdet(benchmark::State& state)
{
  if (Made().empty()) {
    state.SkipWithError("no clips (the ffmpeg program makes them)");
    return;
  }
  TScore score;
  for (auto _ : state)
    for (const TMade& made : Made())
      Count(score, made, FfmpegShots(made.path, "scdet", "lavfi.scd.time"), "scdet");
  Report(state, score);
}
BENCHMARK(BM_Shots_FfmpegScdet)->Unit(benchmark::kSecond)->Iterations(1);

void BM_Shots_Sensitivity(benchmark::State& state)
{
  if (Made().empty()) {
    state.SkipWithError("no clips (the ffmpeg program makes them)");
    return;
  }
  for (auto _ : state)
    for (int s = 30; s <= 90; s += 5) {
      TMarkRule rule {TMarkRule::Scenes, 1, s};
      state.counters["s" + std::to_string(s)] = ScoreStillcut(rule, "").F1();
    }
}
BENCHMARK(BM_Shots_Sensitivity)->Unit(benchmark::kSecond)->Iterations(1);

void BM_Shots_MinLength(benchmark::State& state)
{
  if (Made().empty()) {
    state.SkipWithError("no clips (the ffmpeg program makes them)");
    return;
  }
  for (auto _ : state)
    for (const int hundredths : {0, 10, 20, 30, 40, 50, 60, 80, 100}) {
      TMarkRule rule {TMarkRule::Scenes};
      rule.MinShot = hundredths * 10000;
      state.counters["m" + std::to_string(hundredths)] = ScoreStillcut(rule, "").F1();
    }
}
BENCHMARK(BM_Shots_MinLength)->Unit(benchmark::kSecond)->Iterations(1);

// One minute of 1080p at 30 frames a second, a shot every 6 seconds, joined by cuts, fades
// through black and dissolves of a second.
const std::string& OneMinute()
{
  static const std::string path = [] {
    if (!HaveFfmpeg())
      return std::string();
    std::string graph;
    for (int k = 0; k < 10; ++k)
      graph += "testsrc2=s=1920x1080:r=30,hue=h=" + std::to_string(k * 37) + (k % 2 ? ",negate" : "") +
               ",trim=end_frame=180,setpts=PTS-STARTPTS,format=yuv420p,settb=1/30" +
               (k % 3 == 1 ? ",fade=t=in:st=0:d=0.5" : "") + (k % 3 == 0 && k > 0 ? ",fade=t=out:st=5.5:d=0.5" : "") +
               "[s" + std::to_string(k) + "];";
    // Shots 4-5 and 7-8 dissolve; the others follow each other.
    graph += "[s4][s5]xfade=duration=1:offset=5[d45];[s7][s8]xfade=duration=1:offset=5[d78];";
    graph += "[s0][s1][s2][s3][d45][s6][d78][s9]concat=n=8:v=1:a=0[v]";
    const std::string make = "ffmpeg -nostdin -v error -filter_complex \"" + graph +
                             "\" -map '[v]' -c:v libx264 -preset superfast -g 250 -pix_fmt yuv420p -y ";
    const std::string file =
        STILLCUT_BINARY_DIR "/bench-cache/shots-1080p-1min-" + Hash(FfmpegVersion() + make) + ".mp4";
    if (std::filesystem::exists(file))
      return file;
    std::filesystem::create_directories(STILLCUT_BINARY_DIR "/bench-cache");
    const std::string command = make + "'" + file + ".tmp.mp4' && mv '" + file + ".tmp.mp4' '" + file + "'";
    return std::system(command.c_str()) == 0 ? file : std::string();
  }();
  return path;
}

void OneMinuteStillcut(benchmark::State& state, int32_t sharpest)
{
  const std::string& video = OneMinute();
  if (video.empty()) {
    state.SkipWithError("no video (the ffmpeg program makes it)");
    return;
  }
  size_t shots = 0;
  for (auto _ : state) {
    TVideoStream stream = OpenVideoStream(video);
    AVISTREAMINFOA info {};
    AVIStreamInfoA(stream, &info, sizeof info);
    TMarkRule rule {TMarkRule::Scenes};
    rule.Sharpest = sharpest;
    shots = MarkFrames(stream, rule, {{0, static_cast<int32_t>(info.dwLength) - 1}}).Rows.size();
    CloseVideoStream(stream);
  }
  state.counters["shots"] = static_cast<double>(shots);
}
void BM_Shots_OneMinute1080p_Stillcut(benchmark::State& state) { OneMinuteStillcut(state, -1); }
void BM_Shots_OneMinute1080p_StillcutSharpest(benchmark::State& state) { OneMinuteStillcut(state, 8); }
BENCHMARK(BM_Shots_OneMinute1080p_Stillcut)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Shots_OneMinute1080p_StillcutSharpest)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

void BM_Shots_OneMinute1080p_FfmpegScene(benchmark::State& state)
{
  const std::string& video = OneMinute();
  if (video.empty()) {
    state.SkipWithError("no video (the ffmpeg program makes it)");
    return;
  }
  const std::string command = "ffmpeg -nostdin -v error -i '" + video + "' -vf \"select='gt(scene,0.3)'\" -f null -";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0)
      state.SkipWithError("ffmpeg failed");
}
BENCHMARK(BM_Shots_OneMinute1080p_FfmpegScene)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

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
