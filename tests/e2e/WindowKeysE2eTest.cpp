// The window's keys and additions as a person uses them: go to a row or a time, the frame time in
// the status bar, fit to the window, the buttons' keys, the reason a file did not open, and the
// window's place on a screen scaled by two and between runs.
#include <QDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <gtest/gtest.h>

#include "app/PictureFit.h"
#include "app/WindowPlacement.h"
#include "e2e/Desktop.h"
#include "e2e/ScreenPictures.h"
#include "fixtures/AviWriter.h"
#include "support/TestMain.h"

namespace {

bool FoundAt(const QImage& s, const QImage& f, int x, int y)
{
  for (int fy = 0; fy < f.height(); ++fy)
    for (int fx = 0; fx < f.width(); ++fx)
      if (s.pixel(x + fx, y + fy) != f.pixel(fx, fy))
        return false;
  return true;
}

// Where every pixel of the picture is found together in the screenshot: the top-left corner, or
// (-1, -1).
QPoint Where(const QImage& screen, const QImage& picture)
{
  const QImage s = screen.convertToFormat(QImage::Format_RGB32);
  const QImage f = picture.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y + f.height() <= s.height(); ++y)
    for (int x = 0; x + f.width() <= s.width(); ++x)
      if (s.pixel(x, y) == f.pixel(0, 0) && FoundAt(s, f, x, y))
        return {x, y};
  return {-1, -1};
}

struct WindowKeysE2eTest : ::testing::Test
{
  std::unique_ptr<Desktop> desktop;
  QString work = TestTempDir();
  StillcutProgram program;
  qulonglong window = 0;
  fixtures::AviOptions clipOptions;
  std::string clip;

  void Start(const QSize& screen = QSize(1280, 800), const QString& scale = QString())
  {
    desktop = std::make_unique<Desktop>(screen);
    ASSERT_TRUE(desktop->Started()) << "no X server could be started";
    QProcessEnvironment env = desktop->ProgramEnvironment(work);
    if (!scale.isEmpty())
      env.insert("QT_SCALE_FACTOR", scale);
    window = program.Show(*desktop, work, {}, env);
    ASSERT_NE(window, 0u) << "the main window did not appear";
  }

  QImage WindowShot() { return desktop->Screen().copy(desktop->Geometry(window)); }

  // The whole status bar: the last panel starts wherever the summary's texts end (the size text
  // is short), and its time is the only text of that form in the bar.
  QImage StatusBarShot()
  {
    const QImage shot = WindowShot();
    return shot.copy(0, shot.height() - 19, shot.width(), 19);
  }

  // Opens a file through "Ouvrir" with the keyboard's Ctrl+O.
  void OpenWithKeys(const std::string& path)
  {
    desktop->Key("ctrl+o");
    ASSERT_NE(desktop->WaitForWindow("Ouvrir|Open"), 0u) << "Ctrl+O did not open the dialog";
    desktop->Type(QString::fromStdString(path));
    desktop->Key("Return");
    ASSERT_TRUE(desktop->WaitGone("Ouvrir|Open"));
  }

  void OpenClip(int frames, int width, int height)
  {
    clipOptions.frames = frames;
    clipOptions.width = width;
    clipOptions.height = height;
    clip = fixtures::WriteAvi(work, "clip.avi", clipOptions);
    OpenWithKeys(clip);
    // The frame's top-left corner, which shows however large the frame is.
    const QImage corner = fixtures::ExpectedFrame(clipOptions, 0).copy(0, 0, 48, 36);
    ASSERT_TRUE(WaitUntil([&] { return Shows(WindowShot(), corner); }, 15000)) << "frame 0 is not on screen after the open";
  }

  void GoTo(const QString& text)
  {
    desktop->Key("ctrl+g");
    ASSERT_NE(desktop->WaitForWindow("^Aller à$"), 0u) << "Ctrl+G did not open the dialog";
    desktop->Type(text);
    desktop->Key("Return");
    ASSERT_TRUE(desktop->WaitGone("^Aller à$"));
  }
};

