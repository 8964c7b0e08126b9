// Opening videos in the real program, as a person does on a 1280x800 screen: a file that does not
// open leaves the video on show with its checked rows and the status bar says why; an open grows
// the window as far as the screen allows; a file named like an option opens as a file.
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include "e2e/Desktop.h"
#include "e2e/ScreenPictures.h"
#include "fixtures/AviWriter.h"
#include "support/TestMain.h"

namespace {

struct OpeningE2eTest : ::testing::Test
{
  Desktop desktop; // 1280 by 800
  QString work = TestTempDir();
  StillcutProgram program;
  qulonglong window = 0;

  void SetUp() override { ASSERT_TRUE(desktop.Started()) << "no X server could be started"; }

  QImage WindowShot() { return desktop.Screen().copy(desktop.Geometry(window)); }
  QImage StatusBarShot()
  {
    const QImage shot = WindowShot();
    return shot.copy(0, shot.height() - kStatusBarHeight, shot.width(), kStatusBarHeight);
  }
  // The list with the line above it that counts the checked rows.
  QImage ListShot()
  {
    const QImage shot = WindowShot();
    return shot.copy(0, 38, 216, shot.height() - 38 - kStatusBarHeight).convertToFormat(QImage::Format_RGB32);
  }

  void Start(const QStringList& args)
  {
    window = program.Show(desktop, work, args);
    ASSERT_NE(window, 0u) << "the main window did not appear";
  }

