/*
 * Draws a video's length as a track with key frames, checked rows and a handle, and turns mouse
 * positions into row numbers. RowAt and XOf convert between x and rows; LayTicks turns the row
 * lists into one flag per track column, which painting then reads, so it has to run again whenever
 * the count, the lists or the width change. A left press starts a drag, reported through OnDrag
 * and OnDragEnd; moves without a drag report OnHover instead. A second widget floats a small
 * picture with its time.
 */
#include "app/ScrubBar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kMargin = 6; // the handle's half width: the ends of the video stay reachable
}

TScrubBar::TScrubBar(QWidget* parent) : QWidget(parent)
{
  setObjectName(QStringLiteral("ScrubBar1"));
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  setFixedHeight(18);
  setToolTip(QString());
  FRest.setSingleShot(true);
  FRest.setInterval(RestMs);
  // Holding the handle still for RestMs during a drag reports OnDragEnd with the button still
  // down, so one drag can report it several times, the release included.
  connect(&FRest, &QTimer::timeout, this, [this] {
    if (FDragging && OnDragEnd)
      OnDragEnd(FPosition);
  });
}

void TScrubBar::SetVideo(int32_t Count, std::vector<int32_t> Keys)
{
  FCount = std::max(Count, 0);
  FPosition = 0;
  // Where every frame is a key frame, ticks would say nothing.
  if (static_cast<int64_t>(Keys.size()) >= FCount)
    Keys.clear();
  FKeys = std::move(Keys);
  FDragging = false;
  FRest.stop();
  LayTicks();
  update();
}

void TScrubBar::SetPosition(int32_t Row)
{
  // No callback runs here, so the owner can move the handle without setting off a drag. The test
  // on FCount keeps clamp's upper bound from falling below 0.
  const int32_t row = FCount > 0 ? std::clamp(Row, 0, FCount - 1) : 0;
  if (row == FPosition)
    return;
  FPosition = row;
  update();
}

QRect TScrubBar::Track() const
{
  return QRect(kMargin, 5, std::max(1, width() - 2 * kMargin), 8);
}

int32_t TScrubBar::RowAt(int x) const
{
  if (FCount <= 1)
    return 0;
  const QRect track = Track();
  // An x outside the track is held to its ends, so a drag past the widget gives the first or last
  // row. On a track 200 wide starting at 6, with 101 rows, x 106 is 100/199 of the way, 50.25,
  // hence row 50.
  const double f = std::clamp((x - track.left()) / double(std::max(1, track.width() - 1)), 0.0, 1.0);
  return static_cast<int32_t>(std::lround(f * (FCount - 1)));
}

int TScrubBar::XOf(int32_t Row) const
{
  const QRect track = Track();
  if (FCount <= 1)
    return track.left();
  // The inverse of RowAt up to rounding: with the same sizes, row 50 falls at 99.5, rounded to
  // 100, hence x 106. With more rows than columns, neighbours share an x.
  return track.left() + static_cast<int>(std::lround(double(Row) / (FCount - 1) * (track.width() - 1)));
}

bool TScrubBar::TickAt(int x) const
{
  const int column = x - Track().left();
  return column >= 0 && static_cast<size_t>(column) < FTicks.size() && FTicks[static_cast<size_t>(column)];
}

void TScrubBar::LayTicks()
{
  // One pass over the key frames for every size, so that painting costs the width alone.
  FTicks.assign(static_cast<size_t>(Track().width()), false);
  for (const int32_t key : FKeys) {
    const int column = XOf(key) - Track().left();
    if (column >= 0 && static_cast<size_t>(column) < FTicks.size())
      FTicks[static_cast<size_t>(column)] = true;
  }
  // The checked rows likewise.
  FCheckMarks.assign(static_cast<size_t>(Track().width()), false);
  for (const int32_t row : FChecked) {
    const int column = XOf(row) - Track().left();
    // FChecked outlives SetVideo, so it may name rows that a shorter video lacks.
    if (row < FCount && column >= 0 && static_cast<size_t>(column) < FCheckMarks.size())
      FCheckMarks[static_cast<size_t>(column)] = true;
  }
}

void TScrubBar::SetChecked(const std::vector<int32_t>& Rows)
{
  FChecked = Rows;
  LayTicks();
  update();
}

bool TScrubBar::CheckedAt(int x) const
{
  const int column = x - Track().left();
  return column >= 0 && static_cast<size_t>(column) < FCheckMarks.size() && FCheckMarks[static_cast<size_t>(column)];
}

