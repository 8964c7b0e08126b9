// The contact sheet's rows, layout and drawing, and the names of files made for a whole video.
#include <QColor>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "export/ContactSheet.h"
#include "export/NamePattern.h"
#include "support/TestMain.h"

namespace {

// Frames of a constant rate: frame r starts at r x Step microseconds.
std::function<int64_t(int32_t)> Steady(int64_t Step)
{
  return [Step](int32_t row) { return row * Step; };
}

} // namespace

TEST(ContactSheetRows, TileKShowsTheFrameAtKAndAHalfTimesTheLengthOverTheTiles)
{
  struct Case { int32_t count; int tiles; int64_t duration; std::vector<int32_t> rows; };
  const Case cases[] = {
    // 100 frames of 40 ms, 4 s, 4 tiles: 0.5 s, 1.5 s, 2.5 s, 3.5 s.
    {100, 4, 4000000, {12, 37, 62, 87}},
    // One tile: the middle.
    {100, 1, 4000000, {50}},
    // More tiles than frames: each frame once.
    {3, 8, 120000, {0, 1, 2}},
    // Length unknown: by rows.
    {100, 4, -1, {12, 37, 62, 87}},
    {0, 4, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " frames, " << c.tiles << " tiles");
    EXPECT_EQ(SpreadRows(c.count, c.tiles, c.duration, Steady(40000)), c.rows);
  }
  // A variable rate: the times, not the rows, are spread. Frames 0-9 last 10 ms, 10-19 last 90 ms:
  // 1 s in all, and the quarters fall at 125, 375, 625 and 875 ms.
  const auto uneven = [](int32_t row) { return row < 10 ? row * 10000 : 100000 + (row - 10) * 90000; };
  EXPECT_EQ(SpreadRows(20, 4, 1000000, uneven), (std::vector<int32_t> {10, 13, 15, 18}));
}

TEST(ContactSheetNames, TheSheetTakesThePatternsTextWithPlancheForTheFieldsOfAFrame)
{
  struct Case { const char* pattern; const char* name; };
  const Case cases[] = {
    {"{nom}-{image:06}", "clip-planche"},
    {"{dossier}_{nom}_{temps}", "rushes_clip_planche"},
    {"{image}-{nom}", "planche-clip"},
    {"{nom}_{temps}_{n:03}.x", "clip_planche.x"},
    {"{nom}", "clip-planche"},
    {"img{n:04}", "imgplanche"},
  };
  TNameFields fields;
  fields.Video = "/data/rushes/clip.mp4";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    TNamePattern pattern;
    std::string error;
    ASSERT_TRUE(pattern.Parse(c.pattern, error)) << error;
    EXPECT_EQ(pattern.ApplyForVideo(fields, "planche"), c.name);
  }
}

TEST(ContactSheetNames, DossierIsTheVideosFolderAndKeysTellWhichVideosShareNames)
{
  EXPECT_EQ(VideoFolderName("/data/rushes/clip.mp4"), "rushes");
  EXPECT_EQ(VideoFolderName("rushes//clip.mp4"), "rushes");
  const QString work = TestTempDir();
  ASSERT_TRUE(QDir::setCurrent(work));
  EXPECT_EQ(VideoFolderName("clip.mp4"), QDir(work).dirName().toStdString());
  EXPECT_EQ(VideoFolderName("./clip.mp4"), QDir(work).dirName().toStdString());

  TNamePattern pattern;
  std::string error;
  ASSERT_TRUE(pattern.Parse("{dossier}-{nom}-{image}", error));
  TNameFields a, b, c;
  a.Video = "/x/a/clip.mp4";
  b.Video = "/x/b/clip.mp4";
  c.Video = "/y/a/clip.mkv";
  EXPECT_EQ(pattern.Apply(a), "a-clip-1");
  EXPECT_NE(pattern.VideoKey(a), pattern.VideoKey(b));
  EXPECT_EQ(pattern.VideoKey(a), pattern.VideoKey(c)) << "same folder name, same name part";
  ASSERT_TRUE(pattern.Parse("{nom}{dossier}", error));
  TNameFields d, e;
  d.Video = "/ab/c.mp4"; // "c" + "ab"
  e.Video = "/b/ca.mp4"; // "ca" + "b"
  EXPECT_NE(pattern.VideoKey(d), pattern.VideoKey(e)) << "the fields are kept apart in the key";
  ASSERT_TRUE(pattern.Parse("{dossier", error) == false);
  ASSERT_FALSE(pattern.Parse("{quoi}", error));
  EXPECT_NE(error.find("{dossier}"), std::string::npos) << "the fields named in the reason";
}

TEST(ContactSheetDrawing, TilesGoLeftToRightUnderTheHeaderEachWithItsFrameAndTime)
{
  const QSize frameSize(64, 48);
  const TSheetLayout layout = ContactSheetLayout(3, 7, frameSize, 240);
  EXPECT_EQ(layout.Lines, 3);
  EXPECT_EQ(layout.TileSize, QSize(240, 180));
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    const QRect tile = layout.Tile(k);
    EXPECT_TRUE(QRect(QPoint(0, 0), layout.Size).contains(tile));
    EXPECT_GT(tile.top(), layout.Header.bottom());
    EXPECT_FALSE(tile.intersects(layout.Tile(k == 0 ? 1 : k - 1)));
  }
  EXPECT_EQ(layout.Tile(1).top(), layout.Tile(0).top());
  EXPECT_GT(layout.Tile(3).top(), layout.Tile(2).bottom());
  EXPECT_TRUE(ContactSheetLayout(100, 10000, QSize(1920, 1080), 4000).Size.isEmpty()) << "too large";

  // Each tile a frame of its own colour; the sheet shows each colour in its place, the time's band
  // at its foot with light text on it, and dark text in the header.
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::gray};
  std::vector<TSheetTile> tiles;
  for (int k = 0; k < 7; ++k) {
    QImage frame(frameSize, QImage::Format_RGB32);
    frame.fill(colours[k]);
    tiles.push_back({frame, int64_t {k} * 1500000});
  }
  const TSheetHeader header {"clip.mp4", 120000000, "64x48", "h264", 1234567};
  const QImage sheet = DrawContactSheet(header, tiles, 3, 240);
  ASSERT_EQ(sheet.size(), layout.Size);
  const auto count = [&sheet](const QRect& area, const std::function<bool(QColor)>& which) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        n += which(sheet.pixelColor(x, y)) ? 1 : 0;
    return n;
  };
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    const QRect tile = layout.Tile(k);
    EXPECT_EQ(sheet.pixelColor(tile.center().x(), tile.top() + tile.height() / 3).rgb(), colours[k].rgb());
    const QRect band(tile.left(), tile.bottom() - 15, tile.width(), 16);
    EXPECT_GT(count(band, [](QColor c) { return c.lightness() > 200 && c.saturation() < 40; }), 40)
        << "light text on the band";
  }
  EXPECT_GT(count(layout.Header, [](QColor c) { return c.lightness() < 100; }), 200) << "the header's text";
}
