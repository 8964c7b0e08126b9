// One 1080p frame written in each format: the time to encode it and the file's size, at the
// defaults and lossless, beside JPEG at quality 90 (and 100, "Sauver"'s default) and PNG; and the
// sweeps of quality that chose the WebP, AVIF and JPEG XL defaults: the least quality whose mean
// PSNR over the frames measured is at least that of our JPEG at quality 90, its files smaller.
//
// The frames: the middle frame of the textured 1080p H.264 scene the export benchmarks use, and,
// when STILLCUT_BENCH_PHOTOS names a folder of photographs (.jpg), each of them made a frame of a
// 1080p H.264 video by the ffmpeg program (scaled to cover 1920x1080, cropped, -crf 18), read back
// through the program's own video decoding. The figures of the README come from the photographs of
// Debian's lomiri-wallpapers-16.04 (/usr/share/backgrounds).
//
// Counters: bytes (of the one frame, or the mean over the frames for a sweep), psnr (dB over R, G
// and B, the file read back by its format's own library; the mean for a sweep), psnr_margin (a
// sweep's least PSNR above JPEG q90's on one frame, the worst frame: negative where some frame
// falls below) and size_ratio (a sweep's bytes over JPEG q90's).
#include <QDir>
#include <QImage>
#include <benchmark/benchmark.h>

#include <avif/avif.h>
#include <jxl/decode.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "export/AvifWriter.h"
#include "export/JpegWriter.h"
#include "export/JxlWriter.h"
#include "export/PngWriter.h"
#include "export/WebpWriter.h"
#include "fixtures/CodecAvi.h"
#include "video/VideoStream.h"

