#include "app/Image.h"

#include <QPainter>

TImage::TImage(QWidget* parent) : QWidget(parent) {}

QImage& TImage::Bitmap()
{
  if (!FPicture)
    FPicture.emplace();
  return *FPicture;
}

const QImage& TImage::Picture() const
{
  static const QImage none;
  return FPicture ? *FPicture : none;
}

void TImage::Clear()
{
  FPicture.reset();
  update();
}

void TImage::paintEvent(QPaintEvent*)
{
  if (!FPicture || FPicture->isNull())
    return;
  QPainter painter(this);
  painter.drawImage(0, 0, *FPicture);
}
