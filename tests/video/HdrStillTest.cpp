// HDR stills as players show them, and the colours their files say. Each clip of
// tests/fixtures/hdr/clips.txt is made by ffmpeg's command line at test time (test patterns made
// PQ or HLG by zscale, BT.2020, libx265 10 bits); its still is held against mpv's own window of
// the same clip (vo=gpu, software OpenGL, no configuration), recorded once into NAME.png beside
// the list by record-mpv.sh, by mean difference per channel. "PNG 16 bits" of such a clip keeps
// its PQ or HLG values and says so in a cICP chunk; the 8-bit pictures, made for sRGB screens,
// say sRGB. The chunks are read back by Python's struct and zlib.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "fixtures/FilterReference.h"
#include "fixtures/PngChunks.h"
#include "fixtures/TurnedVideo.h"
#include "support/ProcessLocale.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

const QString kFixtures = QStringLiteral(STILLCUT_SOURCE_DIR "/tests/fixtures/hdr");

struct HdrClip
{
  std::string name;
  QString arguments; // ffmpeg's, the output file left out
};

std::vector<HdrClip> Clips()
{
  std::vector<HdrClip> clips;
  QFile list(kFixtures + "/clips.txt");
  if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
    return clips;
  QTextStream in(&list);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.isEmpty() || line.startsWith('#'))
      continue;
    const qsizetype space = line.indexOf(' ');
    clips.push_back({line.left(space).toStdString(), line.mid(space + 1)});
  }
  return clips;
}

// The clip's file, made once for the whole run; empty when ffmpeg cannot make it.
std::string FileOf(const HdrClip& clip)
{
  static std::map<std::string, std::string> made;
  auto it = made.find(clip.name);
  if (it == made.end()) {
    const QString path = TestTempDir() + "/" + QString::fromStdString(clip.name) + ".mkv";
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} +
                                             QProcess::splitCommand(clip.arguments) + QStringList{path});
    const bool written =
      ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
    it = made.emplace(clip.name, written ? path.toStdString() : std::string()).first;
  }
  return it->second;
}

// How far from mpv's window each clip's still may lie, mean per channel (0-255), over the whole
// picture and over the bars alone. PQ clips of an SDR picture's light (white at 100 to 400
// cd/m2), saturated bars included, stay within 6 (they were 9 to 48 from it when the tone map was
// zscale's hable at 100 cd/m2). Bars whose white is at 1000 cd/m2 lie further (15/4/6, their bars
// 21/6/7 when measured): mpv rolls the brightest saturated colours off with BT.2390's curve,
// which libavfilter has not, and takes them further towards white. HLG lies 9/4/8 (bars) to
// 19/13/17 (testsrc2): mpv shows HLG's saturated colours paler than zscale's HLG displayed at
// 1000 cd/m2 makes them, whatever its tone map.
double LimitOf(const std::string& name)
{
  static const std::map<std::string, double> limits = {
    {"pq_smptehdbars_100", 6},   {"pq_testsrc2_100", 6},      {"pq_testsrc2_400", 6},
    {"pq_smptehdbars_1000", 24}, {"hlg_smptehdbars_100", 13}, {"hlg_testsrc2_100", 21},
  };
  const auto it = limits.find(name);
  return it == limits.end() ? 0 : it->second;
}

void PrintTo(const HdrClip& clip, std::ostream* os)
{
  *os << clip.name;
}

class HdrStill : public ::testing::TestWithParam<HdrClip>
{
protected:
  void SetUp() override
  {
    if (!FfmpegProgramAvailable())
      GTEST_SKIP() << "no ffmpeg program to make the clip";
    path = FileOf(GetParam());
    if (path.empty())
      GTEST_SKIP() << "this ffmpeg cannot make the clip (libx265, zscale)";
    reference = QImage(kFixtures + "/" + QString::fromStdString(GetParam().name) + ".png");
    ASSERT_FALSE(reference.isNull()) << "no recorded window for the clip";
  }

  std::string path;
  QImage reference;
};

std::string Figures(const std::array<double, 4>& d)
{
  char text[64];
  std::snprintf(text, sizeof text, "%.2f/%.2f/%.2f", d[0], d[1], d[2]);
  return text;
}

