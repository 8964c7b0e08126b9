#include "platform/fonts/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

// The first family of the list that is installed; Qt's default sans face when none is.
QString FirstInstalled(const QStringList& families)
{
  // Faces that more than one foundry supplies are listed as "Family [foundry]".
  QStringList installed;
  for (const QString& name : QFontDatabase::families())
    installed << name.section(QStringLiteral(" ["), 0, 0);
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
  // A narrow grotesque comes closest to the tall, tight display face; DejaVu's condensed
  // style where none is installed.
  QFont font = Make({"Nimbus Sans Narrow", "Liberation Sans Narrow", "DejaVu Sans Condensed", "DejaVu Sans"}, pixelSize);
  if (font.family() == QLatin1String("DejaVu Sans"))
    font.setStretch(QFont::Condensed);
  return font;
}
