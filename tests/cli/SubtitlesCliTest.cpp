// stillcut-export --sous-titres: the stills carry the subtitle a player shows at their time, the
// same as ffmpeg's own `subtitles` filter draws; a subtitle that cannot be read leaves the stills
// as they are, said once on the standard error.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ExportRun.h"
#include "fixtures/FilterReference.h"
#include "fixtures/SubtitledVideos.h"
#include "fixtures/TurnedVideo.h"

namespace {

QImage Still(const QString& Folder, const QString& Name)
{
  return QImage(QDir(Folder).filePath(Name)).convertToFormat(QImage::Format_RGB32);
}

struct CliCase
{
  const char* name;
  SubtitleKind kind;
  bool external; // --sous-titres FICHIER rather than the video's first track
  bool bitmap = false;
};

class SubtitlesCliTest : public ::testing::TestWithParam<CliCase>
{
};

// Image11 (1.0 s) shows "Bonjour le monde" (or the DVB track's first picture), Image18 (1.7 s)
// nothing. The stills' own colour
// conversion and ffmpeg's differ by a unit or so; the text's edges as the overlay's own tests
// measure.
TEST_P(SubtitlesCliTest, StillsCarryTheSubtitleShownAtTheirTime)
{
  if (!FfmpegProgramAvailable())
    GTEST_SKIP() << "no ffmpeg program";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString video = WriteSubtitledVideo(dir.path(), GetParam().kind);
  ASSERT_FALSE(video.isEmpty());
  const QString source = GetParam().external ? SidecarSrtOf(video) : video;
  const QString name = QFileInfo(video).completeBaseName();

  QStringList with = {"-f", "11,18", "-t", "png", "-o", "avec", "--sous-titres"};
  if (GetParam().external)
    with << source;
  const TRun subtitled = RunExport(dir.path(), with << video);
  ASSERT_EQ(subtitled.Status, 0) << subtitled.Err.toStdString();
  EXPECT_TRUE(subtitled.Err.isEmpty()) << subtitled.Err.toStdString();
  const TRun bare = RunExport(dir.path(), {"-f", "11,18", "-t", "png", "-o", "sans", video});
  ASSERT_EQ(bare.Status, 0) << bare.Err.toStdString();

  const QImage shown = Still(dir.filePath("avec"), name + "-000011.png");
  const QImage between = Still(dir.filePath("avec"), name + "-000018.png");
  const QImage plainShown = Still(dir.filePath("sans"), name + "-000011.png");
  const QImage plainBetween = Still(dir.filePath("sans"), name + "-000018.png");
  ASSERT_FALSE(shown.isNull());
  ASSERT_FALSE(between.isNull());
  EXPECT_EQ(between, plainBetween);

  const QImage reference = FfmpegSubtitledFrame(video, 10, true, source, GetParam().bitmap);
  ASSERT_FALSE(reference.isNull());
  const int changed = PixelsApart(plainShown, reference, 24);
  ASSERT_GT(changed, 100);
  EXPECT_GT(PixelsApart(plainShown, shown, 24), changed / 2);
  EXPECT_LT(LargestColourDifference(shown, reference), 1.5);
  EXPECT_LT(PixelsApart(shown, reference, 96), changed / 100 + 1);
}

INSTANTIATE_TEST_SUITE_P(Tracks, SubtitlesCliTest,
                         ::testing::Values(CliCase {"SrtInMkv", SubtitleKind::SrtInMkv, false},
                                           CliCase {"AssInMkv", SubtitleKind::AssInMkv, false},
                                           CliCase {"MovTextInMp4", SubtitleKind::MovTextInMp4, false},
                                           CliCase {"ExternalSrt", SubtitleKind::ExternalSrt, true},
                                           CliCase {"DvbInMkv", SubtitleKind::DvbInMkv, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SubtitlesCli, ATrackThatIsNotThereGivesTheStillsWithoutSubtitlesAndSaysSoOnce)
{
  if (!FfmpegProgramAvailable())
    GTEST_SKIP() << "no ffmpeg program";
  QTemporaryDir dir;
  const QString video = WriteSubtitledVideo(dir.path(), SubtitleKind::SrtInMkv);
  ASSERT_FALSE(video.isEmpty());
  const TRun run = RunExport(dir.path(), {"-f", "11,12", "-t", "png", "-o", "avec", "--sous-titres", "2", video});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_EQ(run.Err.count(QStringLiteral("Sous-titres")), 1) << run.Err.toStdString();
  EXPECT_TRUE(run.Err.contains(QStringLiteral("sans sous-titres"))) << run.Err.toStdString();
  const TRun bare = RunExport(dir.path(), {"-f", "11", "-t", "png", "-o", "sans", video});
  ASSERT_EQ(bare.Status, 0);
  EXPECT_EQ(Still(dir.filePath("avec"), "srt-000011.png"), Still(dir.filePath("sans"), "srt-000011.png"));
}

TEST(SubtitlesCli, InfoListsTheVideoAndSubtitleTracks)
{
  if (!FfmpegProgramAvailable())
    GTEST_SKIP() << "no ffmpeg program";
  QTemporaryDir dir;
  const QString video = WriteSubtitledVideo(dir.path(), SubtitleKind::SrtInMkv);
  ASSERT_FALSE(video.isEmpty());
  const TRun run = RunExport(dir.path(), {"--info", video});
  ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("\nPiste vidéo 1 : h264 320x240\n"))) << run.Out.toStdString();
  EXPECT_TRUE(run.Out.endsWith(QStringLiteral("\nSous-titres 1 : fra — Dialogues (subrip)\n"))) << run.Out.toStdString();
  const TRun refused = RunExport(dir.path(), {"--info", "--sous-titres", video});
  EXPECT_EQ(refused.Status, 2);
}

} // namespace