namespace {

enum class TFormat { Jpeg, Png, Webp, Avif, Jxl };

// The frames of a video, in order.
std::vector<QImage> VideoFrames(const std::string& Path)
{
  std::vector<QImage> frames;
  TVideoStream stream = OpenVideoStream(Path);
  AVISTREAMINFOA info {};
  if (stream && AVIStreamInfoA(stream, &info, sizeof info) == AVIERR_OK)
    for (uint32_t row = 0; row < info.dwLength; ++row) {
      QImage frame;
      if (GetVideoFrame(stream, frame, static_cast<int32_t>(row)) && !frame.isNull())
        frames.push_back(frame);
    }
  CloseVideoStream(stream);
  return frames;
}

const QImage& SceneFrame()
{
  static const QImage frame = [] {
    CodecAviOptions o;
    o.codec = CodecAviCodec::H264;
    o.frames = 25;
    o.width = 1920;
    o.height = 1080;
    o.scene = true;
    const std::string path = Scratch().Path() + "/scene.avi";
    if (!WriteCodecAvi(path, o))
      return QImage();
    const std::vector<QImage> frames = VideoFrames(path);
    return frames.empty() ? QImage() : frames[frames.size() / 2];
  }();
  return frame;
}

// The scene's frame, then one frame a photograph.
const std::vector<QImage>& MeasuredFrames()
{
  static const std::vector<QImage> frames = [] {
    std::vector<QImage> all;
    if (!SceneFrame().isNull())
      all.push_back(SceneFrame());
    const char* folder = std::getenv("STILLCUT_BENCH_PHOTOS");
    if (!folder || !*folder)
      return all;
    const std::string video = Scratch().Path() + "/photos.mp4";
    const std::string command = "ffmpeg -nostdin -v error -y -pattern_type glob -i '" + std::string(folder) +
                                "/*.jpg' -vf 'scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080,"
                                "setsar=1,format=yuv420p' -c:v libx264 -crf 18 -g 1 '" +
                                video + "'";
    if (std::system(command.c_str()) != 0)
      return all;
    for (QImage& frame : VideoFrames(video))
      all.push_back(std::move(frame));
    return all;
  }();
  return frames;
}

// Threads: those one encoder may take; an export's encoders take one each, "Sauver"'s all the cores.
bool Encode(TFormat Format, const QImage& Frame, int Quality, bool Lossless, std::vector<uint8_t>& Bytes,
            std::string& Failure, int Threads = 1)
{
  TEncodeSettings settings;
  settings.Quality = Quality;
  settings.Lossless = Lossless;
  settings.Threads = Threads;
  switch (Format) {
  case TFormat::Jpeg: {
    TJpegSettings jpeg;
    jpeg.Quality = Quality;
    return EncodeJpeg(Frame, Bytes, Failure, jpeg);
  }
  case TFormat::Png: return EncodePng(Frame, Bytes, Failure);
  case TFormat::Webp: return EncodeWebp(Frame, Bytes, Failure, settings);
  case TFormat::Avif: return EncodeAvif(Frame, Bytes, Failure, settings);
  case TFormat::Jxl: return EncodeJxl(Frame, Bytes, Failure, settings);
  }
  return false;
}

QImage DecodeAvif(const std::vector<uint8_t>& Bytes)
{
  QImage picture;
  avifDecoder* decoder = avifDecoderCreate();
  avifImage* image = avifImageCreateEmpty();
  if (avifDecoderReadMemory(decoder, image, Bytes.data(), Bytes.size()) == AVIF_RESULT_OK) {
    picture = QImage(static_cast<int>(image->width), static_cast<int>(image->height), QImage::Format_ARGB32);
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    rgb.depth = 8;
    rgb.pixels = picture.bits();
    rgb.rowBytes = static_cast<uint32_t>(picture.bytesPerLine());
    if (avifImageYUVToRGB(image, &rgb) != AVIF_RESULT_OK)
      picture = QImage();
  }
  avifImageDestroy(image);
  avifDecoderDestroy(decoder);
  return picture;
}

QImage DecodeJxl(const std::vector<uint8_t>& Bytes)
{
  QImage picture;
  JxlDecoder* decoder = JxlDecoderCreate(nullptr);
  const JxlPixelFormat format {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  JxlDecoderSubscribeEvents(decoder, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE);
  JxlDecoderSetInput(decoder, Bytes.data(), Bytes.size());
  JxlDecoderCloseInput(decoder);
  for (bool going = true; going;) {
    switch (JxlDecoderProcessInput(decoder)) {
    case JXL_DEC_BASIC_INFO: {
      JxlBasicInfo info;
      JxlDecoderGetBasicInfo(decoder, &info);
      picture = QImage(static_cast<int>(info.xsize), static_cast<int>(info.ysize), QImage::Format_RGBA8888);
      break;
    }
    case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
      JxlDecoderSetImageOutBuffer(decoder, &format, picture.bits(), static_cast<size_t>(picture.sizeInBytes()));
      break;
    case JXL_DEC_FULL_IMAGE: break;
    case JXL_DEC_SUCCESS: going = false; break;
    default:
      picture = QImage();
      going = false;
    }
  }
  JxlDecoderDestroy(decoder);
  return picture;
}

// The file read back by its format's own library.
QImage Decode(TFormat Format, const std::vector<uint8_t>& Bytes)
{
  switch (Format) {
  case TFormat::Jpeg:
  case TFormat::Png:
    return QImage::fromData(Bytes.data(), static_cast<int>(Bytes.size()));
  case TFormat::Webp: {
    int width = 0;
    int height = 0;
    uint8_t* pixels = WebPDecodeBGRA(Bytes.data(), Bytes.size(), &width, &height);
    if (!pixels)
      return QImage();
    QImage picture = QImage(pixels, width, height, width * 4, QImage::Format_ARGB32).copy();
    WebPFree(pixels);
    return picture;
  }
  case TFormat::Avif: return DecodeAvif(Bytes);
  case TFormat::Jxl: return DecodeJxl(Bytes);
  }
  return QImage();
}

// PSNR over red, green and blue, in dB; -1 when the pictures differ in size.
double Psnr(const QImage& Original, const QImage& Decoded)
{
  if (Decoded.size() != Original.size())
    return -1;
  const QImage a = Original.convertToFormat(QImage::Format_RGB32);
  const QImage b = Decoded.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int dr = qRed(p[x]) - qRed(q[x]);
      const int dg = qGreen(p[x]) - qGreen(q[x]);
      const int db = qBlue(p[x]) - qBlue(q[x]);
      sum += dr * dr + dg * dg + db * db;
    }
  }
  const double mse = sum / (3.0 * a.width() * a.height());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct TMeasure
{
  double Bytes = 0;
  double Psnr = 0;
};

// Each frame at JPEG quality 90: what the sweeps are held against.
const std::vector<TMeasure>& JpegBaseline()
{
  static const std::vector<TMeasure> baseline = [] {
    std::vector<TMeasure> all;
    for (const QImage& frame : MeasuredFrames()) {
      std::vector<uint8_t> bytes;
      std::string failure;
      Encode(TFormat::Jpeg, frame, 90, false, bytes, failure);
      all.push_back({static_cast<double>(bytes.size()), Psnr(frame, Decode(TFormat::Jpeg, bytes))});
    }
    return all;
  }();
  return baseline;
}

// Encoding the scene's frame once an iteration, on one thread, or on all the cores with AllCores.
void EncodeFrame(benchmark::State& state, TFormat Format, int Quality, bool Lossless, bool AllCores = false)
{
  const int threads = AllCores ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : 1;
  const QImage& frame = SceneFrame();
  if (frame.isNull()) {
    state.SkipWithError("could not make the frame");
    return;
  }
  std::vector<uint8_t> bytes;
  std::string failure;
  for (auto _ : state)
    if (!Encode(Format, frame, Quality, Lossless, bytes, failure, threads)) {
      state.SkipWithError(failure.c_str());
      return;
    }
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.counters["psnr"] = Psnr(frame, Decode(Format, bytes));
}

// One quality of a format over every measured frame, held against JPEG q90 frame by frame.
void Sweep(benchmark::State& state, TFormat Format)
{
  const int quality = static_cast<int>(state.range(0));
  const std::vector<QImage>& frames = MeasuredFrames();
  const std::vector<TMeasure>& baseline = JpegBaseline();
  double bytes = 0;
  double psnr = 0;
  double margin = 1e9;
  double baseBytes = 0;
  for (auto _ : state) {
    bytes = psnr = baseBytes = 0;
    margin = 1e9;
    for (size_t i = 0; i < frames.size(); ++i) {
      std::vector<uint8_t> file;
      std::string failure;
      if (!Encode(Format, frames[i], quality, false, file, failure)) {
        state.SkipWithError(failure.c_str());
        return;
      }
      const double p = Psnr(frames[i], Decode(Format, file));
      bytes += static_cast<double>(file.size());
      baseBytes += baseline[i].Bytes;
      psnr += p;
      margin = std::min(margin, p - baseline[i].Psnr);
    }
  }
  const double n = static_cast<double>(frames.size());
  state.counters["bytes"] = bytes / n;
  state.counters["psnr"] = psnr / n;
  state.counters["psnr_margin"] = margin;
  state.counters["size_ratio"] = bytes / baseBytes;
  state.counters["frames"] = n;
}

// Every measured frame written lossless: the sizes beside PNG's.
void LosslessSet(benchmark::State& state, TFormat Format)
{
  const std::vector<QImage>& frames = MeasuredFrames();
  double bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const QImage& frame : frames) {
      std::vector<uint8_t> file;
      std::string failure;
      if (!Encode(Format, frame, 0, true, file, failure)) {
        state.SkipWithError(failure.c_str());
        return;
      }
      bytes += static_cast<double>(file.size());
    }
  }
  state.counters["bytes"] = bytes / static_cast<double>(frames.size());
  state.counters["frames"] = static_cast<double>(frames.size());
}

} // namespace

