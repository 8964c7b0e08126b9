#include "e2e/ScreenPictures.h"

#include <QFontMetrics>
#include <QPainter>

#include "platform/fonts/Fonts.h"

bool ShowsAt(const QImage& shot, const QImage& frame, const QPoint& at)
{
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
  for (int y = 0; y + picture.height() <= shot.height(); ++y)
    for (int x = 0; x + picture.width() <= shot.width(); ++x)
      if (ShowsAt(shot, picture, {x, y}))
        return {x, y};
  return {-1, -1};
}

bool Shows(const QImage& where, const QImage& picture)
{
  if (picture.isNull())
    return false;
  return Locate(where.convertToFormat(QImage::Format_RGB32), picture.convertToFormat(QImage::Format_RGB32)).x() >= 0;
}

QImage TextInk(const QString& text, QRgb face)
{
  const QFont font = WindowFont();
  QImage canvas(QFontMetrics(font).horizontalAdvance(text) + 8, kStatusBarHeight, QImage::Format_RGB32);
  canvas.fill(face);
  {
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
  return canvas.copy(ink);
}
