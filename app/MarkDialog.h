#pragma once
#include <QDialog>
#include <cstdint>
#include <functional>

#include "app/GoTo.h"
#include "video/FrameMarking.h"

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// "Cocher": the rule that chooses the rows to check (every N rows, every N seconds, the shot
// changes with the shortest shot, the distinct pictures, each with its value), whether the
// sharpest frame about each moment takes its place, the part of the video it looks in (two
// row numbers or times, as "Aller à" reads them), or "Tout décocher". OK closes it only on a part
// that names rows; otherwise the reason shows under the fields and the dialog stays.
class TMarkDialog : public QDialog
{
  Q_OBJECT
public:
  // Resolve turns a parsed target into a row index, -1 when it names none; Count is the rows.
  TMarkDialog(QWidget* parent, int32_t Count, std::function<int32_t(const TGoToTarget&)> Resolve);

  enum TAction { Mark, ClearAll };
  // What was chosen, valid after the dialog was accepted.
  TAction Action() const { return FAction; }
  TMarkRule Rule() const;
  TRowSpan Span() const { return FSpan; }
  // Whether the rows found replace the rows checked now (true) or are added to them.
  bool Replace() const;
  void SetReplace(bool Replace);

  // The controls, for tests.
  QRadioButton* EveryRowsButton;
  QRadioButton* EverySecondsButton;
  QRadioButton* ScenesButton;
  QRadioButton* DistinctButton;
  QSpinBox* RowsEdit;
  QDoubleSpinBox* SecondsEdit;
  QSpinBox* SceneSensitivityEdit;
  QDoubleSpinBox* MinShotEdit; // the shortest shot, in seconds
  QSpinBox* DistinctSensitivityEdit;
  QCheckBox* SharpestBox;      // the sharpest frame about each moment
  QCheckBox* PartBox;
  QLineEdit* FromEdit;
  QLineEdit* ToEdit;
  QLabel* ErrorLabel;
  QRadioButton* AddButton;     // "s'ajoutent aux cases cochées"
  QRadioButton* ReplaceButton; // "remplacent les cases cochées"
  QPushButton* ClearAllButton;

  void accept() override;

private:
  // The row a bound's text names: Empty for an empty text; -1 with the reason in Why otherwise.
  int32_t BoundRow(const QLineEdit* Edit, int32_t Empty, QString& Why) const;

  int32_t FCount;
  std::function<int32_t(const TGoToTarget&)> FResolve;
  TAction FAction = Mark;
  TRowSpan FSpan;
};
