// The cost of making the picture people see, each figure beside its yardstick in one run:
// - a step forward through 1080p H.264 SDR with the default picture (upright, players' colours)
//   within 1.05x of the same step with the stored pixels, the conversion the engine always made;
// - a step forward through pictures that are not plain 8-bit YUV (1080p and 4K 10-bit HEVC SDR,
//   4K HEVC HDR10 and HLG, tone mapped on the engine's thread) at most 1.3x one plain libavcodec
//   decode of the same frames with the layer's threads, and 300 frames of 1080p 10-bit HEVC the
//   same; run it under taskset as well (the conversions share the cores the process may use);
// - tone mapping one decoded 4K PQ frame through the picture maker, beside the libavfilter chain
//   it names for the frame (zscale, tonemap) run in this process on every pixel and beside the
//   ffmpeg program running it on that frame (the whole process, and the process decoding the
//   frame alone, to tell the two apart; skipped without an ffmpeg program).
// The files are made once with the ffmpeg program. Step benchmarks report the time of one step;
// opening and the first frame are not counted.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

#include "BenchSupport.h"
#include "app/Application.h"
#include "fixtures/FilterReference.h"
#include "engine/picture/PictureMaker.h"
#include "engine/picture/StreamPicture.h"
#include "video/VideoStream.h"

namespace {

using Clock = std::chrono::steady_clock;

// Noise over the test pattern, so that the encoder codes residue everywhere as on real footage.
const FfmpegMadeFile kSdr1080{"h264_1080p.mp4", 100,
                              "-f lavfi -i testsrc2=s=1920x1080:r=25 -vf noise=alls=12:allf=t -c:v libx264 -preset veryfast "
                              "-g 250 -bf 2 -pix_fmt yuv420p"};
const FfmpegMadeFile kHdr4k{"hevc_4k_hdr10.mkv", 48,
                            "-f lavfi -i testsrc2=s=3840x2160:r=25 -vf noise=alls=16:allf=t,format=yuv420p10le -c:v libx265 "
                            "-preset ultrafast -x265-params log-level=none:keyint=250 -color_primaries bt2020 "
                            "-color_trc smpte2084 -colorspace bt2020nc -color_range tv"};
const FfmpegMadeFile kHlg4k{"hevc_4k_hlg.mkv", 48,
                            "-f lavfi -i testsrc2=s=3840x2160:r=25 -vf noise=alls=16:allf=t,format=yuv420p10le -c:v libx265 "
                            "-preset ultrafast -x265-params log-level=none:keyint=250 -color_primaries bt2020 "
                            "-color_trc arib-std-b67 -colorspace bt2020nc -color_range tv"};
// 10-bit SDR as cameras and encoders give it, BT.709 said in the stream.
#define STILLCUT_TEN_BIT_SDR(size)                                                                                 \
  "-f lavfi -i testsrc2=s=" size ":r=25 -vf noise=alls=16:allf=t,format=yuv420p10le -c:v libx265 -preset ultrafast " \
  "-x265-params log-level=none:keyint=250 -color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv"
const FfmpegMadeFile kTenBit1080{"hevc_1080p_10bit.mkv", 100, STILLCUT_TEN_BIT_SDR("1920x1080")};
const FfmpegMadeFile kTenBit1080Long{"hevc_1080p_10bit_300.mkv", 300, STILLCUT_TEN_BIT_SDR("1920x1080")};
const FfmpegMadeFile kTenBit4k{"hevc_4k_10bit.mkv", 48, STILLCUT_TEN_BIT_SDR("3840x2160")};
// Its first frame alone, for the tone map of one frame.
const FfmpegMadeFile kHdr4kFrame{"hevc_4k_hdr10_frame.mkv", 1, kHdr4k.command};

bool Available(benchmark::State& state, const FfmpegMadeFile& k)
{
  if (MadeFilePath(k).empty()) {
    state.SkipWithError("the ffmpeg program could not write the file");
    return false;
  }
  return true;
}

// Every frame from the first on a freshly opened stream, one step at a time; the time of a step.
// The first frame is counted as the rest: decoders that work ahead on threads would make the
// steps after an uncounted first one look cheaper than they are.
void BM_StepForward(benchmark::State& state, FfmpegMadeFile k, bool stored)
{
  if (!Available(state, k))
    return;
  TPictureOptions options;
  options.StoredPixels = stored;
  for (auto _ : state) {
    TVideoStream stream = OpenVideoStream(MadeFilePath(k));
    if (!stream) {
      state.SkipWithError("could not open the file");
      return;
    }
    QImage frame;
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < k.frames; ++i)
      if (!GetVideoFrame(stream, frame, i, options) || frame.isNull()) {
        state.SkipWithError("frame failed");
        break;
      }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    CloseVideoStream(stream);
    state.SetIterationTime(seconds / k.frames);
  }
}

// The yardstick: plain libavcodec with the layer's threads through the same frames, the packets
// already in memory.
void BM_PlainDecode(benchmark::State& state, FfmpegMadeFile k)
{
  if (!Available(state, k))
    return;
  for (auto _ : state) {
    PlainDecoder dec(MadeFilePath(k), true);
    if (!dec.Ok()) {
      state.SkipWithError("could not read the file");
      return;
    }
    const Clock::time_point t0 = Clock::now();
    dec.Restart(0);
    for (int i = 0; i < k.frames; ++i)
      if (!dec.NextPicture()) {
        state.SkipWithError("fewer pictures than frames");
        return;
      }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count() / k.frames);
  }
}

