#include "platform/fonts/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

// The first family of the list that is installed; Qt's default sans face when none is.
QString FirstInstalled(const QStringList& families)
{
  const QStringList installed = QFontDatabase::families();
  for (const QString& family : families)
    if (installed.contains(family, Qt::CaseInsensitive))
      return family;
  return QStringLiteral("Sans Serif");
}

QFont Make(const QStringList& families, int pixelSize)
{
  QFont font(FirstInstalled(families));
  font.setPixelSize(pixelSize);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

} // namespace

QFont WindowFont()
{
  return Make({"Liberation Sans", "Arial", "DejaVu Sans"}, 11);
}

QFont ArialFont(int pixelSize)
{
  return Make({"Liberation Sans", "Arial", "DejaVu Sans"}, pixelSize);
}

QFont TrebuchetFont(int pixelSize)
{
  return Make({"DejaVu Sans", "Liberation Sans"}, pixelSize);
}

QFont HaettenschweilerFont(int pixelSize)
{
  QFont font = Make({"DejaVu Sans Condensed", "Liberation Sans Narrow", "DejaVu Sans"}, pixelSize);
  font.setStretch(QFont::Condensed);
  return font;
}
