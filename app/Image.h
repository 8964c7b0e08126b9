#pragma once
#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

// A picture shown unscaled from its top-left corner, or, stretched, scaled smoothly to the
// widget's size; its transparent parts show a checkerboard. It holds a bitmap, or none at all.
class TImage : public QWidget
{
  Q_OBJECT
public:
  explicit TImage(QWidget* parent = nullptr);

  bool HasPicture() const;
  // The bitmap, created empty (0 by 0) first when the picture holds none.
  QImage& Bitmap();
  // The bitmap, or an empty one when there is none; for reading only.
  const QImage& Picture() const;
  // Drops the picture: the image then shows nothing and keeps its size.
  void Clear();
  // Tells the widget that the bitmap's pixels changed.
  void Changed();
  // Stretched, the picture fills the widget, scaled smoothly; the bitmap itself stays as it is.
  void SetStretch(bool stretch);
  bool Stretch() const { return FStretch; }
  // Run before the picture is read for use (HasPicture, Picture), so that a frame still on its
  // way is in place first; painting shows what is there without waiting.
  std::function<void()> OnSettle;
  // The picture as it shows now, without waiting for one on its way; nullptr when there is none.
  const QImage* Showing() const { return FPicture ? &*FPicture : nullptr; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::optional<QImage> FPicture;
  bool FStretch = false;
  // The picture as last scaled for the screen, and which picture that was.
  QImage FScaled;
  qint64 FScaledKey = 0;
};
