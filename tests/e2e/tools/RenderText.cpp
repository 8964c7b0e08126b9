// Writes a text in the main window's font, black on white, as a PNG on standard output. Run on the
// test's X server, it draws with the same fonts and hinting the program there draws with, so the
// end-to-end tests can look for the program's texts on the screen.
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "platform/fonts/Fonts.h"

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  if (argc != 2)
    return 2;
  const QString text = QString::fromUtf8(argv[1]);
  const QFont font = WindowFont();
  const QFontMetrics metrics(font);
  QImage written(metrics.horizontalAdvance(text) + 4, metrics.height() + 4, QImage::Format_RGB32);
  written.fill(Qt::white);
  {
    QPainter painter(&written);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(2, 2 + metrics.ascent()), text);
  }
  QFile out;
  if (!out.open(stdout, QIODevice::WriteOnly))
    return 1;
  return written.save(&out, "PNG") ? 0 : 1;
}