TEST_F(WindowKeysE2eTest, GoToATimeOrARowShowsThatFrameAndTheLastPanelItsTime)
{
  Start();
  OpenClip(60, 64, 48);
  // Wide enough that the last panel has room after the summary.
  desktop->Run("xdotool", {"windowsize", QString::number(window), "1000", "303"});
  ASSERT_TRUE(WaitUntil([&] { return desktop->Geometry(window).width() == 1000; }, 5000));
  ASSERT_TRUE(WaitUntil([&] { return ReadsText(*desktop, StatusBarShot(), "00:00:00.000"); }, 10000)) << "row 0's time is not shown";

  // 1.23 s at 25 frames per second: frame 30 starts at 1.20 s, frame 31 at 1.24 s.
  GoTo("0:01,23");
  ASSERT_TRUE(WaitUntil([&] { return Shows(WindowShot(), fixtures::ExpectedFrame(clipOptions, 30)); }, 10000))
      << "frame 30 is not shown";
  EXPECT_TRUE(WaitUntil([&] { return ReadsText(*desktop, StatusBarShot(), "00:00:01.200"); }, 5000));
  EXPECT_FALSE(ReadsText(*desktop, StatusBarShot(), "00:00:01.280"));

  GoTo("42");
  ASSERT_TRUE(WaitUntil([&] { return Shows(WindowShot(), fixtures::ExpectedFrame(clipOptions, 41)); }, 10000))
      << "Image42 is not shown";
  EXPECT_TRUE(WaitUntil([&] { return ReadsText(*desktop, StatusBarShot(), "00:00:01.640"); }, 5000));

  // The list follows as after a click: the next row down is Image43.
  desktop->Key("Down");
  EXPECT_TRUE(WaitUntil([&] { return Shows(WindowShot(), fixtures::ExpectedFrame(clipOptions, 42)); }, 10000));
}

TEST_F(WindowKeysE2eTest, CtrlFShowsA720pFrameWholeInTheWindow)
{
  Start();
  OpenClip(2, 1280, 720);
  desktop->Key("ctrl+f");
  const QImage frame = fixtures::ExpectedFrame(clipOptions, 0);
  // The picture area is the window's client area right of the list (216 and the splitter's 3)
  // and between the bars (38 and 19) with the scrub bar (18) under it while a video is open, 327
  // by 228 at the design size, within its frame, whose width is the style's. The open has grown
  // the window as far as the screen allows, which is less than the frame needs.
  const QSize area = desktop->Geometry(window).size() - QSize(216 + 3, 38 + 19 + 18);
  bool whole = false;
  ASSERT_TRUE(WaitUntil([&] {
    const QImage shot = WindowShot();
    for (int border = 0; border <= 3 && !whole; ++border) {
      const QSize fitted = FittedSize(frame.size(), area - QSize(2 * border, 2 * border));
      whole = Shows(shot, frame.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    return whole;
  }, 15000)) << "the whole frame, scaled to the picture area, is not on screen";
  if (!qEnvironmentVariableIsEmpty("STILLCUT_SCREENSHOTS"))
    WindowShot().save(qEnvironmentVariable("STILLCUT_SCREENSHOTS") + "/fit-to-window.png");

  // Copying still gives the full-size frame.
  desktop->Key("ctrl+c");
  QImage copied;
  ASSERT_TRUE(WaitUntil([&] {
    copied = QImage::fromData(desktop->Clipboard("image/png"), "PNG");
    return !copied.isNull();
  }, 10000)) << "no picture on the clipboard";
  EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), frame);
}

