/*
 * Builds the contact sheet's dialog: the constructor creates the controls, gives them their
 * starting values and wires the few reactions between them. No sheet is written here. Accepting or
 * cancelling only ends the dialog, and the choices stay in the public controls for the caller to
 * read. Those controls are children of the dialog, so the pointers hold only while it lives.
 */
#include "app/SheetDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "export/ContactSheet.h"

namespace {

QSpinBox* Count(QWidget* parent, const char* name, int low, int high, int value)
{
  auto* edit = new QSpinBox(parent);
  edit->setObjectName(QString::fromLatin1(name));
  // The range goes first because a spin box clamps a value to the range in force, 0 to 99 at the
  // start: 200 set before it would stay at 99.
  edit->setRange(low, high);
  edit->setValue(value);
  return edit;
}

} // namespace

TSheetDialog::TSheetDialog(QWidget* parent, int Checked, const QString& Path) : QDialog(parent)
{
  setObjectName(QStringLiteral("SheetDialog"));
  setWindowTitle(QStringLiteral("Planche"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);

  // The two buttons share the dialog as parent, which makes them exclusive: checking one clears
  // the other.
  CheckedButton = new QRadioButton(QStringLiteral("les images cochées (%1)").arg(Checked), this);
  CheckedButton->setObjectName(QStringLiteral("SheetCheckedButton"));
  SpreadButton = new QRadioButton(QStringLiteral("des images réparties sur la vidéo"), this);
  SpreadButton->setObjectName(QStringLiteral("SheetSpreadButton"));
  CheckedButton->setEnabled(Checked > 0);
  (Checked > 0 ? CheckedButton : SpreadButton)->setChecked(true);
  form->addRow(QStringLiteral("Images :"), CheckedButton);
  form->addRow(QString(), SpreadButton);

  auto* grid = new QHBoxLayout;
  ColumnsEdit = Count(this, "SheetColumnsEdit", 1, 100, 4);
  ColumnsEdit->setSuffix(QStringLiteral(" colonnes"));
  RowsEdit = Count(this, "SheetRowsEdit", 1, 100, 5);
  RowsEdit->setSuffix(QStringLiteral(" rangées"));
  // The rows of checked frames are as many as they need.
  connect(SpreadButton, &QRadioButton::toggled, RowsEdit, &QSpinBox::setEnabled);
  // The toggled signal comes only with a change, and the button got its state before the
  // connection, so the starting state is set by hand.
  RowsEdit->setEnabled(SpreadButton->isChecked());
  grid->addWidget(ColumnsEdit);
  grid->addWidget(RowsEdit);
  form->addRow(QStringLiteral("Disposition :"), grid);
  TileWidthEdit = Count(this, "SheetTileWidthEdit", 60, 1920, kDefaultTileWidth);
  TileWidthEdit->setSuffix(QStringLiteral(" pixels"));
  form->addRow(QStringLiteral("Largeur d'une case :"), TileWidthEdit);

  auto* file = new QHBoxLayout;
  PathEdit = new QLineEdit(Path, this);
  PathEdit->setObjectName(QStringLiteral("SheetPathEdit"));
  PathEdit->setMinimumWidth(320);
  auto* browse = new QPushButton(QStringLiteral("Parcourir…"), this);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Enregistrer la planche"), PathEdit->text(),
                                                        QStringLiteral("JPEG (*.jpg);;PNG (*.png);;Bitmap (*.bmp)"));
    // An empty name means the file chooser was cancelled: the path already in the field stays.
    if (!chosen.isEmpty())
      PathEdit->setText(chosen);
  });
  file->addWidget(PathEdit);
  file->addWidget(browse);
  form->addRow(QStringLiteral("Fichier :"), file);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // button() returns null for a button the box was not made with, so these lines depend on the
  // flags above.
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Enregistrer"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}
