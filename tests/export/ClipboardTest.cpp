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
  // Old text goes in first, so a copy that only added an image beside it would fail the hasText()
  // check.
  clipboard->setText(QStringLiteral("texte d'avant"));
  const QImage frame = MakeTestFrame(13, 7, 2);
  CopyBitmapToClipboard(frame);
  EXPECT_FALSE(clipboard->mimeData()->hasText());
  const QImage copied = clipboard->image();
  ASSERT_EQ(copied.size(), frame.size());
  EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), frame);
}

TEST(Clipboard, PicturesWithAlphaAndSixteenBitsAreCopiedWhole)
{
  QImage alpha(5, 3, QImage::Format_ARGB32);
  // The colours are not premultiplied: pixel (0, 0) is fully transparent yet has a blue of 200,
  // which a detour through a premultiplied format would lose.
  for (int y = 0; y < alpha.height(); ++y)
    for (int x = 0; x < alpha.width(); ++x)
      alpha.setPixel(x, y, qRgba(40 * x, 90 * y, 200, 60 * x + 10 * y));
  QImage deep = alpha.convertToFormat(QImage::Format_RGBA64);
  // None of these channels is a multiple of 257, so rounding to 8 bits on the way would change the
  // pixel.
  deep.setPixelColor(1, 1, QColor::fromRgba64(1234, 54321, 777, 40000));
  for (const QImage& picture : {alpha, deep}) {
    SCOPED_TRACE(picture.format());
    CopyBitmapToClipboard(picture);
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), picture.size());
    // QImage equality compares formats too, hence the conversion back first.
    EXPECT_EQ(copied.convertToFormat(picture.format()), picture);
  }
}

TEST(Clipboard, EmptyBitmapLeavesTheClipboardEmpty)
{
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("texte d'avant"));
  CopyBitmapToClipboard(QImage());
  const QMimeData* contents = clipboard->mimeData();
  // Either no data object or one without formats counts as empty; the old text must be gone.
  EXPECT_TRUE(!contents || contents->formats().isEmpty());
  EXPECT_TRUE(clipboard->image().isNull());
}

} // namespace