TEST_F(WindowKeysE2eTest, EachButtonKeyDoesItsButtonsJob)
{
  Start();
  // Disabled buttons: their keys do nothing.
  desktop->Key("ctrl+s");
  desktop->Key("ctrl+c");
  EXPECT_EQ(desktop->WaitForWindow("Enregistrer|Save", 1500), 0u) << "Ctrl+S saved with Sauver disabled";
  EXPECT_TRUE(QImage::fromData(desktop->Clipboard("image/png"), "PNG").isNull());

  OpenClip(5, 64, 48); // through Ctrl+O
  desktop->Key("Down");
  ASSERT_TRUE(WaitUntil([&] { return Shows(WindowShot(), fixtures::ExpectedFrame(clipOptions, 1)); }, 10000));
  desktop->Key("ctrl+c");
  QImage copied;
  ASSERT_TRUE(WaitUntil([&] {
    copied = QImage::fromData(desktop->Clipboard("image/png"), "PNG");
    return !copied.isNull();
  }, 10000)) << "Ctrl+C put no picture on the clipboard";
  EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), fixtures::ExpectedFrame(clipOptions, 1));

  desktop->Key("ctrl+s");
  ASSERT_NE(desktop->WaitForWindow("Enregistrer|Save"), 0u) << "Ctrl+S did not open the save dialog";
  desktop->Key("Return");
  ASSERT_TRUE(desktop->WaitGone("Enregistrer|Save"));
  QImage written;
  ASSERT_TRUE(WaitUntil([&] {
    written = QImage(work + "/clip_00001.jpg");
    return !written.isNull();
  }, 10000)) << "no JPEG written";
  EXPECT_EQ(written.size(), QSize(64, 48));

  desktop->Key("F1");
  ASSERT_NE(desktop->WaitForWindow("^A Propos$"), 0u) << "F1 did not open the About window";
  desktop->Key("Return");
  ASSERT_TRUE(desktop->WaitGone("^A Propos$"));
  // Escape closes it, as it closes every other dialog.
  desktop->Key("F1");
  ASSERT_NE(desktop->WaitForWindow("^A Propos$"), 0u);
  desktop->Key("Escape");
  EXPECT_TRUE(desktop->WaitGone("^A Propos$", 5000)) << "Escape left the About window open";
}

TEST_F(WindowKeysE2eTest, ATextFileNamedAviSaysWhyItDidNotOpen)
{
  Start();
  const std::string text = fixtures::WriteBytes(work, "notes.avi", {'b', 'o', 'n', 'j', 'o', 'u', 'r', '\n'});
  OpenWithKeys(text);
  desktop->Run("xdotool", {"windowsize", QString::number(window), "1000", "303"});
  ASSERT_TRUE(WaitUntil([&] { return desktop->Geometry(window).width() == 1000; }, 5000));
  EXPECT_TRUE(WaitUntil([&] {
    return ReadsText(*desktop, WindowShot().copy(219, 38, 781, 60), "Impossible d'ouvrir « notes.avi » : ce n'est pas un fichier vidéo que Stillcut sait lire");
  }, 10000)) << "the reason is not in the picture area";
  EXPECT_EQ(desktop->WaitForWindow("^Stillcut$", 500), window) << "no other window, no modal box";
  if (!qEnvironmentVariableIsEmpty("STILLCUT_SCREENSHOTS"))
    WindowShot().save(qEnvironmentVariable("STILLCUT_SCREENSHOTS") + "/open-failed.png");
}

TEST_F(WindowKeysE2eTest, AtScaleTwoTheWindowStaysInsideA1600PixelScreen)
{
  Start(QSize(1600, 1000), "2");
  const QRect client = desktop->Geometry(window);
  EXPECT_EQ(client.size(), QSize(546 * 2, 303 * 2));
  EXPECT_GE(client.left(), 0);
  EXPECT_GE(client.top(), 0);
  EXPECT_LE(client.right(), 1599);
  EXPECT_LE(client.bottom(), 999);
}