// One decoded 4K PQ frame made into the window's picture, the maker kept from one picture to the
// next as the engine keeps it.
void BM_ToneMap4k_Pipeline(benchmark::State& state)
{
  if (!Available(state, kHdr4kFrame))
    return;
  DecodedVideo video(MadeFilePath(kHdr4kFrame));
  const AVFrame* frame = video.Frame(0);
  if (!frame) {
    state.SkipWithError("could not decode the file");
    return;
  }
  const TStreamPicture stream = DescribeStreamPicture(video.Stream(), frame);
  PictureMaker maker;
  QImage image;
  for (auto _ : state)
    if (!maker.Make(TFrameNeighbours{nullptr, frame, nullptr}, AV_CODEC_ID_HEVC, stream, TPictureOptions{}, image)) {
      state.SkipWithError("no picture");
      break;
    }
  state.counters["width"] = image.width();
}

// The libavfilter chain the picture maker names for the frame (zscale, tonemap), its light
// measured; empty when the frame cannot be decoded.
std::string ToneMapChain()
{
  DecodedVideo video(MadeFilePath(kHdr4kFrame));
  const AVFrame* frame = video.Frame(0);
  return frame ? PictureMaker().ColourGraphOf(frame, AV_CODEC_ID_HEVC, DescribeStreamPicture(video.Stream(), frame))
               : std::string();
}

// The same chain in this process on as many threads, a graph built for the frame as the ffmpeg
// program builds one.
void BM_ToneMap4k_Libavfilter(benchmark::State& state)
{
  if (!Available(state, kHdr4kFrame))
    return;
  DecodedVideo video(MadeFilePath(kHdr4kFrame));
  const std::string chain = ToneMapChain();
  if (video.Count() == 0 || chain.empty()) {
    state.SkipWithError("could not decode the file");
    return;
  }
  for (auto _ : state) {
    std::string error;
    const QImage image = FilteredPicture(video, 0, chain, AV_PIX_FMT_RGB24, "bt2020", error, 0);
    if (image.isNull()) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
}

// The ffmpeg program on the file's first frame: with the tone map, or decoding alone.
void BM_ToneMap4k_FfmpegProgram(benchmark::State& state, bool toneMap)
{
  if (!Available(state, kHdr4kFrame))
    return;
  const std::string chain = toneMap ? ToneMapChain() : std::string();
  if (toneMap && chain.empty()) {
    state.SkipWithError("could not decode the file");
    return;
  }
  const std::string command = "ffmpeg -nostdin -v quiet -i '" + MadeFilePath(kHdr4kFrame) + "' " +
                              (toneMap ? "-vf '" + chain + "' " : std::string()) + "-f null -";
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("the ffmpeg program failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}

// Manual time (the steps alone), the process's CPU time beside it, and the least of the repetitions.
// Each pass through a file is one iteration, so that the run stays within minutes.
#define MANUAL(b)                                                                                                  \
  (b)->Unit(benchmark::kMillisecond)->UseManualTime()->MeasureProcessCPUTime()->ComputeStatistics("min", Least)   \
    ->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true)
#define TIMED(b) STILLCUT_TIMED(b)->Repetitions(3)->ReportAggregatesOnly(true)

} // namespace

int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  MANUAL(benchmark::RegisterBenchmark("BM_StepForward/h264_1080p_sdr/picture", BM_StepForward, kSdr1080, false));
  MANUAL(benchmark::RegisterBenchmark("BM_StepForward/h264_1080p_sdr/stored_pixels", BM_StepForward, kSdr1080, true));
  MANUAL(benchmark::RegisterBenchmark("BM_PlainDecode/h264_1080p_sdr", BM_PlainDecode, kSdr1080));
  // Each picture beside the plain decode of the same frames.
  for (const FfmpegMadeFile& k : {kTenBit1080, kTenBit1080Long, kTenBit4k, kHdr4k, kHlg4k}) {
    std::string name = k.name;
    name = name.substr(0, name.find('.'));
    MANUAL(benchmark::RegisterBenchmark(("BM_StepForward/" + name + "/picture").c_str(), BM_StepForward, k, false));
    MANUAL(benchmark::RegisterBenchmark(("BM_PlainDecode/" + name).c_str(), BM_PlainDecode, k));
  }
  MANUAL(benchmark::RegisterBenchmark("BM_StepForward/hevc_4k_hdr10/stored_pixels", BM_StepForward, kHdr4k, true));
  TIMED(benchmark::RegisterBenchmark("BM_ToneMap4k/pipeline", BM_ToneMap4k_Pipeline));
  TIMED(benchmark::RegisterBenchmark("BM_ToneMap4k/libavfilter_in_process", BM_ToneMap4k_Libavfilter));
  MANUAL(benchmark::RegisterBenchmark("BM_ToneMap4k/ffmpeg_program", BM_ToneMap4k_FfmpegProgram, true));
  MANUAL(benchmark::RegisterBenchmark("BM_ToneMap4k/ffmpeg_program_decode_only", BM_ToneMap4k_FfmpegProgram, false));
  return RunBenchmarks(argc, argv);
}