TEST_P(HdrStill, TheStillIsWhatMpvsWindowShows)
{
  const HdrClip& clip = GetParam();
  const double limit = LimitOf(clip.name);
  ASSERT_GT(limit, 0) << "no limit for the clip";
  // Under a French locale too, where the C library reads "0.7" as 0.
  ForEachTextLocale([&] {
    TVideoStream stream = OpenVideoStream(path);
    ASSERT_NE(stream, nullptr);
    QImage still;
    ASSERT_TRUE(GetVideoFrame(stream, still, 0, TPictureOptions{}));
    CloseVideoStream(stream);
    ASSERT_EQ(still.size(), reference.size());
    const std::array<double, 4> whole = MeanDifference(still, reference);
    std::printf("[ measured ] %s: mean difference %s\n", clip.name.c_str(), Figures(whole).c_str());
    for (int c = 0; c < 3; ++c)
      EXPECT_LE(whole[c], limit) << "channel " << "RGB"[c] << ", mean differences " << Figures(whole);
    if (clip.name.find("smptehdbars") != std::string::npos) {
      // The saturated bars of the top two thirds alone.
      const QRect bars(0, 0, still.width(), still.height() * 2 / 3);
      const std::array<double, 4> top = MeanDifference(still.copy(bars), reference.copy(bars));
      std::printf("[ measured ] %s bars: mean difference %s\n", clip.name.c_str(), Figures(top).c_str());
      for (int c = 0; c < 3; ++c)
        EXPECT_LE(top[c], limit) << "bars, channel " << "RGB"[c] << ", mean differences " << Figures(top);
    }
  });
}

// The chunks of the file stillcut-export writes of the clip's first frame with args.
std::vector<TPngChunk> ExportedChunks(const std::string& path, const std::string& name,
                                      const std::vector<std::string>& args)
{
  const std::string out = (TestTempDir() + "/" + QString::fromStdString(name)).toStdString();
  std::vector<std::string> all = args;
  for (const std::string& a : {std::string("-f"), std::string("1"), std::string("-y"), std::string("-o"), out, path})
    all.push_back(a);
  std::ostringstream output, errors;
  EXPECT_EQ(RunStillcutExport(all, output, errors, false), 0) << errors.str();
  std::vector<TPngChunk> chunks;
  std::string error;
  EXPECT_TRUE(ReadPngChunks(QString::fromStdString(out + "/" + name + "-000001.png"), chunks, error)) << error;
  return chunks;
}

// The data of the chunks of type, in their order.
std::vector<std::vector<uint8_t>> DataOf(const std::vector<TPngChunk>& chunks, const std::string& type)
{
  std::vector<std::vector<uint8_t>> data;
  for (const TPngChunk& c : chunks)
    if (c.Type == type)
      data.push_back(c.Data);
  return data;
}

// Whether a chunk of type comes before the pixels.
bool BeforePixels(const std::vector<TPngChunk>& chunks, const std::string& type)
{
  for (const TPngChunk& c : chunks) {
    if (c.Type == "IDAT")
      return false;
    if (c.Type == type)
      return true;
  }
  return false;
}

TEST_P(HdrStill, FilesSayTheirColours)
{
  if (!PythonAvailable())
    GTEST_SKIP() << "no python3 to read the files";
  const HdrClip& clip = GetParam();
  const uint8_t transfer = clip.name.rfind("pq_", 0) == 0 ? 16 : 18; // H.273: PQ, HLG
  // 16 bits: the clip's own BT.2020 (9) and transfer, RGB (matrix 0), full range.
  const std::vector<TPngChunk> deep = ExportedChunks(path, clip.name, {"-t", "png16"});
  EXPECT_EQ(DataOf(deep, "cICP"), (std::vector<std::vector<uint8_t>>{{9, transfer, 0, 1}}));
  EXPECT_TRUE(BeforePixels(deep, "cICP"));
  EXPECT_TRUE(DataOf(deep, "sRGB").empty()) << "a file says one thing of its colours";
  // 8 bits: tone mapped to sRGB's primaries for an sRGB screen; perceptual intent.
  const std::vector<TPngChunk> shown = ExportedChunks(path, clip.name, {"-t", "png"});
  EXPECT_EQ(DataOf(shown, "sRGB"), (std::vector<std::vector<uint8_t>>{{0}}));
  EXPECT_TRUE(BeforePixels(shown, "sRGB"));
  EXPECT_TRUE(DataOf(shown, "cICP").empty());
}

INSTANTIATE_TEST_SUITE_P(Clips, HdrStill, ::testing::ValuesIn(Clips()),
                         [](const ::testing::TestParamInfo<HdrClip>& info) { return info.param.name; });

} // namespace
