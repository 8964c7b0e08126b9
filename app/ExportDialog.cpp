#include "app/ExportDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

bool TExportDialog::Execute(QWidget* Parent)
{
  QDialog dialog(Parent);
  dialog.setObjectName(QStringLiteral("ExportDialog"));
  dialog.setWindowTitle(QStringLiteral("Exporter les images cochées"));

  auto* folder = new QLineEdit(Folder, &dialog);
  folder->setObjectName(QStringLiteral("ExportFolder"));
  folder->setMinimumWidth(280);
  auto* browse = new QPushButton(QStringLiteral("Parcourir…"), &dialog);
  browse->setObjectName(QStringLiteral("ExportBrowse"));
  browse->setAutoDefault(false);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folder, 1);
  folderRow->addWidget(browse);

  auto* type = new QComboBox(&dialog);
  type->setObjectName(QStringLiteral("ExportType"));
  type->addItems({QStringLiteral("JPEG Image File (*.jpg)"), QStringLiteral("Bitmaps (*.bmp)"),
                  QStringLiteral("PNG Image File (*.png)"), QStringLiteral("PNG 16 bits (*.png)")});
  type->setCurrentIndex(TypeIndex >= 1 && TypeIndex <= 4 ? TypeIndex - 1 : 0);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
  auto updateOk = [buttons, folder] { buttons->button(QDialogButtonBox::Ok)->setEnabled(!folder->text().isEmpty()); };
  updateOk();
  QObject::connect(folder, &QLineEdit::textChanged, &dialog, updateOk);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, folder] {
    QFileDialog chooser(&dialog, QStringLiteral("Dossier d'exportation"), folder->text());
    chooser.setObjectName(QStringLiteral("ExportFolderDialog"));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
      folder->setText(chooser.selectedFiles().first());
  });

  auto* form = new QFormLayout(&dialog);
  form->addRow(QStringLiteral("Dossier :"), folderRow);
  form->addRow(QStringLiteral("Type :"), type);
  form->addRow(buttons);

  if (dialog.exec() != QDialog::Accepted || folder->text().isEmpty())
    return false;
  Folder = folder->text();
  TypeIndex = type->currentIndex() + 1;
  return true;
}
