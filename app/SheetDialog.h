#pragma once
// "Planche": the contact sheet's choices in the window: columns and rows, the width of a tile,
// the checked rows or rows spread over the video, and the file it is saved to.

#include <QDialog>

class QLineEdit;
class QRadioButton;
class QSpinBox;

class TSheetDialog : public QDialog
{
  Q_OBJECT
public:
  // Checked: how many rows are checked (with none, the sheet spreads its rows); Path: the file
  // proposed.
  TSheetDialog(QWidget* parent, int Checked, const QString& Path);

  QSpinBox* ColumnsEdit;
  QSpinBox* RowsEdit;
  QSpinBox* TileWidthEdit;
  QRadioButton* CheckedButton; // "les images cochées"
  QRadioButton* SpreadButton;  // "des images réparties sur la vidéo"
  QLineEdit* PathEdit;
};