namespace {

// With no font on the system (fontconfig told of none), the faces a Matroska file carries are the
// only ones: with DejaVu Sans attached the text is drawn; without, the still is the bare frame and
// the missing font is said once.
TEST(SubtitlesCli, TheFontsTheFileCarriesAreUsed)
{
  if (!FfmpegProgramAvailable())
    GTEST_SKIP() << "no ffmpeg program";
  const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (!QFile::exists(font))
    GTEST_SKIP() << "no DejaVu Sans (fonts-dejavu-core)";
  QTemporaryDir dir;
  QFile config(dir.filePath("none.conf"));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write("<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + QFile::encodeName(dir.filePath("cache")) +
               "</cachedir></fontconfig>\n");
  config.close();
  const QString video = WriteSubtitledVideo(dir.path(), SubtitleKind::AssInMkv);
  ASSERT_FALSE(video.isEmpty());
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i", video, "-map", "0", "-c", "copy", "-attach", font,
                          "-metadata:s:t", "mimetype=application/x-truetype-font", dir.filePath("fonts.mkv")});
  ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
  // fontconfig without a single font keeps a font set it never frees: the system libraries' leaks
  // are suppressed as in the whole-program tests.
  const QStringList env = {"FONTCONFIG_FILE=" + config.fileName(),
                           QStringLiteral("LSAN_OPTIONS=suppressions=" STILLCUT_SOURCE_DIR "/tests/e2e/lsan.supp")};

  const TRun bare = RunExport(dir.path(), {"-f", "11", "-t", "png", "-o", "sans", "fonts.mkv"}, env);
  ASSERT_EQ(bare.Status, 0) << bare.Err.toStdString();
  const TRun carried = RunExport(dir.path(), {"-f", "11", "-t", "png", "-o", "avec", "--sous-titres", "fonts.mkv"}, env);
  ASSERT_EQ(carried.Status, 0) << carried.Err.toStdString();
  // The file carries DejaVu Sans, not the DejaVu Serif of its second style.
  EXPECT_FALSE(carried.Err.contains("DejaVu Sans")) << carried.Err.toStdString();
  const QImage plain = Still(dir.filePath("sans"), "fonts-000011.png");
  EXPECT_GT(PixelsApart(plain, Still(dir.filePath("avec"), "fonts-000011.png"), 24), 100);

  const TRun missing = RunExport(dir.path(), {"-f", "11", "-t", "png", "-o", "manque", "--sous-titres", "ass.mkv"}, env);
  ASSERT_EQ(missing.Status, 0) << missing.Err.toStdString();
  EXPECT_EQ(missing.Err.count("une police est introuvable"), 1) << missing.Err.toStdString();
  EXPECT_LT(PixelsApart(Still(dir.filePath("sans"), "fonts-000011.png"), Still(dir.filePath("manque"), "ass-000011.png"), 24), 10);
}

} // namespace
