#pragma once
// "Revue des cases cochées": the checked rows as a grid of their pictures, each with its row and
// time, in a window beside the main one. A click on a picture goes to its row; its box unchecks
// it; the grid follows the checks as they change.

#include <QAbstractListModel>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "video/VideoStream.h"

class QListView;
class QLabel;
class TKeyFramePreviews;

// The checked rows as the grid shows them: "Image42" and its time, its picture once made (asked
// for when the view first needs it), a box that is checked.
class TCheckedRowsModel : public QAbstractListModel
{
  Q_OBJECT
public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // A box cleared by the user: OnUncheck(row of the list).
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // The rows of Stream (may be nullptr) now checked, ascending; pictures are made through
  // Pictures (nullptr: none).
  void SetRows(std::vector<int32_t> Rows, TVideoStream Stream, TKeyFramePreviews* Pictures);
  // A picture has been made: the items showing it are drawn again.
  void PictureReady();
  int32_t RowAt(int Index) const;
  // The item's picture as made (a null picture until then).
  static constexpr int PictureRole = Qt::UserRole + 1;

  std::function<void(int32_t Row)> OnUncheck;

private:
  std::vector<int32_t> FRows;
  TVideoStream FStream = nullptr;
  TKeyFramePreviews* FPictures = nullptr;
};

class TReviewView : public QWidget
{
  Q_OBJECT
public:
  explicit TReviewView(QWidget* parent);
  ~TReviewView() override;

  // Shows the checked Rows of Stream (nullptr: none open). A new stream starts its pictures
  // afresh; the same stream keeps those already made.
  void SetRows(const std::vector<int32_t>& Rows, TVideoStream Stream);
  // Lets go of the stream's pictures: called before the stream closes.
  void Forget();

  TCheckedRowsModel& Model() { return FModel; }
  QListView* Grid = nullptr;
  QLabel* Summary = nullptr;

  std::function<void(int32_t Row)> OnGoTo;
  std::function<void(int32_t Row)> OnUncheck;

private:
  TCheckedRowsModel FModel;
  std::unique_ptr<TKeyFramePreviews> FPictures;
  TVideoStream FStream = nullptr;
};