TEST_F(WindowKeysE2eTest, AtTheDefaultSizeTheStatusBarShowsTheFrameTimeAndTheLengthWhole)
{
  Start();
  ASSERT_EQ(desktop->Geometry(window).size(), QSize(546, 303)) << "the design size on a first run";
  OpenClip(60, 64, 48); // 2.4 seconds at 25 frames a second
  EXPECT_TRUE(WaitUntil([&] { return ReadsText(*desktop, StatusBarShot(), "00:00:00.000 / 00:00:02.400"); }, 10000))
      << "the frame time and the length are not shown whole";
  EXPECT_TRUE(ReadsText(*desktop, StatusBarShot(), "0 min 2 sec")) << "the running time is cut";
  EXPECT_TRUE(ReadsText(*desktop, StatusBarShot(), "60 images"));
  const QRect client = desktop->Geometry(window);
  // Taller by the scrub bar (18), which the open shows under the picture area.
  EXPECT_EQ(client.height(), 303 + 18);
  EXPECT_LE(client.right(), 1279) << "the window stays on the screen";
  desktop->Key("End");
  EXPECT_TRUE(WaitUntil([&] { return ReadsText(*desktop, StatusBarShot(), "00:00:02.360 / 00:00:02.400"); }, 10000));
}

TEST_F(WindowKeysE2eTest, AFittedFrameSitsInTheMiddleOfThePictureArea)
{
  Start();
  OpenClip(2, 64, 48);
  const QImage frame = fixtures::ExpectedFrame(clipOptions, 0);
  // At its natural size the frame is in the area's top-left corner, inside the area's border.
  const QPoint natural = Where(WindowShot(), frame);
  ASSERT_GE(natural.x(), 216 + 3);
  const QSize border(natural.x() - (216 + 3), natural.y() - 38);
  ASSERT_LE(border.width(), 3);
  // Between the bars, the scrub bar (18) under the picture area.
  const QSize area = desktop->Geometry(window).size() - QSize(216 + 3, 38 + 19 + 18) - 2 * border;
  desktop->Key("ctrl+f");
  const QPoint centred = natural + QPoint((area.width() - 64) / 2, (area.height() - 48) / 2);
  EXPECT_TRUE(WaitUntil([&] { return Where(WindowShot(), frame) == centred; }, 10000))
      << "fitted, the frame is at " << Where(WindowShot(), frame).x() << "," << Where(WindowShot(), frame).y()
      << " and not in the middle, " << centred.x() << "," << centred.y();
  desktop->Key("ctrl+f");
  EXPECT_TRUE(WaitUntil([&] { return Where(WindowShot(), frame) == natural; }, 10000)) << "back in the corner";
}

TEST_F(WindowKeysE2eTest, TheArrowKeysStillMoveThroughTheListAfterThePicturesMenu)
{
  Start();
  OpenClip(40, 64, 48);
  const QRect client = desktop->Geometry(window);
  const QPoint picture = client.topLeft() + QPoint(216 + 3 + 150, 38 + 150);
  auto clickPicture = [&](const char* button) {
    // Without --sync, which waits for a move that never comes when the pointer is there already.
    desktop->Run("xdotool", {"mousemove", QString::number(picture.x()), QString::number(picture.y())});
    desktop->Run("xdotool", {"click", button});
  };
  struct Step { const char* button; const char* keys; int frame; };
  for (const Step& step : {Step{"3", "Down", 1}, Step{"3", "End", 39}, Step{"3", "Home", 0}, Step{"1", "Down Down", 2}}) {
    SCOPED_TRACE(step.keys);
    clickPicture(step.button);
    if (std::string(step.button) == "3") {
      WaitUntil([] { return false; }, 500); // the menu shows
      desktop->Key("Escape");
    }
    desktop->Key(step.keys);
    EXPECT_TRUE(WaitUntil([&] { return Shows(WindowShot(), fixtures::ExpectedFrame(clipOptions, step.frame)); }, 10000))
        << "the key did not move the list to frame " << step.frame;
  }
}

