#pragma once
#include <QImage>
#include <QWidget>
#include <optional>

// A picture shown unscaled from its top-left corner. It holds a bitmap, or none at all.
class TImage : public QWidget
{
  Q_OBJECT
public:
  explicit TImage(QWidget* parent = nullptr);

  bool HasPicture() const { return FPicture.has_value(); }
  // The bitmap, created empty (0 by 0) first when the picture holds none.
  QImage& Bitmap();
  // The bitmap, or an empty one when there is none; for reading only.
  const QImage& Picture() const;
  // Drops the picture: the image then shows nothing and keeps its size.
  void Clear();
  // Tells the widget that the bitmap's pixels changed.
  void Changed() { update(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::optional<QImage> FPicture;
};