  void OpenWithKeys(const std::string& path)
  {
    desktop.Key("ctrl+o");
    ASSERT_NE(desktop.WaitForWindow("Ouvrir|Open"), 0u) << "Ctrl+O did not open the dialog";
    desktop.Type(QString::fromStdString(path));
    desktop.Key("Return");
    ASSERT_TRUE(desktop.WaitGone("Ouvrir|Open"));
  }
};

TEST_F(OpeningE2eTest, AFileThatDoesNotOpenLeavesTheVideoAndItsCheckedRowsAndTheStatusBarSaysWhy)
{
  fixtures::AviOptions o;
  o.frames = 24;
  o.width = 64;
  o.height = 48;
  fixtures::WriteAvi(work, "clip.avi", o);
  const std::string notes = fixtures::WriteBytes(work, "notes.avi", {'b', 'o', 'n', 'j', 'o', 'u', 'r', '\n'});
  Start({"clip.avi"});
  ASSERT_TRUE(WaitUntil([&] { return Shows(WindowShot(), fixtures::ExpectedFrame(o, 0)); }, 15000))
      << "frame 0 is not on screen after the open";
  // Three rows checked with the space bar, the third one current.
  desktop.Key("space Down space Down space");
  ASSERT_TRUE(WaitUntil([&] { return Shows(WindowShot(), fixtures::ExpectedFrame(o, 2)); }, 10000));
  WaitUntil([] { return false; }, 500); // the last check drawn
  const QImage list = ListShot();

  OpenWithKeys(notes);
  EXPECT_TRUE(WaitUntil([&] {
    return ReadsText(desktop, StatusBarShot(), "Impossible d'ouvrir « notes.avi » : ce n'est pas un fichier vidéo que Stillcut sait lire");
  }, 8000)) << "the status bar does not say why";
  if (!qEnvironmentVariableIsEmpty("STILLCUT_SCREENSHOTS"))
    WindowShot().save(qEnvironmentVariable("STILLCUT_SCREENSHOTS") + "/open-refused.png");
  EXPECT_EQ(ListShot(), list) << "the list, its checks and its count are not as they were";
  EXPECT_TRUE(Shows(WindowShot(), fixtures::ExpectedFrame(o, 2))) << "the frame on show is gone";
  EXPECT_EQ(desktop.WaitForWindow("^Stillcut$", 500), window) << "no other window, no modal box";

  // The checked rows are still there to export.
  desktop.Key("ctrl+e");
  ASSERT_NE(desktop.WaitForWindow("^Exporter les images cochées$"), 0u) << "Ctrl+E did not open the export dialog";
  desktop.Key("Return");
  ASSERT_TRUE(desktop.WaitGone("^Exporter les images cochées$"));
  const QStringList written = {"clip-000001.jpg", "clip-000002.jpg", "clip-000003.jpg"};
  EXPECT_TRUE(WaitUntil([&] {
    return QDir(work).entryList({"clip-*.jpg"}, QDir::Files, QDir::Name) == written;
  }, 15000)) << QDir(work).entryList({"clip-*.jpg"}).join(' ').toStdString();
}

TEST_F(OpeningE2eTest, AnOpenGrowsTheWindowAsFarAsTheScreenAllowsAndNeverShrinksIt)
{
  fixtures::AviOptions hd;
  hd.frames = 2;
  hd.width = 1920;
  hd.height = 1080;
  fixtures::WriteAvi(work, "hd.avi", hd);
  fixtures::AviOptions sd;
  sd.frames = 2;
  sd.width = 480;
  sd.height = 360;
  const std::string small = fixtures::WriteAvi(work, "sd.avi", sd);

  // A video smaller than the screen shows whole, at its natural size.
  Start({"sd.avi"});
  ASSERT_TRUE(WaitUntil([&] { return Shows(WindowShot(), fixtures::ExpectedFrame(sd, 0)); }, 15000))
      << "the 480x360 frame is not shown whole";
  const QRect fitted = desktop.Geometry(window);
  EXPECT_LT(fitted.width(), 1000) << "no wider than the list, the frame and the status bar need";
  program.kill();
  program.waitForFinished(5000);
  ASSERT_TRUE(desktop.WaitGone("^Stillcut$"));

  // A 1080p frame: as much of it as the screen's room gives, the window's frame on the screen.
  QFile::remove(work + "/.config/Stillcut/Stillcut.conf");
  Start({"hd.avi"});
  const QImage frame = fixtures::ExpectedFrame(hd, 0);
  ASSERT_TRUE(WaitUntil([&] { return Shows(desktop.Screen(), frame.copy(0, 0, 1000, 600)); }, 15000))
      << "not even 1000x600 of the 1080p frame is on screen";
  const QRect client = desktop.Geometry(window);
  EXPECT_GT(client.top(), 0) << "the title bar above the window is on the screen";
  EXPECT_GE(client.left(), 0);
  EXPECT_LE(client.right(), 1279);
  EXPECT_LE(client.bottom(), 799);
  EXPECT_GE(client.width(), 1250);
  EXPECT_GE(client.height(), 740);

  // A smaller video afterwards leaves the window as large as it is.
  OpenWithKeys(small);
  ASSERT_TRUE(WaitUntil([&] { return Shows(WindowShot(), fixtures::ExpectedFrame(sd, 0)); }, 15000));
  EXPECT_EQ(desktop.Geometry(window), client);
}

TEST_F(OpeningE2eTest, AFileNamedLikeAnOptionOpensAsAFile)
{
  fixtures::AviOptions o;
  o.frames = 3;
  o.width = 64;
  o.height = 48;
  const std::string clip = fixtures::WriteAvi(work, "clip.avi", o);
  for (const char* name : {"-y.avi", "-platform"})
    ASSERT_TRUE(QFile::copy(QString::fromStdString(clip), work + "/" + name));
  // Only that file holds the frame: seeing it is seeing the file open.
  struct Case { QStringList args; const char* name; };
  for (const Case& c : {Case{{"--", "-y.avi"}, "-y.avi"}, Case{{"-platform"}, "-platform"}}) {
    SCOPED_TRACE(c.name);
    Start(c.args);
    EXPECT_TRUE(WaitUntil([&] { return Shows(WindowShot(), fixtures::ExpectedFrame(o, 0)); }, 15000))
        << "the file did not open";
    program.kill();
    program.waitForFinished(5000);
    ASSERT_TRUE(desktop.WaitGone("^Stillcut$"));
  }
}

} // namespace
