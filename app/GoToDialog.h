#pragma once
#include <QDialog>
#include <cstdint>
#include <functional>

#include "app/GoTo.h"

class QLabel;
class QLineEdit;

// "Aller à": one field for a row number or a time. OK closes it only on text that names a row;
// other text is told so under the field and the dialog stays.
class TGoToDialog : public QDialog
{
  Q_OBJECT
public:
  // Resolve turns a parsed target into a row index, -1 when it names none.
  TGoToDialog(QWidget* parent, std::function<int32_t(const TGoToTarget&)> Resolve);

  // The row chosen, valid after the dialog was accepted.
  int32_t Row() const { return FRow; }

  QLineEdit* Edit() const { return FEdit; }
  QLabel* Error() const { return FError; }

  void accept() override;

private:
  std::function<int32_t(const TGoToTarget&)> FResolve;
  QLineEdit* FEdit;
  QLabel* FError;
  int32_t FRow = -1;
};
