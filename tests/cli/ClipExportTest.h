#pragma once
// The command-line tests' usual case: stillcut-export run in a folder of the test's own on a
// 12-frame MPEG-4 AVI of 64x48 pictures, 40 ms each (0.48 s).

#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <string>

#include "ExportRun.h"
#include "fixtures/CodecAvi.h"
#include "support/TestMain.h"
#include "video/VideoStream.h"

struct TClipExportTest : ::testing::Test
{
  QString work = TestTempDir();
  QString clip = work + "/clip.avi";

  static std::string Std(const QString& s) { return QFile::encodeName(s).toStdString(); }

  void SetUp() override
  {
    CodecAviOptions o;
    o.codec = CodecAviCodec::Mpeg4;
    o.frames = 12;
    o.width = 64;
    o.height = 48;
    ASSERT_TRUE(WriteCodecAvi(Std(clip), o));
  }

  // Runs the program in the test's folder, in French, its standard error not a terminal.
  TRun Run(const QStringList& args) { return RunExport(work, args); }

  // Row's frame as the window shows it.
  QImage Frame(int row) const
  {
    TVideoStream stream = OpenVideoStream(Std(clip));
    QImage frame;
    EXPECT_TRUE(GetVideoFrame(stream, frame, row));
    CloseVideoStream(stream);
    return frame;
  }
};
