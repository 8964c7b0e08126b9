#include "app/CheckListBox.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <stdexcept>

int TFrameListModel::rowCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : static_cast<int>(FChecks.size());
}

QVariant TFrameListModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid() || index.row() >= rowCount())
    return {};
  switch (role) {
  case Qt::DisplayRole:
    return QStringLiteral("Image%1").arg(index.row() + 1);
  case Qt::CheckStateRole:
    return FChecks[static_cast<size_t>(index.row())] ? Qt::Checked : Qt::Unchecked;
  case KeyFrameRole:
    return FIsKeyFrame && FIsKeyFrame(index.row());
  case Qt::ToolTipRole:
    if (FIsKeyFrame && FIsKeyFrame(index.row()))
      return QStringLiteral("Image clé : la vidéo la décode sans les images d'avant "
                            "(Ctrl+Droite et Ctrl+Gauche vont à la suivante et à la précédente)");
    return {};
  default:
    return {};
  }
}

Qt::ItemFlags TFrameListModel::flags(const QModelIndex& index) const
{
  if (!index.isValid())
    return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

bool TFrameListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= rowCount())
    return false;
  // Two states only: any toggle alternates.
  (void)value;
  const int row = index.row();
  FChecks[static_cast<size_t>(row)] = !FChecks[static_cast<size_t>(row)];
  emit dataChanged(index, index, {Qt::CheckStateRole});
  emit UserToggled(row);
  return true;
}

void TFrameListModel::Fill(int Count)
{
  // The rows are made before the reset begins, so that running out of memory for them leaves
  // the list as it was. A reset once begun is ended on every way out, also when an observer of
  // its start raises: an unended reset leaves the views waiting for rows that never come.
  std::vector<bool> checks(static_cast<size_t>(std::max(Count, 0)), false);
  try {
    beginResetModel();
  } catch (...) {
    endResetModel();
    throw;
  }
  FChecks.swap(checks);
  endResetModel();
}

bool TFrameListModel::Checked(int row) const
{
  return row >= 0 && row < rowCount() && FChecks[static_cast<size_t>(row)];
}

void TFrameListModel::SetChecked(int row, bool checked)
{
  if (row < 0 || row >= rowCount() || FChecks[static_cast<size_t>(row)] == checked)
    return;
  FChecks[static_cast<size_t>(row)] = checked;
  const QModelIndex at = index(row);
  emit dataChanged(at, at, {Qt::CheckStateRole});
}

void TFrameListModel::CheckRows(const std::vector<int>& Rows)
{
  for (const int row : Rows)
    if (row >= 0 && row < rowCount())
      FChecks[static_cast<size_t>(row)] = true;
  if (!Rows.empty() && rowCount() > 0)
    emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
}

void TFrameListModel::UncheckAll()
{
  std::fill(FChecks.begin(), FChecks.end(), false);
  if (rowCount() > 0)
    emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
}

void TFrameListModel::SetKeyFrames(std::function<bool(int)> IsKeyFrame)
{
  FIsKeyFrame = std::move(IsKeyFrame);
  if (rowCount() > 0)
    emit dataChanged(index(0), index(rowCount() - 1), {KeyFrameRole, Qt::ToolTipRole});
}

int TFrameListModel::CheckedCount() const
{
  return static_cast<int>(std::count(FChecks.begin(), FChecks.end(), true));
}

std::vector<int32_t> TFrameListModel::CheckedRows() const
{
  std::vector<int32_t> rows;
  for (size_t row = 0; row < FChecks.size(); ++row)
    if (FChecks[row])
      rows.push_back(static_cast<int32_t>(row));
  return rows;
}

namespace {

// Rows 13 pixels high; a key frame's row has a small diamond after its name.
class RowDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    QStyledItemDelegate::paint(painter, option, index);
    if (!index.data(TFrameListModel::KeyFrameRole).toBool())
      return;
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    const int x = text.left() + item.fontMetrics.horizontalAdvance(item.text) + 6;
    const int y = text.center().y();
    const QPoint diamond[] = {{x, y - 3}, {x + 3, y}, {x, y + 3}, {x - 3, y}};
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(item.state & QStyle::State_Selected ? item.palette.highlightedText()
                                                          : QBrush(QColor(0x1f, 0x6f, 0xc0)));
    painter->drawPolygon(diamond, 4);
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(13);
    return size;
  }
};

} // namespace

TCheckListBox::TCheckListBox(QWidget* parent) : QListView(parent)
{
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setItemDelegate(new RowDelegate(this));
  setModel(&FModel);
  connect(&FModel, &TFrameListModel::UserToggled, this, [this](int) { emit OnClickCheck(); });
}

TTooManyRows::TTooManyRows(int Count)
    : std::runtime_error("La liste ne peut pas afficher autant d'images"), Count(Count)
{
}

int TCheckListBox::ItemIndex() const
{
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TCheckListBox::SetItemIndex(int row)
{
  FProgramChange = true;
  if (row < 0 || row >= Count())
    setCurrentIndex(QModelIndex());
  else
    setCurrentIndex(FModel.index(row));
  FProgramChange = false;
}

void TCheckListBox::Fill(int Count)
{
  if (Count > MaxCount)
    throw TTooManyRows(Count);
  FProgramChange = true;
  FModel.Fill(Count);
  FProgramChange = false;
}

void TCheckListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
  QListView::currentChanged(current, previous);
  if (!FProgramChange && current.isValid() && current != previous)
    emit OnClick();
}

void TCheckListBox::focusInEvent(QFocusEvent* event)
{
  // Qt makes the first row current when a list without one takes the focus; ours stays without
  // a current row until the user picks one.
  const bool hadCurrent = currentIndex().isValid();
  FProgramChange = true;
  QListView::focusInEvent(event);
  if (!hadCurrent && currentIndex().isValid())
    setCurrentIndex(QModelIndex());
  FProgramChange = false;
}

void TCheckListBox::mousePressEvent(QMouseEvent* event)
{
  // A press on a row's box makes that row current first, so that the check event sees the row
  // whose box was clicked as the current one, with its frame shown. (Qt leaves the current row
  // where it was when the press lands on the box.)
  if (event->button() == Qt::LeftButton) {
    const QModelIndex pressed = indexAt(event->position().toPoint());
    if (pressed.isValid() && pressed != currentIndex())
      setCurrentIndex(pressed);
  }
  QListView::mousePressEvent(event);
}
