// Contact sheets of a batch of videos, side by side with the ffmpeg command line: eight videos of
// two minutes of 1080p H.264 (30 frames a second, a group of 250, x264 superfast), a 4x5 sheet of
// each with tiles 240 pixels wide,
// - `stillcut-export --planche 4x5 -o DIR FOLDER` with --jobs 1 and --jobs 4 (one process for the
//   batch; each sheet has its header and its times);
// - a shell loop of one ffmpeg command a video, `select` choosing the same 20 frames (frame
//   90 + 180k, the frame on screen at (k + 0.5) x 120 s / 20), `scale` and `tile` laying them out
//   (no header, no times), as people write it.
// Wall time of the whole run. The videos are made once with the ffmpeg program in
// bench-cache/sheets/ of the build folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::string kCache = STILLCUT_BINARY_DIR "/bench-cache/sheets";
const std::string kProgram = STILLCUT_BINARY_DIR "/cli/stillcut-export";
constexpr int kVideos = 8;

bool HaveFfmpeg()
{
  return std::system("command -v ffmpeg >/dev/null") == 0;
}

// The folder of the eight videos, each its own colours; empty when they cannot be made.
const std::string& Videos()
{
  static const std::string folder = [] {
    const std::string videos = kCache + "/videos";
    std::filesystem::create_directories(videos);
    for (int i = 1; i <= kVideos; ++i) {
      const std::string file = videos + "/v" + std::to_string(i) + ".mp4";
      if (std::filesystem::exists(file))
        continue;
      const std::string command =
          "ffmpeg -nostdin -v error -f lavfi -i \"testsrc2=size=1920x1080:rate=30:duration=120,hue=h='37*" +
          std::to_string(i) + "+11*floor(t/7)'\" -c:v libx264 -preset superfast -g 250 -pix_fmt yuv420p "
                              "-movflags +faststart -y '" + file + ".tmp.mp4' && mv '" + file + ".tmp.mp4' '" + file + "'";
      if (!HaveFfmpeg() || std::system(command.c_str()) != 0)
        return std::string();
    }
    return videos;
  }();
  return folder;
}

void Run(benchmark::State& state, const std::string& command)
{
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(kCache + "/out");
    std::filesystem::create_directories(kCache + "/out");
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0)
      state.SkipWithError(("failed: " + command).c_str());
  }
  state.counters["sheets"] = kVideos;
  state.counters["sheets/s"] = benchmark::Counter(kVideos, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Sheets_Stillcut(benchmark::State& state)
{
  if (Videos().empty() || !std::filesystem::exists(kProgram)) {
    state.SkipWithError("no videos (the ffmpeg program makes them) or no stillcut-export");
    return;
  }
  Run(state, "'" + kProgram + "' --planche 4x5 --jobs " + std::to_string(state.range(0)) + " -o '" + kCache +
                 "/out' '" + Videos() + "' 2>/dev/null");
}
BENCHMARK(BM_Sheets_Stillcut)->Arg(1)->Arg(4)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

void BM_Sheets_FfmpegLoop(benchmark::State& state)
{
  if (Videos().empty()) {
    state.SkipWithError("no videos, or no ffmpeg program");
    return;
  }
  Run(state, "for f in '" + Videos() + "'/*.mp4; do n=$(basename \"$f\" .mp4); ffmpeg -nostdin -v error -i \"$f\" "
             "-vf \"select='gte(n,90)*not(mod(n-90,180))',scale=240:-1,tile=4x5\" -frames:v 1 -y '" + kCache +
             "/out/'\"$n\"-planche.jpg || exit 1; done");
}
BENCHMARK(BM_Sheets_FfmpegLoop)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
