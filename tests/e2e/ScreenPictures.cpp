/*
 * Looks for a picture or a text in a screenshot by sliding it over each position, row by row,
 * until one fits. Shows brings both images to one 32-bit format and compares colours exactly
 * through Locate and ShowsAt; TextInk draws a cropped text picture that can be given to it.
 * ReadsText has a helper program draw the text, then compares masks of dark pixels made by Ink and
 * tolerates a few differences.
 */
#include "e2e/ScreenPictures.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>
#include <vector>

#include "e2e/Desktop.h"

#include "platform/fonts/Fonts.h"

bool ShowsAt(const QImage& shot, const QImage& frame, const QPoint& at)
{
  // The rows below are read through raw pointers, so a position that would leave the shot has to
  // be refused first.
  if (at.x() < 0 || at.y() < 0 || at.y() + frame.height() > shot.height() || at.x() + frame.width() > shot.width())
    return false;
  for (int fy = 0; fy < frame.height(); ++fy) {
    const QRgb* s = reinterpret_cast<const QRgb*>(shot.constScanLine(at.y() + fy)) + at.x();
    const QRgb* f = reinterpret_cast<const QRgb*>(frame.constScanLine(fy));
    for (int fx = 0; fx < frame.width(); ++fx)
      if ((s[fx] ^ f[fx]) & 0xffffff)
        return false;
  }
  return true;
}

QPoint Locate(const QImage& shot, const QImage& picture)
{
  // The bounds include the last position that fits; a picture larger than the shot gets no
  // position at all and ends in (-1, -1).
  for (int y = 0; y + picture.height() <= shot.height(); ++y)
    for (int x = 0; x + picture.width() <= shot.width(); ++x)
      if (ShowsAt(shot, picture, {x, y}))
        return {x, y};
  return {-1, -1};
}

bool Shows(const QImage& where, const QImage& picture)
{
  // A null picture has no pixels to differ, so without this test it would match at (0, 0).
  if (picture.isNull())
    return false;
  return Locate(where.convertToFormat(QImage::Format_RGB32), picture.convertToFormat(QImage::Format_RGB32)).x() >= 0;
}

QImage TextInk(const QString& text, QRgb face)
{
  const QFont font = WindowFont();
  QImage canvas(QFontMetrics(font).horizontalAdvance(text) + 8, kStatusBarHeight, QImage::Format_RGB32);
  // The face must be opaque: pixel() returns RGB32 colours with alpha 255, and the scan below
  // compares all four bytes.
  canvas.fill(face);
  {
    // The inner block ends the painter before the canvas is read.
    QPainter painter(&canvas);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(canvas.rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }
  QRect ink;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      if (canvas.pixel(x, y) != face)
        ink |= QRect(x, y, 1, 1);
  // When no pixel differs, the rectangle stays null and copy() returns the whole canvas.
  return canvas.copy(ink);
}

namespace {

// The ink of text on a flat ground: pixels more than half-way from the ground's grey (the most
// common one) to the darkest, so that text drawn alike on grounds of other greys gives one mask.
std::vector<std::vector<bool>> Ink(const QImage& image)
{
  std::array<int, 256> count {};
  int darkest = 255;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int grey = qGray(image.pixel(x, y));
      ++count[grey];
      darkest = std::min(darkest, grey);
    }
  const int ground = static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
  // With a ground of 240 and a darkest grey of 0 the limit is 120, so 119 is ink and 120 is not. A
  // flat image has its limit at its own grey and yields no ink.
  const int middle = (ground + darkest) / 2;
  std::vector<std::vector<bool>> ink(static_cast<size_t>(image.height()), std::vector<bool>(static_cast<size_t>(image.width())));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      ink[y][x] = qGray(image.pixel(x, y)) < middle;
  return ink;
}

} // namespace

// The text is drawn by a helper on the same X server, so that fonts and hinting are the program's.
bool ReadsText(const Desktop& desktop, const QImage& area, const QString& text)
{
  const QImage written = QImage::fromData(desktop.Run(STILLCUT_RENDER_TEXT_EXE, {text}), "PNG");
  if (written.isNull())
    return false;
  const auto want = Ink(written);
  const auto have = Ink(area);
  int inked = 0;
  for (const auto& row : want)
    for (bool dot : row)
      inked += dot;
  // One wrong pixel is allowed per fifty of ink: 400 inked pixels allow 8, fewer than 50 allow
  // none.
  const int allowed = inked / 50;
  for (int y = 0; y + written.height() <= area.height(); ++y)
    for (int x = 0; x + written.width() <= area.width(); ++x) {
      // Missing ink and extra ink both count as wrong; a position is dropped after the row that
      // exceeds the allowance.
      int wrong = 0;
      for (int ty = 0; ty < written.height() && wrong <= allowed; ++ty)
        for (int tx = 0; tx < written.width(); ++tx)
          wrong += want[ty][tx] != have[y + ty][x + tx];
      if (wrong <= allowed)
        return true;
    }
  return false;
}
