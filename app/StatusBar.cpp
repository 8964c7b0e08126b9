#include "app/StatusBar.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSizeGrip>
#include <qdrawutil.h>

namespace {

// What a panel's frame and indent take beside its text: 2 to the frame's right, 2 before the text
// and 1 after it.
constexpr int kTextMargin = 5;

} // namespace

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent), FPanels(8)
{
  FPanels[0].OwnerDraw = true;
  setFixedHeight(19);
  FGrip = new QSizeGrip(this);
  FGrip->resize(FGrip->sizeHint().boundedTo(QSize(16, 16)));
}

void TStatusBar::SetPanelText(int index, const QString& text)
{
  TStatusPanel& panel = FPanels.at(static_cast<size_t>(index));
  if (panel.Text == text)
    return;
  panel.Text = text;
  Changed();
}

void TStatusBar::SetPanelWidth(int index, int width)
{
  TStatusPanel& panel = FPanels.at(static_cast<size_t>(index));
  if (panel.Width == width)
    return;
  panel.Width = width;
  Changed();
}

QRect TStatusBar::PanelRect(int index) const
{
  int left = 0;
  for (int i = 0; i < index; ++i)
    left += FPanels[static_cast<size_t>(i)].Width;
  const int right = index == PanelCount() - 1 ? width() : left + FPanels.at(static_cast<size_t>(index)).Width;
  return QRect(QPoint(left, 0), QPoint(std::max(left, right) - 1, height() - 1));
}

int TStatusBar::WidthToShowAll() const
{
  int left = 0;
  for (int i = 0; i + 1 < PanelCount(); ++i)
    left += FPanels[static_cast<size_t>(i)].Width;
  const QString& last = FPanels.back().Text;
  if (last.isEmpty())
    return left + FPanels.back().Width;
  // The text's room in a panel as paintEvent frames it, and the grip over the bar's right end.
  return left + QFontMetrics(font()).horizontalAdvance(last) + kTextMargin + FGrip->width();
}

void TStatusBar::BeginUpdate()
{
  if (FUpdateDepth++ == 0)
    FTagAtBegin = Tag;
}

void TStatusBar::EndUpdate()
{
  if (FUpdateDepth == 0)
    return;
  if (--FUpdateDepth == 0 && (FPending || Tag != FTagAtBegin)) {
    FPending = false;
    update();
  }
}

void TStatusBar::Changed()
{
  if (FUpdateDepth > 0)
    FPending = true;
  else
    update();
}

void TStatusBar::resizeEvent(QResizeEvent*)
{
  FGrip->move(width() - FGrip->width(), height() - FGrip->height());
}

void TStatusBar::paintEvent(QPaintEvent*)
{
  ++FPaintCount;
  QPainter painter(this);
  const QColor face = palette().color(QPalette::Button);
  painter.fillRect(rect(), face);
  for (int i = 0; i < PanelCount(); ++i) {
    const QRect r = PanelRect(i);
    if (r.width() <= 0)
      continue;
    const TStatusPanel& panel = FPanels[static_cast<size_t>(i)];
    if (panel.OwnerDraw) {
      if (OnDrawPanel) {
        painter.save();
        // The handler draws at fixed places; what would spill past the panel is cut off.
        painter.setClipRect(r);
        painter.setFont(font());
        painter.setBrush(face);
        painter.setPen(palette().color(QPalette::WindowText));
        OnDrawPanel(this, i, r, painter);
        painter.restore();
      }
      continue;
    }
    // A lowered frame, the text left-aligned inside it (kTextMargin in all).
    const QRect frame = r.adjusted(0, 2, -2, 0);
    qDrawShadePanel(&painter, frame, palette(), true, 1);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(frame.adjusted(2, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, panel.Text);
  }
}
