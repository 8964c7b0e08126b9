/*
 * Shows the export dialog and takes back what the user chose. Execute builds the widgets anew at
 * each call from the object's fields, runs the dialog modally and copies the widgets into the
 * fields only once it is accepted. In between, one lambda keeps the preview line, the quality
 * fields and the OK button in step with the folder, pattern and type. PreviewName has to be set
 * before Execute for patterns to be checked; without it every pattern is accepted.
 */
#include "app/ExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "export/SaveCommand.h"

namespace {

// The box belongs to Dialog, which deletes it; the caller only borrows the pointer.
QSpinBox* SideBox(QDialog* Dialog, const char* Name, int Value)
{
  auto* box = new QSpinBox(Dialog);
  box->setObjectName(QString::fromLatin1(Name));
  // The range comes before the value: a new spin box ends at 99, so 1920 set first would be cut to
  // 99.
  box->setRange(0, 65535);
  // 0 is the box's lowest value: the side is then free.
  box->setSpecialValueText(QStringLiteral("libre"));
  box->setValue(Value);
  return box;
}

} // namespace

bool TExportDialog::Execute(QWidget* Parent)
{
  // Lives on the stack and owns the widgets made below, so their plain pointers hold until Execute
  // returns and none is deleted by hand.
  QDialog dialog(Parent);
  dialog.setObjectName(QStringLiteral("ExportDialog"));
  dialog.setWindowTitle(QStringLiteral("Exporter les images cochées"));

  auto* folder = new QLineEdit(Folder, &dialog);
  folder->setObjectName(QStringLiteral("ExportFolder"));
  folder->setMinimumWidth(280);
  auto* browse = new QPushButton(QStringLiteral("Parcourir…"), &dialog);
  browse->setObjectName(QStringLiteral("ExportBrowse"));
  // Push buttons in a dialog are otherwise candidates for the default button, and Enter in a text
  // field could then open the folder chooser.
  browse->setAutoDefault(false);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folder, 1);
  folderRow->addWidget(browse);

  auto* type = new QComboBox(&dialog);
  type->setObjectName(QStringLiteral("ExportType"));
  type->addItems({QStringLiteral("JPEG Image File (*.jpg)"), QStringLiteral("Bitmaps (*.bmp)"),
                  QStringLiteral("PNG Image File (*.png)"), QStringLiteral("PNG 16 bits (*.png)"),
                  QStringLiteral("WebP Image File (*.webp)"), QStringLiteral("AVIF Image File (*.avif)"),
                  QStringLiteral("JPEG XL Image File (*.jxl)")});
  // TypeIndex counts from 1 and the combo box from 0: 3 selects entry 2, "PNG Image File". A
  // number outside the list selects JPEG.
  type->setCurrentIndex(TypeIndex >= 1 && TypeIndex <= type->count() ? TypeIndex - 1 : 0);

  auto* pattern = new QLineEdit(NamePattern, &dialog);
  pattern->setObjectName(QStringLiteral("ExportNamePattern"));
  pattern->setToolTip(QStringLiteral("{nom} : le nom de la vidéo ; {image} : le numéro de l'image ({image:06} sur "
                                     "6 chiffres) ; {temps} : son heure, hh-mm-ss.mmm ; {n} : le rang dans l'export"));
  auto* preview = new QLabel(&dialog);
  preview->setObjectName(QStringLiteral("ExportNamePreview"));
  preview->setTextFormat(Qt::PlainText);
  preview->setWordWrap(true);

  // Works on a copy of the choices, so edits reach this object only through Values() at the end.
  TFileChoiceFields fields(&dialog, *this, QStringLiteral("Export"));

  auto* width = SideBox(&dialog, "ExportMaxWidth", MaxWidth);
  auto* height = SideBox(&dialog, "ExportMaxHeight", MaxHeight);
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(width);
  sizeRow->addWidget(new QLabel(QStringLiteral("x"), &dialog));
  sizeRow->addWidget(height);
  sizeRow->addWidget(new QLabel(QStringLiteral("pixels au plus, proportions gardées"), &dialog), 1);

  auto* manifest = new QCheckBox(ManifestName.isEmpty() ? QStringLiteral("Écrire un manifeste CSV")
                                                        : QStringLiteral("Écrire un manifeste CSV (%1)").arg(ManifestName),
                                 &dialog);
  manifest->setObjectName(QStringLiteral("ExportManifest"));
  manifest->setChecked(Manifest);

  auto* sheet = new QCheckBox(QStringLiteral("Une planche des images cochées au lieu des fichiers ({nom}-planche)"),
                              &dialog);
  sheet->setObjectName(QStringLiteral("ExportContactSheet"));
  sheet->setChecked(ContactSheet);
  auto* columns = new QSpinBox(&dialog);
  columns->setObjectName(QStringLiteral("ExportSheetColumns"));
  // As in SideBox, the range is set first; a SheetColumns of 0 then shows as 1 and one of 250 as
  // 100.
  columns->setRange(1, 100);
  columns->setValue(SheetColumns);
  columns->setSuffix(QStringLiteral(" par rangée"));
  auto* sheetRow = new QHBoxLayout;
  sheetRow->addWidget(sheet);
  sheetRow->addWidget(columns);
  sheetRow->addStretch(1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
  // Written by the lambda at each change and read once more after the dialog closes.
  bool patternTaken = true;
  auto update = [&, buttons, folder, pattern, preview, type] {
    QString text;
    // With no PreviewName the test stops at its first half and the pattern counts as taken.
    // Otherwise text receives the first file's name or the reason for the refusal, and the result
    // tells which of the two it is.
    patternTaken = !PreviewName || PreviewName(pattern->text(), type->currentIndex() + 1, text);
    if (PreviewName)
      preview->setText(patternTaken ? QStringLiteral("Premier fichier : %1").arg(text) : text);
    // A refusal reads as one; the name of the first file as an ordinary line.
    preview->setStyleSheet(patternTaken ? QString() : QStringLiteral("color: #b00000;"));
    // Runs for folder and pattern edits too, which does no harm: it puts back the quality already
    // kept for that type.
    fields.ShowKind(FilterKind(type->currentIndex() + 1));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!folder->text().isEmpty() && patternTaken);
  };
  // Called once by hand because no signal has fired yet; without it OK would start enabled even
  // with an empty folder.
  update();
  QObject::connect(folder, &QLineEdit::textChanged, &dialog, update);
  QObject::connect(pattern, &QLineEdit::textChanged, &dialog, update);
  QObject::connect(type, &QComboBox::currentIndexChanged, &dialog, update);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Starts from the folder typed so far. Setting the text fires textChanged, so the lambda above
  // enables OK again without a call from here.
  QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, folder] {
    QFileDialog chooser(&dialog, QStringLiteral("Dossier d'exportation"), folder->text());
    chooser.setObjectName(QStringLiteral("ExportFolderDialog"));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
      folder->setText(chooser.selectedFiles().first());
  });

  // The row layouts made without a parent are taken over by the form as they are added, and the
  // form belongs to the dialog.
  auto* form = new QFormLayout(&dialog);
  form->addRow(QStringLiteral("Dossier :"), folderRow);
  form->addRow(QStringLiteral("Type :"), type);
  form->addRow(QStringLiteral("Noms :"), pattern);
  form->addRow(QString(), preview);
  auto* qualityRow = new QHBoxLayout;
  qualityRow->addWidget(fields.Quality);
  qualityRow->addWidget(fields.Lossless);
  qualityRow->addStretch(1);
  form->addRow(fields.QualityLabel, qualityRow);
  form->addRow(QStringLiteral("Taille max :"), sizeRow);
  form->addRow(QString(), fields.Metadata);
  form->addRow(QString(), manifest);
  form->addRow(QString(), sheetRow);
  form->addRow(buttons);

  // The folder and pattern are tested again besides the disabled OK, so the fields never receive
  // an empty folder or a refused pattern. On this return they all keep their former values.
  if (dialog.exec() != QDialog::Accepted || folder->text().isEmpty() || !patternTaken)
    return false;
  Folder = folder->text();
  TypeIndex = type->currentIndex() + 1;
  NamePattern = pattern->text();
  // The cast assigns just the base part, the qualities and the two flags; the export's own fields
  // are set one by one around it.
  static_cast<TFileChoices&>(*this) = fields.Values();
  MaxWidth = width->value();
  MaxHeight = height->value();
  Manifest = manifest->isChecked();
  ContactSheet = sheet->isChecked();
  SheetColumns = columns->value();
  return true;
}
