#include "app/Image.h"

#include <QPainter>

TImage::TImage(QWidget* parent) : QWidget(parent) {}

QImage& TImage::Bitmap()
{
  if (!FPicture)
    FPicture.emplace();
  return *FPicture;
}

bool TImage::HasPicture() const
{
  if (OnSettle)
    OnSettle();
  return FPicture.has_value();
}

const QImage& TImage::Picture() const
{
  if (OnSettle)
    OnSettle();
  static const QImage none;
  return FPicture ? *FPicture : none;
}

void TImage::Clear()
{
  FPicture.reset();
  update();
}

void TImage::Changed()
{
  FScaled = QImage();
  update();
}

void TImage::SetStretch(bool stretch)
{
  if (FStretch == stretch)
    return;
  FStretch = stretch;
  FScaled = QImage();
  update();
}

namespace {

// The squares that show through the transparent parts of a picture, as image editors draw them.
const QBrush& Checkerboard()
{
  static const QBrush brush = [] {
    QImage tile(16, 16, QImage::Format_RGB32);
    tile.fill(QColor(255, 255, 255));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if ((x < 8) != (y < 8))
          tile.setPixel(x, y, qRgb(204, 204, 204));
    return QBrush(tile);
  }();
  return brush;
}

} // namespace

void TImage::paintEvent(QPaintEvent*)
{
  if (!FPicture || FPicture->isNull())
    return;
  QPainter painter(this);
  const bool natural = !FStretch || size() == FPicture->size() || width() <= 0 || height() <= 0;
  if (FPicture->hasAlphaChannel())
    painter.fillRect(QRect(QPoint(0, 0), natural ? FPicture->size() : size()), Checkerboard());
  if (natural) {
    painter.drawImage(0, 0, *FPicture);
    return;
  }
  // Scaled once per frame and size: an area-averaging reduction, which a painter's bilinear
  // transform is not, keeps fine lines of a large frame from breaking up.
  if (FScaled.size() != size() || FScaledKey != FPicture->cacheKey()) {
    FScaled = FPicture->scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    FScaledKey = FPicture->cacheKey();
  }
  painter.drawImage(0, 0, FScaled);
}
