// Writing one 1920 x 1080 frame: as JPEG and as BMP through SaveBitmapAs, and the same pixels
// compressed by libjpeg-turbo alone, straight from the frame's rows into memory.
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include "export/JpegWriter.h"
#include "export/SaveBitmapAs.h"

namespace {

// Smooth gradients with a little noise: closer to a video frame than flat colour or pure noise.
const QImage& Frame()
{
  static const QImage frame = [] {
    QImage image(1920, 1080, QImage::Format_RGB32);
    uint32_t seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = static_cast<int>(seed >> 28) - 8;
        auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
        row[x] = qRgb(clamp(x * 255 / 1920 + noise), clamp(y * 255 / 1080 + noise), clamp((x + y) % 256 + noise));
      }
    }
    return image;
  }();
  return frame;
}

void SaveJpegFile(benchmark::State& state)
{
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("frame.jpg")).toStdString();
  for (auto _ : state)
    benchmark::DoNotOptimize(SaveBitmapAs(path, Frame()));
}
BENCHMARK(SaveJpegFile)->Unit(benchmark::kMillisecond);

void SaveBmpFile(benchmark::State& state)
{
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("frame.bmp")).toStdString();
  for (auto _ : state)
    benchmark::DoNotOptimize(SaveBitmapAs(path, Frame()));
}
BENCHMARK(SaveBmpFile)->Unit(benchmark::kMillisecond);

// Our encoding alone (24-bit copy and compression into memory), without the file.
void EncodeJpegInMemory(benchmark::State& state)
{
  std::vector<uint8_t> bytes;
  std::string failure;
  for (auto _ : state) {
    EncodeJpeg(Frame(), bytes, failure);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(EncodeJpegInMemory)->Unit(benchmark::kMillisecond);

// The reference: libjpeg-turbo alone with the same settings, fed the frame's 32-bit rows directly.
void LibjpegTurboAlone(benchmark::State& state)
{
  const QImage& frame = Frame();
  unsigned long size = 0;
  for (auto _ : state) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(frame.width());
    cinfo.image_height = static_cast<JDIMENSION>(frame.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(frame.constScanLine(static_cast<int>(cinfo.next_scanline)));
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(LibjpegTurboAlone)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
