// What the status bar's file facts cost: the size text (exact decimal expansion), the date text,
// and the lookups by name.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <fstream>

#include "fileinfo/FileManager.h"
#include "platform/locale/DateTime.h"
#include "platform/locale/RegionalSettings.h"

namespace {

std::string& SampleFile()
{
  static std::string path;
  return path;
}

void BM_FormatSize(benchmark::State& state)
{
  // Held for the whole run, so the loop times the formatting and not the switch of settings.
  const TScopedRegionalSettings french(FrenchRegionalSettings());
  double bytes = 1000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatSize(bytes));
    // Walks through sizes of different lengths, 1000, 1700, 2890 and so on, and starts over once a
    // value has reached 2e9.
    bytes = bytes < 2e9 ? bytes * 1.7 : 1000;
  }
}
BENCHMARK(BM_FormatSize);

void BM_DateTimeToText(benchmark::State& state)
{
  const TScopedRegionalSettings french(FrenchRegionalSettings());
  // Encoded once outside the loop, so only the conversion to text is timed.
  const double value = EncodeDateTime({2004, 3, 5, 14, 7, 8, 0});
  for (auto _ : state)
    benchmark::DoNotOptimize(DateTimeToText(value));
}
BENCHMARK(BM_DateTimeToText);

void BM_FileSizeAndDate(benchmark::State& state)
{
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetFileSizeByName(SampleFile()));
    benchmark::DoNotOptimize(GetFileDate(SampleFile()));
  }
}
BENCHMARK(BM_FileSizeAndDate);

void BM_SysIconIndex(benchmark::State& state)
{
  for (auto _ : state)
    benchmark::DoNotOptimize(GetSysIconIndex(SampleFile()));
}
BENCHMARK(BM_SysIconIndex);

} // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  // The path must be set before the benchmarks run, since they read it through SampleFile(); dir
  // lives until main returns and then removes the file.
  SampleFile() = dir.path().toStdString() + "/clip.avi";
  // The explicit length 16 keeps the zero bytes, at which a plain C string would end; with the
  // padding the file has 4112 bytes.
  std::ofstream(SampleFile(), std::ios::binary) << std::string("RIFF\x24\x00\x00\x00" "AVI LIST", 16) << std::string(4096, '\0');
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
