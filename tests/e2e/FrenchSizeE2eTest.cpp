// Stillcut on a French desktop: the program started with LANG=fr_FR.UTF-8, as Qt then puts the
// French locale in force for the whole process, and the size text read back from the screen.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include "e2e/Desktop.h"
#include "e2e/ScreenPictures.h"
#include "fileinfo/FileManager.h"
#include "fixtures/AviWriter.h"
#include "platform/locale/RegionalSettings.h"
#include "support/TestMain.h"

namespace {

constexpr QPoint kOuvrir {24, 18};

TEST(FrenchSizeE2eTest, TheStatusBarShowsTheSizeWithADecimalComma)
{
  Desktop desktop;
  ASSERT_TRUE(desktop.Started()) << "no X server could be started";
  const QString work = TestTempDir();
  fixtures::AviOptions o;
  o.frames = 6;
  o.width = 320;
  o.height = 240;
  const std::string clip = fixtures::WriteAvi(work, "clip.avi", o);
  std::string expected;
  std::string withAPoint;
  {
    const TScopedRegionalSettings french(FrenchRegionalSettings());
    expected = FormatSize(static_cast<double>(QFileInfo(QString::fromStdString(clip)).size()));
    TRegionalSettings point = FrenchRegionalSettings();
    point.DecimalSeparator = ".";
    const TScopedRegionalSettings english(point);
    withAPoint = FormatSize(static_cast<double>(QFileInfo(QString::fromStdString(clip)).size()));
  }
  ASSERT_EQ(expected, "1,32 Mo");

  // A French desktop's session: LANG alone says the language, nothing overrides it.
  StillcutProgram program;
  const qulonglong window = program.Show(desktop, work);
  ASSERT_NE(window, 0u) << "the main window did not appear";

  desktop.Click(window, kOuvrir.x(), kOuvrir.y());
  ASSERT_NE(desktop.WaitForWindow("Ouvrir|Open"), 0u) << "the open dialog did not appear";
  desktop.Type(QString::fromStdString(clip));
  desktop.Key("Return");
  ASSERT_TRUE(desktop.WaitGone("Ouvrir|Open"));

  // The status bar is the bottom strip of the window; its face colour is taken from the screen.
  QImage strip;
  QImage ink;
  QImage pointInk;
  const bool shown = WaitUntil([&] {
    const QRect client = desktop.Geometry(window);
    strip = desktop.Screen().copy(client).copy(0, client.height() - kStatusBarHeight, client.width(), kStatusBarHeight)
                .convertToFormat(QImage::Format_RGB32);
    const QRgb face = strip.pixel(strip.width() / 2, 1);
    ink = TextInk(QString::fromStdString(expected), face);
    pointInk = TextInk(QString::fromStdString(withAPoint), face);
    return Shows(strip, ink);
  }, 15000);
  if (!shown && !qEnvironmentVariableIsEmpty("STILLCUT_SCREENSHOTS"))
    strip.save(qEnvironmentVariable("STILLCUT_SCREENSHOTS") + "/french-status-bar.png");
  EXPECT_TRUE(shown) << "\"" << expected << "\" is not in the status bar";
  // The reading tells the separators apart: the same size with a full stop is not on screen.
  EXPECT_FALSE(Shows(strip, pointInk));

  desktop.Run("wmctrl", {"-i", "-c", QString::number(window)});
  ASSERT_TRUE(program.waitForFinished(20000)) << "the program did not end";
  EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
