// Peak memory beside the peers, each run as a process of its own bound to the same cores (the
// first 1 or 4 of this process's, as taskset -c 0 and -c 0-3 bind them), on the same files:
// - exports: stillcut-export -f 1-N -t png|jpg -y --sans-meta beside
//   ffmpeg -i VIDEO -frames:v N -f image2 out%d.png|jpg (the picture files, not the -f null
//   reference), of 60 frames of 1080p and 30 of 4K H.264;
// - the window with a 4K HDR10 HEVC file open, once its memory has settled (resident_MiB, and its
//   high-water mark peak_MiB), beside mpv playing the same file in its own window
//   (--vo=gpu --gpu-context=x11egl --gpu-sw=yes), both in one Xvfb server.
// peak_MiB is the child's high-water mark of resident memory (getrusage, VmHWM); ratio is
// Stillcut's over the peer's of the same case, once both have run: of the peaks for the exports,
// of resident_MiB for the windows. Needs the ffmpeg program, and
// Xvfb and mpv for the window (skipped without them). The files are made once per run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"

#ifndef STILLCUT_EXPORT_PROGRAM
#define STILLCUT_EXPORT_PROGRAM "stillcut-export"
#endif
#ifndef STILLCUT_PROGRAM
#define STILLCUT_PROGRAM "Stillcut"
#endif

namespace {

// Noise over the test pattern, so that decoding and encoding cost what they cost on real footage.
const FfmpegMadeFile k1080{"h264_1080p.mp4", 60,
                           "-f lavfi -i testsrc2=s=1920x1080:r=25 -vf noise=alls=12:allf=t -c:v libx264 -preset veryfast "
                           "-g 250 -bf 2 -pix_fmt yuv420p"};
const FfmpegMadeFile k4k{"h264_4k.mp4", 30,
                         "-f lavfi -i testsrc2=s=3840x2160:r=25 -vf noise=alls=12:allf=t -c:v libx264 -preset veryfast "
                         "-g 250 -bf 2 -pix_fmt yuv420p"};
const FfmpegMadeFile kHdr4k{"hevc_4k_hdr10.mkv", 48,
                            "-f lavfi -i testsrc2=s=3840x2160:r=25 -vf noise=alls=16:allf=t,format=yuv420p10le -c:v libx265 "
                            "-preset ultrafast -x265-params log-level=none:keyint=250 -color_primaries bt2020 "
                            "-color_trc smpte2084 -colorspace bt2020nc -color_range tv"};

bool HasProgram(const char* name)
{
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The first count cores of this process's mask, false when it has fewer.
bool FirstCores(int count, cpu_set_t& set)
{
  cpu_set_t mine;
  CPU_ZERO(&mine);
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof mine, &mine) != 0)
    return false;
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
    if (CPU_ISSET(cpu, &mine)) {
      CPU_SET(cpu, &set);
      ++taken;
    }
  return taken == count;
}

// Starts args as a child bound to cores, its output thrown away, with the extra environment
// variables env; -1 when it could not start.
pid_t Start(const std::vector<std::string>& args, const cpu_set_t& cores,
            const std::vector<std::pair<std::string, std::string>>& env = {})
{
  const pid_t pid = fork();
  if (pid != 0)
    return pid;
  sched_setaffinity(0, sizeof cores, &cores);
  for (const auto& [key, value] : env)
    setenv(key.c_str(), value.c_str(), 1);
  const int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// A value of /proc/PID/status in MiB, or -1.
double ChildStatusMiB(pid_t pid, const std::string& key)
{
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, key.size() + 1, key + ":") == 0)
      return std::strtod(line.c_str() + key.size() + 1, nullptr) / 1024.0;
  return -1;
}

// The peaks of the last run of each case, by the case's name without its program.
std::map<std::string, double>& Peaks()
{
  static std::map<std::string, double> peaks;
  return peaks;
}

// Notes a case's peak and, once both programs of it have run, Stillcut's ratio to the peer's.
void Report(benchmark::State& state, const std::string& key, bool ours, double peak)
{
  state.counters["peak_MiB"] = peak;
  Peaks()[(ours ? "ours:" : "peer:") + key] = peak;
  const auto a = Peaks().find("ours:" + key);
  const auto b = Peaks().find("peer:" + key);
  if (a != Peaks().end() && b != Peaks().end() && b->second > 0)
    state.counters["ratio"] = a->second / b->second;
}

