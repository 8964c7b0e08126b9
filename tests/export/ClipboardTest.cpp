// Copying a bitmap to the clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

#include "export/Clipboard.h"
#include "fixtures/TestPictures.h"

namespace {

TEST(Clipboard, CopyReplacesTheContentsWithOneImageEqualToTheBitmap)
{
  QClipboard* clipboard = QGuiApplication::clipboard();
  // The text placed first gives the copy something to replace: hasText() turning false then shows
  // that the old contents went away instead of staying beside the image.
  clipboard->setText(QStringLiteral("texte d'avant"));
  const QImage frame = MakeTestFrame(13, 7, 2);
  CopyBitmapToClipboard(frame);
  EXPECT_FALSE(clipboard->mimeData()->hasText());
  const QImage copied = clipboard->image();
  ASSERT_EQ(copied.size(), frame.size());
  // QImage's comparison takes the pixel format into account, so the copy is first brought to
  // RGB32.
  EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), frame);
}

TEST(Clipboard, EmptyBitmapLeavesTheClipboardEmpty)
{
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("texte d'avant"));
  CopyBitmapToClipboard(QImage());
  const QMimeData* contents = clipboard->mimeData();
  // Null and a format list without entries both count as an empty clipboard.
  EXPECT_TRUE(!contents || contents->formats().isEmpty());
  EXPECT_TRUE(clipboard->image().isNull());
}

} // namespace
