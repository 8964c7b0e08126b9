#pragma once
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

// The bar under the picture that spans the whole video: its handle stands at the current row, its
// ticks mark the key frames, marks under it the checked rows. Dragging it moves the position (OnDrag while the pointer moves,
// OnDragEnd once it rests for RestMs or the button is let go); hovering over it asks for the
// moment under the pointer (OnHover), and leaving it ends that (OnLeave). It never takes the keys.
class TScrubBar : public QWidget
{
  Q_OBJECT
public:
  explicit TScrubBar(QWidget* parent = nullptr);

  // A video of Count rows whose key frames are Keys (ascending); Count 0 empties the bar.
  void SetVideo(int32_t Count, std::vector<int32_t> Keys);
  // Moves the handle to Row, raising nothing.
  void SetPosition(int32_t Row);
  int32_t Position() const { return FPosition; }
  int32_t Count() const { return FCount; }
  bool Dragging() const { return FDragging; }
  // The row under x (widget coordinates), and the x of a row's place.
  int32_t RowAt(int x) const;
  int XOf(int32_t Row) const;
  // Whether the bar draws a tick at x: a key frame falls in that column.
  bool TickAt(int x) const;
  // The checked rows (ascending), marked under the track; none empties the marks.
  void SetChecked(const std::vector<int32_t>& Rows);
  // Whether the bar marks a checked row at x.
  bool CheckedAt(int x) const;

  std::function<void(int32_t Row)> OnDrag;
  std::function<void(int32_t Row)> OnDragEnd;
  std::function<void(int32_t Row, int X)> OnHover;
  std::function<void()> OnLeave;

  static constexpr int RestMs = 150;
  QSize sizeHint() const override { return {200, 18}; }
  QSize minimumSizeHint() const override { return {40, 18}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QRect Track() const;
  void LayTicks();
  void DragTo(int x);

  int32_t FCount = 0;
  int32_t FPosition = 0;
  std::vector<int32_t> FKeys;
  std::vector<bool> FTicks; // by column of the track
  std::vector<int32_t> FChecked;
  std::vector<bool> FCheckMarks; // by column of the track
  bool FDragging = false;
  QTimer FRest;
};

// The small picture over the scrub bar: a key frame's preview with the time of the moment
// under the pointer; without a preview yet, the time alone.
class TScrubPreview : public QWidget
{
  Q_OBJECT
public:
  explicit TScrubPreview(QWidget* parent);
  // Shows Picture (may be null) and Time with its bottom centre at Anchor (parent coordinates),
  // kept inside the parent.
  void ShowAt(const QPoint& Anchor, const QImage& Picture, const QString& Time);
  const QString& Time() const { return FTime; }
  const QImage& Picture() const { return FPicture; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QImage FPicture;
  QString FTime;
};