BENCHMARK_CAPTURE(LosslessSet, png, TFormat::Png)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LosslessSet, webp, TFormat::Webp)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LosslessSet, jxl, TFormat::Jxl)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(EncodeFrame, jpg_q90, TFormat::Jpeg, 90, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeFrame, jpg_q100, TFormat::Jpeg, 100, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeFrame, png, TFormat::Png, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeFrame, webp_default, TFormat::Webp, kDefaultWebpQuality, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeFrame, webp_lossless, TFormat::Webp, 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeFrame, avif_default, TFormat::Avif, kDefaultAvifQuality, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeFrame, jxl_default, TFormat::Jxl, kDefaultJxlQuality, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeFrame, jxl_lossless, TFormat::Jxl, 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeFrame, webp_default_all_cores, TFormat::Webp, kDefaultWebpQuality, false, true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EncodeFrame, webp_lossless_all_cores, TFormat::Webp, 0, true, true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EncodeFrame, avif_default_all_cores, TFormat::Avif, kDefaultAvifQuality, false, true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EncodeFrame, jxl_default_all_cores, TFormat::Jxl, kDefaultJxlQuality, false, true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EncodeFrame, jxl_lossless_all_cores, TFormat::Jxl, 0, true, true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_CAPTURE(Sweep, jpg, TFormat::Jpeg)->Arg(90)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sweep, webp, TFormat::Webp)->DenseRange(70, 100, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sweep, avif, TFormat::Avif)->DenseRange(50, 100, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sweep, jxl, TFormat::Jxl)->DenseRange(70, 100, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
