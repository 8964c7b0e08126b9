#pragma once
// What the benchmark programs share: memory high-water marks, the least of the repetitions, a
// scratch folder removed at exit, and plain libavcodec decoding a file's packets as the yardstick.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <charconv>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/FfmpegPtr.h"

// A value of /proc/self/status in MiB ("VmRSS", "VmHWM"), or -1.
inline double StatusMiB(const std::string& key)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, key.size() + 1, key + ":") != 0)
      continue;
    // A count of kB; from_chars reads it whatever locale the process runs under.
    const size_t digits = line.find_first_not_of(" \t", key.size() + 1);
    long long kib = 0;
    if (digits == std::string::npos ||
        std::from_chars(line.data() + digits, line.data() + line.size(), kib).ec != std::errc())
      return -1;
    return static_cast<double>(kib) / 1024.0;
  }
  return -1;
}

// Marks where a benchmark's memory is counted from: freed heap goes back to the system and the
// high-water mark starts again at what is resident now.
class PeakMemory
{
public:
  PeakMemory()
  {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    base_ = StatusMiB("VmRSS");
  }
  void Report(benchmark::State& state) const
  {
    const double peak = StatusMiB("VmHWM");
    state.counters["peak_rss_MiB"] = peak;
    state.counters["peak_extra_MiB"] = peak - base_;
  }

private:
  double base_ = 0;
};

// The smallest of the repetitions: on a machine shared with other work, the run least disturbed.
inline double Least(const std::vector<double>& v)
{
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// Wall-clock time, the CPU time of all the process's threads, and the least of each over the
// repetitions (--benchmark_repetitions=N).
#define STILLCUT_TIMED(b) (b)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->ComputeStatistics("min", Least)

// The process's scratch folder, removed with everything in it when the process ends.
class ScratchDir
{
public:
  ScratchDir()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "stillcut-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()))
      path_ = pattern;
  }
  ~ScratchDir()
  {
    std::error_code ec;
    if (!path_.empty())
      std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

inline ScratchDir& Scratch()
{
  static ScratchDir dir;
  return dir;
}

// A file that ffmpeg's command line makes for a benchmark: its name in the scratch folder, its
// frames, and the ffmpeg arguments between the input and the output file.
struct FfmpegMadeFile
{
  const char* name;
  int frames;
  const char* command;
};

// The path of file, made in the scratch folder the first time it is asked for; empty when ffmpeg
// could not make it.
inline const std::string& MadeFilePath(const FfmpegMadeFile& file)
{
  static std::map<std::string, std::string> files;
  auto it = files.find(file.name);
  if (it == files.end()) {
    std::string path = Scratch().Path() + "/" + file.name;
    const std::string command = std::string("ffmpeg -nostdin -v quiet -y ") + file.command + " -frames:v " +
                                std::to_string(file.frames) + " '" + path + "'";
    if (std::system(command.c_str()) != 0)
      path.clear();
    it = files.emplace(file.name, path).first;
  }
  return it->second;
}

// Plain libavcodec: the file's packets in memory, one decoder, nothing else.
class PlainDecoder
{
public:
  // threaded: the decoder threads as the layer's does (as many as the machine has, frame threads
  // for codecs that reorder); else libavcodec's default of one thread.
  PlainDecoder(const std::string& path, bool threaded)
  {
    AVFormatContext* raw = nullptr;
    if (path.empty() || avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
      return;
    FormatContextPtr in(raw);
    if (avformat_find_stream_info(in.get(), nullptr) < 0)
      return;
    int index = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
      return;
    const AVCodec* codec = avcodec_find_decoder(in->streams[index]->codecpar->codec_id);
    dec_.reset(avcodec_alloc_context3(codec));
    if (dec_ && threaded) {
      dec_->thread_count = 0;
      dec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    if (!codec || !dec_ || avcodec_parameters_to_context(dec_.get(), in->streams[index]->codecpar) < 0 ||
        avcodec_open2(dec_.get(), codec, nullptr) < 0) {
      dec_.reset();
      return;
    }
    for (;;) {
      PacketPtr pkt(av_packet_alloc());
      if (av_read_frame(in.get(), pkt.get()) < 0)
        break;
      if (pkt->stream_index == index && pkt->size > 0)
        packets_.push_back(std::move(pkt));
    }
    frame_.reset(av_frame_alloc());
  }
  bool Ok() const { return dec_ && frame_ && !packets_.empty(); }

  // Starts again at packet first (a keyframe) with a fresh decoder state.
  void Restart(size_t first)
  {
    avcodec_flush_buffers(dec_.get());
    next_ = first;
    draining_ = false;
  }

  // Decodes until one more picture comes out, and with convert turns it into 32-bit RGB as a
  // screen bitmap wants it; false at the end of the packets.
  bool NextPicture(bool convert = false)
  {
    for (;;) {
      int rc = avcodec_receive_frame(dec_.get(), frame_.get());
      if (rc == 0) {
        bool ok = !convert || Convert();
        av_frame_unref(frame_.get());
        return ok;
      }
      if (rc != AVERROR(EAGAIN) || draining_)
        return false;
      if (next_ < packets_.size()) {
        if (avcodec_send_packet(dec_.get(), packets_[next_++].get()) < 0)
          return false;
      } else {
        avcodec_send_packet(dec_.get(), nullptr);
        draining_ = true;
      }
    }
  }

  // The packet index of the keyframe at position keyframePos, keyframes being gop frames apart.
  size_t KeyPacketOf(int keyframePos, int gop) const
  {
    size_t seen = 0;
    for (size_t i = 0; i < packets_.size(); ++i)
      if (packets_[i]->flags & AV_PKT_FLAG_KEY) {
        if (static_cast<int>(seen) == keyframePos / gop)
          return i;
        ++seen;
      }
    return 0;
  }

private:
  bool Convert()
  {
    const AVFrame* f = frame_.get();
    sws_.reset(sws_getCachedContext(sws_.release(), f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                    f->width, f->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws_)
      return false;
    rgb_.resize(static_cast<size_t>(f->width) * static_cast<size_t>(f->height) * 4);
    uint8_t* dst[1] = {rgb_.data()};
    int stride[1] = {f->width * 4};
    return sws_scale(sws_.get(), f->data, f->linesize, 0, f->height, dst, stride) == f->height;
  }

  SwsPtr sws_;
  std::vector<uint8_t> rgb_;
  CodecContextPtr dec_;
  FramePtr frame_;
  std::vector<PacketPtr> packets_;
  size_t next_ = 0;
  bool draining_ = false;
};


// Runs the benchmarks registered so far with the command line's options; the program's exit code.
inline int RunBenchmarks(int& argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
