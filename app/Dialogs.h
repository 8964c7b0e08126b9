#pragma once
#include <QString>
#include <QStringList>
#include <memory>

#include "app/FileChoices.h"

class QFileDialog;
class QWidget;

// An open-file dialog described by its settings, shown by Execute. The filter is written as pairs
// "description|pattern|description|pattern"; FilterIndex counts its entries from 1.
class TOpenDialog
{
public:
  explicit TOpenDialog(QString name) : FName(std::move(name)) {}
  virtual ~TOpenDialog() = default;

  QString Filter;
  int FilterIndex = 1;
  QString InitialDir;
  QString FileName;
  QString DefaultExt;

  // Shows the dialog modally; true when the user chose a file (FileName, FilterIndex updated).
  bool Execute(QWidget* parent);

  // The filter as Qt's name filters, one per entry.
  QStringList NameFilters() const;

protected:
  virtual void Prepare(QFileDialog& dialog);

private:
  QString FName;
};

// The save dialog for pictures: a save dialog that asks nothing about replacing files itself and
// appends no extension, with a pane beside the files that previews the picture file under the
// cursor and its size in pixels, and under the file type the quality of the type chosen, "Sans
// perte" and "Métadonnées" (see TFileChoiceFields; the filter's entries are FilterKind's). The
// choices are the fields' values once the dialog is accepted.
class TSavePictureDialog : public TOpenDialog, public TFileChoices
{
public:
  using TOpenDialog::TOpenDialog;
  ~TSavePictureDialog() override;

  // The preview pane's side in pixels; pictures are scaled down to fit, never up.
  static constexpr int PreviewSide = 150;

protected:
  void Prepare(QFileDialog& dialog) override;

private:
  std::unique_ptr<TFileChoiceFields> FFields; // those of the dialog being shown
};
