// The window with videos in containers other than AVI: a dropped MP4 opens like an AVI file, and
// the desktop entry offers the program for video files.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include "app/CheckListBox.h"
#include "app/Image.h"
#include "app/Panel.h"
#include "app/Unit1.h"
#include "fixtures/MediaFile.h"
#include "support/TestMain.h"

namespace {

// Checks two sides of accepting more than AVI files: the window opening an MP4, and the desktop
// entry announcing the types. The first test writes a real media file and passes its path to
// AppMessage, then reads the list, caption and picture. The second runs the desktop's own
// validator on the entry and then searches its text.
TEST(ContainerWindowTest, DroppedMp4FillsTheListAndShowsFrameZero)
{
  MediaFileOptions o;
  o.frames = 10;
  // Where such a file is not available the test is skipped, not failed.
  if (!MediaFileAvailable(o))
    GTEST_SKIP();
  // The name says AVI; the content decides.
  const QString path = TestTempDir() + "/vacances.avi";
  ASSERT_TRUE(WriteMediaFile(QFile::encodeName(path).toStdString(), o));
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.AppMessage({path});
  EXPECT_EQ(form.FileName(), QFile::encodeName(path).toStdString());
  EXPECT_EQ(form.CheckListBox1->Count(), 10);
  EXPECT_EQ(form.Panel1->Caption(), "Selection : 0/10");
  // The options set just the number of frames, so 64 by 48 is the size the fixture uses by
  // default.
  EXPECT_EQ(form.Image1->Picture().size(), QSize(64, 48));
}

TEST(ContainerWindowTest, DesktopEntryIsValidAndDeclaresVideoTypes)
{
  const QString entry = QStringLiteral(STILLCUT_SOURCE_DIR "/resources/stillcut.desktop");
  const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
  // A missing validator fails the test, unlike the missing media support above, so the entry
  // cannot go unchecked unnoticed.
  ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate is missing (package desktop-file-utils)";
  QProcess run;
  run.start(validator, {entry});
  ASSERT_TRUE(run.waitForFinished(30000));
  EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardOutput().toStdString() << run.readAllStandardError().toStdString();

  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  // The line breaks on both sides make this match the whole line, so an extra argument after %f
  // would fail.
  EXPECT_TRUE(text.contains("\nExec=Stillcut %f\n"));
  // The semicolon ends each type, so a longer name that merely starts the same way does not count.
  for (const char* type : {"video/x-msvideo", "video/mp4", "video/quicktime", "video/x-matroska", "video/webm",
                           "video/mp2t", "video/mpeg", "video/x-ms-wmv", "video/x-flv", "video/3gpp", "video/ogg"})
    EXPECT_TRUE(text.contains(QStringLiteral("MimeType=")) && text.contains(QString(type) + ";")) << type;
}

} // namespace