void Export(benchmark::State& state, bool ours, const FfmpegMadeFile& file, const std::string& ext, int cores)
{
  cpu_set_t set;
  const std::string& video = MadeFilePath(file);
  if (video.empty() || !HasProgram("ffmpeg") || !FirstCores(cores, set)) {
    state.SkipWithError("no ffmpeg program, no video, or fewer cores");
    return;
  }
  const std::string out = Scratch().Path() + "/out";
  const std::string frames = std::to_string(file.frames);
  double peak = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const std::vector<std::string> args =
      ours ? std::vector<std::string> {STILLCUT_EXPORT_PROGRAM, "-f", "1-" + frames, "-t", ext, "-o", out, "-y",
                                       "--sans-meta", video}
           : std::vector<std::string> {"ffmpeg", "-nostdin", "-v", "error", "-i", video, "-frames:v", frames,
                                       "-f", "image2", out + "/out%d." + ext};
    const pid_t pid = Start(args, set);
    int status = 0;
    rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the export failed");
      return;
    }
    peak = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
  Report(state, std::string(file.name) + ext + std::to_string(cores), ours, peak);
}

#define EXPORT_CASES(file, ext, cores)                                                                  \
  BENCHMARK_CAPTURE(Export, stillcut_##ext##_##file##_cores##cores, true, k##file, #ext, cores)         \
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);                                      \
  BENCHMARK_CAPTURE(Export, ffmpeg_##ext##_##file##_cores##cores, false, k##file, #ext, cores)          \
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

EXPORT_CASES(1080, jpg, 4)
EXPORT_CASES(1080, png, 4)
EXPORT_CASES(4k, jpg, 4)
EXPORT_CASES(4k, png, 4)
EXPORT_CASES(1080, jpg, 1)
EXPORT_CASES(1080, png, 1)
EXPORT_CASES(4k, jpg, 1)
EXPORT_CASES(4k, png, 1)

// An Xvfb server of its own for the run, on a display it chooses; stopped at exit.
class XServer
{
public:
  XServer()
  {
    if (!HasProgram("Xvfb"))
      return;
    int fds[2];
    if (pipe(fds) != 0)
      return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char digits[16] = {};
    const ssize_t n = read(fds[0], digits, sizeof digits - 1);
    close(fds[0]);
    if (n > 0)
      display_ = ":" + std::string(digits, static_cast<size_t>(n - (digits[n - 1] == '\n' ? 1 : 0)));
  }
  ~XServer()
  {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

private:
  pid_t pid_ = -1;
  std::string display_;
};

XServer& Server()
{
  static XServer server;
  return server;
}

// Runs args on display in the first cores cores until its resident memory has held still for two
// seconds, six seconds after the start at the earliest (the window lets the scrub bar's decoder go
// after three idle ones) and twenty at most; its resident memory then and its high-water mark.
bool SettledMemory(const std::vector<std::string>& args, const cpu_set_t& set, double& resident, double& peak)
{
  const pid_t pid = Start(args, set, {{"DISPLAY", Server().Display()}, {"QT_QPA_PLATFORM", "xcb"}});
  if (pid < 0)
    return false;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto stillSince = start;
  double last = -1;
  resident = -1;
  while (Clock::now() - start < std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const double now = ChildStatusMiB(pid, "VmRSS");
    if (now < 0)
      break; // it ended
    peak = ChildStatusMiB(pid, "VmHWM");
    resident = now;
    if (std::abs(now - last) > 2) {
      last = now;
      stillSince = Clock::now();
    } else if (Clock::now() - stillSince > std::chrono::seconds(2) && Clock::now() - start > std::chrono::seconds(6)) {
      break;
    }
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return resident > 0;
}

void Window(benchmark::State& state, bool ours, int cores)
{
  cpu_set_t set;
  const std::string& video = MadeFilePath(kHdr4k);
  if (video.empty() || Server().Display().empty() || (!ours && !HasProgram("mpv")) || !FirstCores(cores, set)) {
    state.SkipWithError("no video, no Xvfb, no mpv, or fewer cores");
    return;
  }
  double resident = 0;
  double peak = 0;
  for (auto _ : state) {
    const std::vector<std::string> args =
      ours ? std::vector<std::string> {STILLCUT_PROGRAM, video}
           : std::vector<std::string> {"mpv", "--vo=gpu", "--gpu-context=x11egl", "--gpu-sw=yes", "--loop=inf",
                                       "--no-audio", video};
    if (!SettledMemory(args, set, resident, peak)) {
      state.SkipWithError("the program did not run");
      return;
    }
  }
  // What the window holds once the open has settled, against what mpv holds as it plays.
  state.counters["peak_MiB"] = peak;
  Report(state, "window" + std::to_string(cores), ours, resident);
  state.counters["resident_MiB"] = resident;
  state.counters["peak_MiB"] = peak;
}

BENCHMARK_CAPTURE(Window, stillcut_hdr10_4k_cores4, true, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(Window, mpv_hdr10_4k_cores4, false, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(Window, stillcut_hdr10_4k_cores1, true, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(Window, mpv_hdr10_4k_cores1, false, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
