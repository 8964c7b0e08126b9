// Subtitles drawn over a frame as ffmpeg's own filters draw them (libass on both sides for text;
// the track's palette and place for bitmaps), and the tracks and side files a video offers.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fixtures/FilterReference.h"
#include "fixtures/SubtitledVideos.h"
#include "fixtures/TurnedVideo.h"
#include "engine/subtitles/SubtitleOverlay.h"
#include "engine/subtitles/SubtitleTracks.h"

namespace {

struct SubtitleCase
{
  const char* name;
  SubtitleKind kind;
  bool bitmap;
};

class SubtitleOverlayTest : public ::testing::TestWithParam<SubtitleCase>
{
protected:
  void SetUp() override
  {
    if (!FfmpegProgramAvailable())
      GTEST_SKIP() << "no ffmpeg program";
    ASSERT_TRUE(dir_.isValid());
    video_ = WriteSubtitledVideo(dir_.path(), GetParam().kind);
    ASSERT_FALSE(video_.isEmpty());
    source_ = GetParam().kind == SubtitleKind::ExternalSrt   ? SidecarSrtOf(video_)
              : GetParam().kind == SubtitleKind::ExternalVtt ? SidecarVttOf(video_)
                                                             : video_;
  }

  QTemporaryDir dir_;
  QString video_;
  QString source_;
};

// Frame 10 (1.0 s) carries "Bonjour le monde": drawn over ffmpeg's bare frame, it is ffmpeg's
// subtitled frame. Both sides draw with libass over the same RGB picture; the glyphs' edges still
// differ a little (up to 71 of 255 on a few edge pixels, as measured). The bounds: a mean under
// 0.5 of 255 over the picture, under a quarter of the pixels the subtitle changes more than 24
// apart, and almost none more than 96 apart, which a glyph one pixel off or a wrong colour breaks.
TEST_P(SubtitleOverlayTest, DrawsTheFrameAsFfmpegsFiltersDo)
{
  std::string error;
  const auto overlay = SubtitleOverlay::Load(source_.toStdString(), 0, error);
  ASSERT_TRUE(overlay) << error;
  EXPECT_EQ(overlay->Bitmap(), GetParam().bitmap);

  const QImage bare = FfmpegSubtitledFrame(video_, 10, false, source_, GetParam().bitmap);
  const QImage reference = FfmpegSubtitledFrame(video_, 10, true, source_, GetParam().bitmap);
  ASSERT_FALSE(bare.isNull());
  ASSERT_FALSE(reference.isNull());
  const int changedByFfmpeg = PixelsApart(bare, reference, 24);
  ASSERT_GT(changedByFfmpeg, 100) << "ffmpeg drew no subtitle";

  QImage ours = bare.copy();
  EXPECT_TRUE(overlay->Draw(ours, 1'000'000));
  EXPECT_GT(PixelsApart(bare, ours, 24), changedByFfmpeg / 2);
  EXPECT_LT(LargestColourDifference(ours, reference), 0.5);
  EXPECT_LT(PixelsApart(ours, reference, 24), changedByFfmpeg / 4);
  EXPECT_LT(PixelsApart(ours, reference, 96), changedByFfmpeg / 100 + 1);
}

// A subtitle shows from its start (included) to its end (excluded); between two, the frame is the
// frame, untouched.
TEST_P(SubtitleOverlayTest, ShowsASubtitleFromItsStartUntilItsEnd)
{
  std::string error;
  const auto overlay = SubtitleOverlay::Load(source_.toStdString(), 0, error);
  ASSERT_TRUE(overlay) << error;
  const QImage bare = FfmpegSubtitledFrame(video_, 17, false, source_, GetParam().bitmap);
  ASSERT_FALSE(bare.isNull());
  const struct
  {
    int64_t time;
    bool shown;
  } times[] = {{499'999, false}, {500'000, true}, {1'499'999, true}, {1'500'000, false},
               {1'700'000, false}, {2'000'000, true}, {2'800'000, false}, {9'000'000, false}};
  for (const auto& t : times) {
    QImage picture = bare.copy();
    overlay->Draw(picture, t.time);
    EXPECT_EQ(PixelsApart(bare, picture, 24) > 100, t.shown) << "at " << t.time << " us";
  }
}

INSTANTIATE_TEST_SUITE_P(Tracks, SubtitleOverlayTest,
                         ::testing::Values(SubtitleCase {"SrtInMkv", SubtitleKind::SrtInMkv, false},
                                           SubtitleCase {"AssInMkv", SubtitleKind::AssInMkv, false},
                                           SubtitleCase {"MovTextInMp4", SubtitleKind::MovTextInMp4, false},
                                           SubtitleCase {"ExternalSrt", SubtitleKind::ExternalSrt, false},
                                           SubtitleCase {"ExternalVtt", SubtitleKind::ExternalVtt, false},
                                           SubtitleCase {"DvbInMkv", SubtitleKind::DvbInMkv, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SubtitleOverlayLoad, ATrackThatIsNotThereIsARefusalInFrench)
{
  if (!FfmpegProgramAvailable())
    GTEST_SKIP() << "no ffmpeg program";
  QTemporaryDir dir;
  const QString plain = WriteSubtitledVideo(dir.path(), SubtitleKind::ExternalSrt);
  const QString withTrack = WriteSubtitledVideo(dir.path(), SubtitleKind::SrtInMkv);
  ASSERT_FALSE(plain.isEmpty());
  ASSERT_FALSE(withTrack.isEmpty());
  const struct
  {
    QString file;
    int track;
  } refused[] = {{plain, 0}, {withTrack, 1}, {withTrack, -1}, {dir.filePath("missing.srt"), 0}};
  for (const auto& r : refused) {
    std::string error;
    EXPECT_FALSE(SubtitleOverlay::Load(r.file.toStdString(), r.track, error)) << r.file.toStdString();
    EXPECT_EQ(error.rfind("Sous-titres : ", 0), 0u) << error;
  }
}

// A "subtitle file" that is a playlist or a concat list naming another file is refused, whatever
// its name says: a file beside a video never makes Stillcut read what its author chooses.
TEST(SubtitleOverlayLoad, APlaylistNamedLikeASubtitleFileIsRefused)
{
  if (!FfmpegProgramAvailable())
    GTEST_SKIP() << "no ffmpeg program";
  QTemporaryDir dir;
  const QString video = WriteSubtitledVideo(dir.path(), SubtitleKind::SrtInMkv);
  ASSERT_FALSE(video.isEmpty());
  const struct
  {
    const char* name;
    QByteArray text;
  } lists[] = {{"liste.srt", "ffconcat version 1.0\nfile '" + QFile::encodeName(video) + "'\n"},
               {"lecture.vtt", "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3,\n" + QFile::encodeName(video) +
                                   "\n#EXT-X-ENDLIST\n"}};
  for (const auto& list : lists) {
    SCOPED_TRACE(list.name);
    QFile file(dir.filePath(list.name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(list.text);
    file.close();
    std::string error;
    EXPECT_FALSE(SubtitleOverlay::Load(file.fileName().toStdString(), 0, error));
    EXPECT_EQ(error, "Sous-titres : le fichier ne peut être lu.");
    EXPECT_TRUE(ListSubtitleTracks(file.fileName().toStdString()).empty());
  }
}

TEST(SubtitleTracks, ListsTheTracksWithTheirLanguageTitleAndCodec)
{
  if (!FfmpegProgramAvailable())
    GTEST_SKIP() << "no ffmpeg program";
  QTemporaryDir dir;
  const QString video = WriteSubtitledVideo(dir.path(), SubtitleKind::SrtInMkv);
  ASSERT_FALSE(video.isEmpty());
  const auto subtitles = ListSubtitleTracks(video.toStdString());
  ASSERT_EQ(subtitles.size(), 1u);
  EXPECT_EQ(subtitles[0].Language, "fra");
  EXPECT_EQ(subtitles[0].Title, "Dialogues");
  EXPECT_EQ(subtitles[0].Codec, "subrip");
  EXPECT_FALSE(subtitles[0].Bitmap);
  EXPECT_EQ(DescribeTrack(subtitles[0]), "fra — Dialogues (subrip)");
  const auto videos = ListVideoTracks(video.toStdString());
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_EQ(videos[0].Codec, "h264");
  EXPECT_EQ(videos[0].Width, 320);
}

TEST(SubtitleTracks, FindsTheSubtitleFilesBesideAVideoThatShareItsName)
{
  QTemporaryDir dir;
  for (const char* name : {"film.srt", "film.fr.srt", "film.ASS", "film.vtt", "filmx.srt", "film.txt", "autre.srt",
                           "film.mkv"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(QDir(dir.path()).mkdir("film.d.srt")); // a folder, not a file
  std::vector<std::string> expected;
  for (const char* name : {"film.ASS", "film.fr.srt", "film.srt", "film.vtt"})
    expected.push_back(dir.filePath(name).toStdString());
  EXPECT_EQ(SidecarSubtitleFiles(dir.filePath("film.mkv").toStdString()), expected);
}

} // namespace

namespace {

// A character no installed face has (a private-use one): libass finds no font for it, which is
// said once, in French, and the picture is drawn all the same.
TEST(SubtitleOverlayFonts, AGlyphNoFontHasIsSaidOnce)
{
  QTemporaryDir dir;
  const QString ass = dir.filePath("glyph.ass");
  QFile file(ass);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n[V4+ Styles]\n"
             "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
             "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
             "MarginL, MarginR, MarginV, Encoding\n"
             "Style: Default,Aucune Police Pareille,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,"
             "1,1,0,2,10,10,10,1\n\n[Events]\n"
             "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
             "Dialogue: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,Texte \xee\x80\x80\n");
  file.close();
  std::string error;
  const auto overlay = SubtitleOverlay::Load(ass.toStdString(), 0, error);
  ASSERT_TRUE(overlay) << error;
  EXPECT_EQ(overlay->TakeProblem(), "") << "nothing drawn yet";
  QImage picture(320, 240, QImage::Format_RGB32);
  picture.fill(Qt::black);
  const QImage bare = picture.copy();
  EXPECT_TRUE(overlay->Draw(picture, 1'000'000));
  EXPECT_NE(picture, bare) << "the characters that have a face are drawn";
  const std::string problem = overlay->TakeProblem();
  EXPECT_EQ(problem, "Sous-titres : une police est introuvable (« Aucune Police Pareille »), du texte peut manquer.");
  overlay->Draw(picture, 2'000'000);
  EXPECT_EQ(overlay->TakeProblem(), "");
}

} // namespace