void TScrubBar::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  LayTicks();
}

void TScrubBar::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  const QRect track = Track();
  p.setPen(palette().color(QPalette::Mid));
  p.setBrush(palette().base());
  p.drawRect(track.adjusted(0, 0, -1, -1));
  if (FCount == 0)
    return;
  p.setPen(QColor(0x1f, 0x6f, 0xc0));
  for (size_t c = 0; c < FTicks.size(); ++c)
    if (FTicks[c])
      p.drawLine(track.left() + int(c), track.top() + 1, track.left() + int(c), track.bottom() - 1);
  // The checked rows: orange marks under the track, where the key frames' ticks leave room.
  p.setPen(QColor(0xe0, 0x70, 0x10));
  for (size_t c = 0; c < FCheckMarks.size(); ++c)
    if (FCheckMarks[c])
      p.drawLine(track.left() + int(c), track.bottom() + 1, track.left() + int(c), height() - 1);
  const int x = XOf(FPosition);
  p.setPen(palette().color(QPalette::Dark));
  p.setBrush(FDragging ? palette().highlight() : palette().button());
  p.drawRect(QRect(x - 3, 1, 6, height() - 3));
}

void TScrubBar::DragTo(int x)
{
  const int32_t row = RowAt(x);
  // Restarted even when the row stays the same: the pause is counted from the last mouse movement,
  // not from the last new row.
  FRest.start();
  if (row == FPosition)
    return;
  FPosition = row;
  update();
  if (OnDrag)
    OnDrag(row);
}

void TScrubBar::mousePressEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton || FCount == 0)
    return QWidget::mousePressEvent(event);
  FDragging = true;
  if (OnLeave)
    OnLeave();
  const int32_t before = FPosition;
  DragTo(event->position().toPoint().x());
  // DragTo is silent when the press falls on the current row, so that row is reported here.
  if (FPosition == before && OnDrag)
    OnDrag(FPosition);
  update();
}

void TScrubBar::mouseMoveEvent(QMouseEvent* event)
{
  const int x = event->position().toPoint().x();
  if (FDragging) {
    DragTo(x);
  } else if (FCount > 0 && OnHover) {
    OnHover(RowAt(x), x);
  }
}

void TScrubBar::mouseReleaseEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton || !FDragging)
    return QWidget::mouseReleaseEvent(event);
  DragTo(event->position().toPoint().x());
  FDragging = false;
  // DragTo has just started the timer again, so it is stopped before the end is reported.
  FRest.stop();
  update();
  if (OnDragEnd)
    OnDragEnd(FPosition);
}

void TScrubBar::leaveEvent(QEvent* event)
{
  QWidget::leaveEvent(event);
  if (OnLeave)
    OnLeave();
}

TScrubPreview::TScrubPreview(QWidget* parent) : QWidget(parent)
{
  setObjectName(QStringLiteral("ScrubPreview1"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

void TScrubPreview::ShowAt(const QPoint& Anchor, const QImage& Picture, const QString& Time)
{
  FPicture = Picture;
  FTime = Time;
  const int textHeight = fontMetrics().height() + 4;
  const int w = std::max(Picture.isNull() ? 0 : Picture.width(), fontMetrics().horizontalAdvance(Time) + 8) + 4;
  const int h = (Picture.isNull() ? 0 : Picture.height() + 2) + textHeight + 2;
  QRect r(Anchor.x() - w / 2, Anchor.y() - h, w, h);
  if (parentWidget()) {
    const QRect area = parentWidget()->rect();
    // The inner max keeps clamp's range valid when the parent is narrower than the preview, which
    // then starts at 0. A box 164 wide anchored at x 50 would start at -32 and is moved to 0.
    r.moveLeft(std::clamp(r.left(), 0, std::max(0, area.width() - w)));
    r.moveTop(std::max(0, r.top()));
  }
  setGeometry(r);
  raise();
  show();
  update();
}

void TScrubPreview::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  p.fillRect(rect(), palette().toolTipBase());
  p.setPen(palette().color(QPalette::Dark));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  int y = 2;
  if (!FPicture.isNull()) {
    p.drawImage(QPoint((width() - FPicture.width()) / 2, y), FPicture);
    y += FPicture.height() + 2;
  }
  p.setPen(palette().color(QPalette::ToolTipText));
  p.drawText(QRect(0, y, width(), height() - y), Qt::AlignCenter, FTime);
}
