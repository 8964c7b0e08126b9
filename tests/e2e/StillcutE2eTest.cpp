// Stillcut as a person uses it: the real program in an X server, driven with the mouse and the
// keyboard from outside, checked by what the screen, the clipboard and the disk then hold.
#include <QDir>
#include <array>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

#include "e2e/Desktop.h"
#include "fixtures/CodecAvi.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

// Places of the tool buttons in the window's client area (49 wide, separators 8 wide).
constexpr QPoint kOuvrir {24, 18};
constexpr QPoint kCopier {49 + 8 + 24, 18};
constexpr QPoint kSauver {49 + 8 + 49 + 24, 18};
constexpr QPoint kAPropos {49 + 8 + 49 + 49 + 49 + 8 + 24, 18};

// Where the picture shows in the screenshot: the top-left corner at which every pixel of the
// frame is found, or (-1, -1).
QPoint Find(const QImage& screen, const QImage& frame)
{
  const QImage s = screen.convertToFormat(QImage::Format_RGB32);
  const QImage f = frame.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y + f.height() <= s.height(); ++y)
    for (int x = 0; x + f.width() <= s.width(); ++x) {
      if (s.pixel(x, y) != f.pixel(0, 0))
        continue;
      bool all = true;
      for (int fy = 0; all && fy < f.height(); ++fy)
        for (int fx = 0; all && fx < f.width(); ++fx)
          all = s.pixel(x + fx, y + fy) == f.pixel(fx, fy);
      if (all)
        return {x, y};
    }
  return {-1, -1};
}

// Mean absolute difference per channel, as (red, green, blue): JPEG moves single pixels a lot at
// colour edges, so the mean is what tells a faithful picture from a wrong one.
std::array<double, 3> MeanDifference(const QImage& a, const QImage& b)
{
  std::array<double, 3> sum {};
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum[0] += std::abs(qRed(p) - qRed(q));
      sum[1] += std::abs(qGreen(p) - qGreen(q));
      sum[2] += std::abs(qBlue(p) - qBlue(q));
    }
  for (double& channel : sum)
    channel /= std::max(1, a.width() * a.height());
  return sum;
}

double MeanLumaDifference(const QImage& a, const QImage& b)
{
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs((0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p)) -
                      (0.299 * qRed(q) + 0.587 * qGreen(q) + 0.114 * qBlue(q)));
    }
  return sum / std::max(1, a.width() * a.height());
}

struct StillcutE2eTest : ::testing::Test
{
  Desktop desktop;
  QString work = TestTempDir();
  std::string clip;
  StillcutProgram program;
  qulonglong window = 0;

  void SetUp() override
  {
    ASSERT_TRUE(desktop.Started()) << "no X server could be started";
    // A real codec file, as a camera or an editor writes them: MPEG-4 with B-frames ("XVID").
    CodecAviOptions o;
    o.codec = CodecAviCodec::Mpeg4;
    o.fourcc = "XVID";
    o.frames = 24;
    o.width = 320;
    o.height = 240;
    clip = QFile::encodeName(work + "/clip.avi").toStdString();
    ASSERT_TRUE(WriteCodecAvi(clip, o));

    window = program.Show(desktop, work);
    ASSERT_NE(window, 0u) << "the main window did not appear";
  }

  QImage DecodedFrame(int index)
  {
    TVideoStream stream = OpenVideoStream(clip);
    QImage frame;
    EXPECT_TRUE(GetVideoFrame(stream, frame, index));
    CloseVideoStream(stream);
    return frame;
  }

  // The main window's client area as the screen shows it.
  QImage WindowShot()
  {
    return desktop.Screen().copy(desktop.Geometry(window));
  }

  void OpenClip()
  {
    desktop.Click(window, kOuvrir.x(), kOuvrir.y());
    ASSERT_NE(desktop.WaitForWindow("Ouvrir|Open"), 0u) << "the open dialog did not appear";
    desktop.Type(QString::fromStdString(clip));
    desktop.Key("Return");
    ASSERT_TRUE(desktop.WaitGone("Ouvrir|Open"));
    const QImage frame0 = DecodedFrame(0);
    ASSERT_TRUE(WaitUntil([&] { return Find(WindowShot(), frame0).x() >= 0; }, 15000))
        << "frame 0 is not on screen after the open";
  }

  void CloseAndExpectExitZero()
  {
    desktop.Run("wmctrl", {"-i", "-c", QString::number(window)});
    ASSERT_TRUE(program.waitForFinished(20000)) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
  }
};

