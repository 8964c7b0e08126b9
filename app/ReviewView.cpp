/*
 * Shows the checked rows as a grid of pictures with row number and time. The view owns the picture
 * maker and lends it to the model, which asks it for a picture when the grid draws an item; a
 * finished picture comes back through PictureReady as a redraw. Unchecking does not alter the
 * model directly: it goes out through OnUncheck, and the shorter list returns through SetRows.
 * Forget must run while the stream is still open.
 */
#include "app/ReviewView.h"

#include <QLabel>
#include <QListView>
#include <QColor>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/KeyFramePreviews.h"
#include "video/FrameTime.h"
#include "video/TimeText.h"

namespace {

const QSize kPictureSize(TKeyFramePreviews::Width, TKeyFramePreviews::Width * 9 / 16);
const QSize kItemSize(TKeyFramePreviews::Width + 16, TKeyFramePreviews::Width * 9 / 16 + 56);

} // namespace

int TCheckedRowsModel::rowCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

QVariant TCheckedRowsModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid() || index.row() >= rowCount())
    return {};
  const int32_t row = FRows[static_cast<size_t>(index.row())];
  switch (role) {
  case Qt::DisplayRole:
    // Rows count from 0 and the names from 1, so row 41 reads Image42; the sum is made in 64 bits
    // so that the largest int32_t cannot overflow. Without a stream, -1 stands in for the time.
    return QStringLiteral("Image%1\n%2")
        .arg(int64_t {row} + 1)
        .arg(QString::fromStdString(FrameTimeText(FStream ? GetVideoFrameTime(FStream, row) : -1)));
  case Qt::DecorationRole: {
    // Asked for while the view shows the item: only the pictures in sight are made. Until its
    // picture comes, a grey place of its size keeps the grid still.
    const QImage picture = FPictures ? FPictures->Preview(row) : QImage();
    if (!picture.isNull())
      return QPixmap::fromImage(picture);
    QPixmap waiting(kPictureSize);
    waiting.fill(QColor(200, 200, 200));
    return waiting;
  }
  case PictureRole: return FPictures ? FPictures->Preview(row) : QImage();
  case Qt::SizeHintRole: return kItemSize;
  case Qt::CheckStateRole: return Qt::Checked;
  case Qt::UserRole: return row;
  default: return {};
  }
}

Qt::ItemFlags TCheckedRowsModel::flags(const QModelIndex& index) const
{
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
}

bool TCheckedRowsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  if (!index.isValid() || role != Qt::CheckStateRole || value.toInt() != Qt::Unchecked)
    return false;
  // The list is changed; its change comes back here through SetRows.
  if (OnUncheck)
    OnUncheck(RowAt(index.row()));
  // OnUncheck may reset the model before it returns, so index must not be used past that call.
  return true;
}

void TCheckedRowsModel::SetRows(std::vector<int32_t> Rows, TVideoStream Stream, TKeyFramePreviews* Pictures)
{
  beginResetModel();
  FRows = std::move(Rows);
  FStream = Stream;
  FPictures = Pictures;
  endResetModel();
}

void TCheckedRowsModel::PictureReady()
{
  // An empty model has no last index to name. Otherwise the whole range is announced, whichever
  // picture came, and the view asks again only for the items it draws.
  if (!FRows.empty())
    emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

int32_t TCheckedRowsModel::RowAt(int Index) const
{
  return Index >= 0 && Index < rowCount() ? FRows[static_cast<size_t>(Index)] : -1;
}

TReviewView::TReviewView(QWidget* parent) : QWidget(parent, Qt::Window)
{
  setObjectName(QStringLiteral("ReviewView"));
  setWindowTitle(QStringLiteral("Revue des cases cochées"));
  auto* layout = new QVBoxLayout(this);
  Summary = new QLabel(this);
  Summary->setObjectName(QStringLiteral("ReviewSummary"));
  layout->addWidget(Summary);
  Grid = new QListView(this);
  Grid->setObjectName(QStringLiteral("ReviewGrid"));
  Grid->setViewMode(QListView::IconMode);
  Grid->setResizeMode(QListView::Adjust);
  Grid->setMovement(QListView::Static);
  Grid->setUniformItemSizes(true);
  Grid->setIconSize(kPictureSize);
  Grid->setGridSize(kItemSize);
  Grid->setSpacing(4);
  Grid->setWordWrap(true);
  Grid->setModel(&FModel);
  layout->addWidget(Grid);
  // A click on a picture, not on its box, goes to its row.
  connect(Grid, &QListView::clicked, this, [this](const QModelIndex& index) {
    // An invalid index has row -1, for which RowAt gives -1; that must not reach OnGoTo.
    if (OnGoTo && index.isValid())
      OnGoTo(FModel.RowAt(index.row()));
  });
  FModel.OnUncheck = [this](int32_t row) {
    if (OnUncheck)
      OnUncheck(row);
  };
  resize(4 * kItemSize.width() + 40, 3 * kItemSize.height() + 60);
}

TReviewView::~TReviewView()
{
  // Members are destroyed in reverse order, the picture maker before the model, so the model's
  // pointer to it is cleared first.
  Forget();
}

void TReviewView::SetRows(const std::vector<int32_t>& Rows, TVideoStream Stream)
{
  if (Stream != FStream)
    Forget();
  FStream = Stream;
  if (FStream && !FPictures)
    FPictures = std::make_unique<TKeyFramePreviews>(FStream, this, [this](int32_t) { FModel.PictureReady(); });
  FModel.SetRows(FStream ? Rows : std::vector<int32_t>(), FStream, FPictures.get());
  // %2 is filled in both places at once: 1 row gives "1 case cochée", 3 rows give "3 cases
  // cochées".
  Summary->setText(Rows.empty() ? QStringLiteral("Aucune case cochée.")
                                : QStringLiteral("%1 case%2 cochée%2 ; un clic sur une image va à sa ligne, sa case la "
                                                 "décoche.")
                                      .arg(Rows.size())
                                      .arg(Rows.size() > 1 ? QStringLiteral("s") : QString()));
}

void TReviewView::Forget()
{
  // The model lets go of its bare pointer before the picture maker is destroyed, so a redraw
  // cannot reach a dead object.
  FModel.SetRows({}, nullptr, nullptr);
  FPictures.reset();
  FStream = nullptr;
}
