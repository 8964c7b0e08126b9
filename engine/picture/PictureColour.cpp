#include "engine/picture/PictureColour.h"

#include <QString>
#include <QStringList>

namespace {

// The text key of the mark: "primaries transfer", as two numbers.
const QString kKey = QStringLiteral("Stillcut-Colour");

} // namespace

void SetPictureColour(QImage& Picture, const TPictureColour& Colour)
{
  const QString mark = Colour.Known() ? QStringLiteral("%1 %2").arg(Colour.Primaries).arg(Colour.Transfer) : QString();
  // Setting the text of a shared picture copies its pixels: only when the mark changes.
  if (Picture.text(kKey) != mark)
    Picture.setText(kKey, mark);
}

TPictureColour PictureColourOf(const QImage& Picture)
{
  const QStringList numbers = Picture.text(kKey).split(QLatin1Char(' '));
  TPictureColour colour;
  bool primaries = false, transfer = false;
  if (numbers.size() == 2) {
    colour.Primaries = numbers[0].toInt(&primaries);
    colour.Transfer = numbers[1].toInt(&transfer);
  }
  if (!primaries || !transfer || colour.Primaries < 0 || colour.Primaries > 255 || colour.Transfer < 0 ||
      colour.Transfer > 255)
    return {};
  return colour;
}