TEST_F(StillcutE2eTest, StartsEmptyAndClosingEndsTheProgram)
{
  const QImage shot = WindowShot();
  ASSERT_FALSE(shot.isNull());
  // Nothing on show: the picture area to the right of the list is one flat colour.
  const QRect picture(216 + 3 + 10, 38 + 10, shot.width() - 216 - 3 - 20, shot.height() - 38 - 19 - 20);
  const QImage area = shot.copy(picture);
  for (int y = 0; y < area.height(); y += 3)
    for (int x = 0; x < area.width(); x += 3)
      ASSERT_EQ(area.pixel(x, y), area.pixel(0, 0)) << x << "," << y;
  if (!qEnvironmentVariableIsEmpty("STILLCUT_SCREENSHOTS"))
    shot.save(qEnvironmentVariable("STILLCUT_SCREENSHOTS") + "/main-window-empty.png");
  CloseAndExpectExitZero();
}

TEST_F(StillcutE2eTest, OpenMoveCopyAndSaveAFrame)
{
  OpenClip();
  if (!qEnvironmentVariableIsEmpty("STILLCUT_SCREENSHOTS"))
    WindowShot().save(qEnvironmentVariable("STILLCUT_SCREENSHOTS") + "/main-window.png");

  // Three rows down, then "Copier": the clipboard holds frame 3 as the video layer decodes it.
  desktop.Key("Down Down Down");
  const QImage frame3 = DecodedFrame(3);
  ASSERT_TRUE(WaitUntil([&] { return Find(WindowShot(), frame3).x() >= 0; }, 10000)) << "frame 3 is not shown";
  desktop.Click(window, kCopier.x(), kCopier.y());
  QImage copied;
  ASSERT_TRUE(WaitUntil([&] {
    copied = QImage::fromData(desktop.Clipboard("image/png"), "PNG");
    return !copied.isNull();
  }, 10000)) << "no picture on the clipboard";
  EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), frame3);

  // "Sauver" proposes clip_00001 (the row was checked by the copy) and Enter writes the JPEG.
  desktop.Click(window, kSauver.x(), kSauver.y());
  ASSERT_NE(desktop.WaitForWindow("Enregistrer|Save"), 0u) << "the save dialog did not appear";
  desktop.Key("ctrl+a ctrl+c");
  ASSERT_TRUE(WaitUntil([&] { return desktop.Clipboard("UTF8_STRING") == "clip_00001"; }, 5000))
      << "proposed: " << desktop.Clipboard("UTF8_STRING").toStdString();
  desktop.Key("Return");
  ASSERT_TRUE(desktop.WaitGone("Enregistrer|Save"));
  const QString saved = work + "/clip_00001.jpg";
  QImage written;
  ASSERT_TRUE(WaitUntil([&] {
    written = QImage(saved);
    return !written.isNull();
  }, 10000)) << "no JPEG written";
  EXPECT_EQ(written.size(), frame3.size());
  // Quality 100 keeps brightness almost exact; colour is halved in resolution (2x2 sampling), so
  // on this pattern of sharp colour edges the channels move more, but nowhere near a swap.
  const QImage decoded = written.convertToFormat(QImage::Format_RGB32);
  EXPECT_LE(MeanLumaDifference(decoded, frame3), 1.5);
  for (double channel : MeanDifference(decoded, frame3))
    EXPECT_LE(channel, 16.0);

  // Saving again over it asks first; "Annuler" leaves the file as it was.
  const QDateTime before = QFileInfo(saved).lastModified();
  const qint64 size = QFileInfo(saved).size();
  desktop.Click(window, kSauver.x(), kSauver.y());
  ASSERT_NE(desktop.WaitForWindow("Enregistrer|Save"), 0u);
  desktop.Key("Return");
  ASSERT_NE(desktop.WaitForWindow("^Confirmation$"), 0u) << "no question before replacing";
  desktop.Key("Escape");
  ASSERT_TRUE(desktop.WaitGone("^Confirmation$"));
  EXPECT_EQ(QFileInfo(saved).lastModified(), before);
  EXPECT_EQ(QFileInfo(saved).size(), size);

  CloseAndExpectExitZero();
}

TEST_F(StillcutE2eTest, AboutWindowOpensAndEnterClosesIt)
{
  desktop.Click(window, kAPropos.x(), kAPropos.y());
  const qulonglong about = desktop.WaitForWindow("^A Propos$");
  ASSERT_NE(about, 0u) << "the About window did not appear";
  if (!qEnvironmentVariableIsEmpty("STILLCUT_SCREENSHOTS")) {
    WaitUntil([] { return false; }, 500);  // let the window finish its first paint
    desktop.Screen().copy(desktop.Geometry(about)).save(qEnvironmentVariable("STILLCUT_SCREENSHOTS") + "/about-window.png");
  }
  desktop.Key("Return");
  ASSERT_TRUE(desktop.WaitGone("^A Propos$"));
  CloseAndExpectExitZero();
}

} // namespace
