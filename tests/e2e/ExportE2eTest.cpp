// "Exporter" as a person uses it: rows checked in the real window, Ctrl+E, a folder and a type
// chosen in the dialog, and the files on disk; then the one question before replacing them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include "e2e/Desktop.h"
#include "fixtures/CodecAvi.h"
#include "fixtures/TestPictures.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

namespace {

constexpr QPoint kOuvrir {24, 18};

struct ExportE2eTest : ::testing::Test
{
  Desktop desktop;
  QString work = TestTempDir();
  std::string clip;
  StillcutProgram program;
  qulonglong window = 0;

  void SetUp() override
  {
    ASSERT_TRUE(desktop.Started()) << "no X server could be started";
    CodecAviOptions o;
    o.codec = CodecAviCodec::H264;
    o.frames = 10;
    o.width = 160;
    o.height = 120;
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
};

} // namespace

TEST_F(ExportE2eTest, CheckedRowsAreExportedAsPngIntoTheChosenFolder)
{
  desktop.Click(window, kOuvrir.x(), kOuvrir.y());
  ASSERT_NE(desktop.WaitForWindow("Ouvrir|Open"), 0u) << "the open dialog did not appear";
  desktop.Type(QString::fromStdString(clip));
  desktop.Key("Return");
  ASSERT_TRUE(desktop.WaitGone("Ouvrir|Open"));

  // Nothing is checked yet: Ctrl+E does nothing.
  desktop.Key("ctrl+e");
  EXPECT_EQ(desktop.WaitForWindow("^Exporter les images", 1500), 0u) << "the export dialog opened with no row checked";

  // Rows 1 and 4 checked with the space bar, then Ctrl+E.
  desktop.Key("space Down Down Down space");
  desktop.Key("ctrl+e");
  ASSERT_NE(desktop.WaitForWindow("^Exporter les images cochées$"), 0u) << "the export dialog did not appear";
  const QString folder = work + "/stills";
  desktop.Key("ctrl+a");
  desktop.Type(folder);
  desktop.Key("Tab Tab Home Down Down"); // the type: PNG, the third entry (after JPEG and BMP)
  desktop.Key("Return");
  ASSERT_TRUE(desktop.WaitGone("^Exporter les images cochées$"));

  const QStringList expected {"clip-000001.png", "clip-000004.png"};
  ASSERT_TRUE(WaitUntil([&] { return QDir(folder).entryList(QDir::Files) == expected; }, 15000))
      << QDir(folder).entryList(QDir::Files | QDir::Hidden).join(",").toStdString();
  EXPECT_EQ(ReadPixels(folder + "/clip-000001.png").convertToFormat(QImage::Format_RGB32), DecodedFrame(0));
  EXPECT_EQ(ReadPixels(folder + "/clip-000004.png").convertToFormat(QImage::Format_RGB32), DecodedFrame(3));

  // Again into the same folder: one question for both files; "Annuler" leaves them as they were.
  const QDateTime before = QFileInfo(folder + "/clip-000004.png").lastModified();
  desktop.Key("ctrl+e");
  ASSERT_NE(desktop.WaitForWindow("^Exporter les images cochées$"), 0u);
  desktop.Key("Return");
  ASSERT_NE(desktop.WaitForWindow("^Confirmation$"), 0u) << "no question before replacing";
  desktop.Key("Escape");
  ASSERT_TRUE(desktop.WaitGone("^Confirmation$"));
  EXPECT_EQ(QFileInfo(folder + "/clip-000004.png").lastModified(), before);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), expected);

  desktop.Run("wmctrl", {"-i", "-c", QString::number(window)});
  ASSERT_TRUE(program.waitForFinished(20000)) << "the program did not end";
  EXPECT_EQ(program.exitCode(), 0);
}
