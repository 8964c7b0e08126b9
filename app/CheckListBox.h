#pragma once
#include <QAbstractListModel>
#include <QListView>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

// The list's refusal of more rows than it can show; Count is how many were asked for.
class TTooManyRows : public std::runtime_error
{
public:
  explicit TTooManyRows(int Count);
  const int Count;
};

// The rows of the frame list: row i reads "Image" + (i + 1) and has one check bit. No object is
// made per row, so a list of a million frames costs a million bits.
class TFrameListModel : public QAbstractListModel
{
  Q_OBJECT
public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // The view's way in: a toggle made by the user. Raises UserToggled after the change.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Replaces every row by Count unchecked rows, in one reset.
  void Fill(int Count);
  bool Checked(int row) const;
  // Sets a mark from code: the view repaints, no event is raised.
  void SetChecked(int row, bool checked);
  int CheckedCount() const;
  // The checked rows (from 0), ascending.
  std::vector<int32_t> CheckedRows() const;
  // Checks the rows (from 0) from code, in one repaint; no event is raised.
  void CheckRows(const std::vector<int>& Rows);
  // Clears every mark from code, in one repaint; no event is raised.
  void UncheckAll();
  // Which rows are key frames (none without it); their rows say so in KeyFrameRole and a tooltip.
  void SetKeyFrames(std::function<bool(int)> IsKeyFrame);
  // A row's data in this role: true for a key frame.
  static constexpr int KeyFrameRole = Qt::UserRole + 1;

signals:
  void UserToggled(int row);

private:
  std::vector<bool> FChecks;
  std::function<bool(int)> FIsKeyFrame;
};

// The frame list: a check box per row, one current row. OnClick follows a change of the current
// row by the user, OnClickCheck a toggle of a mark by the user (mouse on the box, or space on the
// current row). Changes made by the program raise neither.
class TCheckListBox : public QListView
{
  Q_OBJECT
public:
  explicit TCheckListBox(QWidget* parent = nullptr);

  int Count() const { return FModel.rowCount(); }
  // Index of the current row, -1 with none.
  int ItemIndex() const;
  void SetItemIndex(int row);
  bool Checked(int row) const { return FModel.Checked(row); }
  void SetChecked(int row, bool checked) { FModel.SetChecked(row, checked); }
  // The most rows the list can show: Qt lays the rows out in a 32-bit range of pixels, 13 a row.
  static constexpr int MaxCount = 2147483647 / 13;
  // Removes every row and adds Count rows "Image1" ... in one batch; no row is current after it.
  // More than MaxCount rows are refused with TTooManyRows, and the list is left as it was.
  void Fill(int Count);
  void Clear() { Fill(0); }
  TFrameListModel& Model() { return FModel; }

signals:
  void OnClick();
  void OnClickCheck();

protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  TFrameListModel FModel;
  bool FProgramChange = false;
};