TEST_F(WindowKeysE2eTest, ANameGivenAtStartSaysWhyItDoesNotOpenAndALatin1NameOpens)
{
  desktop = std::make_unique<Desktop>();
  ASSERT_TRUE(desktop->Started()) << "no X server could be started";
  QDir(work).mkdir("films");
  clipOptions.frames = 3;
  clipOptions.width = 64;
  clipOptions.height = 48;
  const std::string clip = fixtures::WriteAvi(work, "clip.avi", clipOptions);
  const std::string latin1 = QFile::encodeName(work).toStdString() + "/caf\xe9.avi";
  ASSERT_EQ(std::rename(clip.c_str(), latin1.c_str()), 0);

  struct Case { QByteArray name; QString message; };
  for (const Case& c : {Case{"/chemin/absent.mp4", "Impossible d'ouvrir « absent.mp4 » : ce fichier n'existe pas"},
                        Case{"films", "Impossible d'ouvrir « films » : c'est un dossier"},
                        Case{"absent\xe9.avi", "Impossible d'ouvrir « absent\xef\xbf\xbd.avi » : ce fichier n'existe pas"}}) {
    SCOPED_TRACE(c.name.toStdString());
    StillcutProgram started;
    window = started.ShowNamed(*desktop, work, c.name);
    ASSERT_NE(window, 0u) << "the main window did not appear";
    // Wide enough for the message on one line.
    desktop->Run("xdotool", {"windowsize", QString::number(window), "1000", "303"});
    ASSERT_TRUE(WaitUntil([&] { return desktop->Geometry(window).width() == 1000; }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return ReadsText(*desktop, WindowShot().copy(219, 38, 781, 60), c.message); }, 10000))
        << "the reason is not in the picture area";
    started.kill();
    started.waitForFinished(5000);
    ASSERT_TRUE(desktop->WaitGone("^Stillcut$"));
  }

  StillcutProgram started;
  window = started.ShowNamed(*desktop, work, "caf\xe9.avi");
  ASSERT_NE(window, 0u) << "the main window did not appear";
  EXPECT_TRUE(WaitUntil([&] { return Shows(WindowShot(), fixtures::ExpectedFrame(clipOptions, 0)); }, 15000))
      << "the file of the Latin-1 name did not open";
}

TEST_F(WindowKeysE2eTest, TheWindowComesBackWhereItWasClosedOrAtTheDesignPlaceWhenThatIsOffScreen)
{
  Start();
  const QRect design = desktop->Geometry(window);
  desktop->Run("xdotool", {"windowsize", QString::number(window), "700", "420"});
  desktop->Run("xdotool", {"windowmove", QString::number(window), "120", "90"});
  QRect moved;
  ASSERT_TRUE(WaitUntil([&] {
    moved = desktop->Geometry(window);
    return moved.size() == QSize(700, 420) && moved.topLeft() != design.topLeft();
  }, 5000));
  auto closeAndRestart = [&] {
    desktop->Run("wmctrl", {"-i", "-c", QString::number(window)});
    ASSERT_TRUE(program.waitForFinished(20000)) << "the program did not end";
    EXPECT_EQ(program.exitCode(), 0);
    window = program.Show(*desktop, work);
    ASSERT_NE(window, 0u) << "the main window did not appear";
  };
  closeAndRestart();
  EXPECT_EQ(desktop->Geometry(window), moved);

  // A place on a screen that is no longer there: the design's.
  desktop->Run("wmctrl", {"-i", "-c", QString::number(window)});
  ASSERT_TRUE(program.waitForFinished(20000));
  {
    QSettings settings(work + "/.config/Stillcut/Stillcut.conf", QSettings::IniFormat);
    ASSERT_TRUE(ReadWindowPlace(settings).has_value()) << "nothing kept in ~/.config/Stillcut/Stillcut.conf";
    WriteWindowPlace(settings, {QPoint(3000, 2000), QSize(700, 420), false});
  }
  window = program.Show(*desktop, work);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(desktop->Geometry(window), design);
}

} // namespace
