#include "app/Dialogs.h"

#include <QFileDialog>

QStringList TOpenDialog::NameFilters() const
{
  QStringList filters;
  const QStringList parts = Filter.split(QLatin1Char('|'));
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    const QString pattern = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
    // Qt reads the patterns from the last parenthesis group of a name filter.
    if (description.endsWith(QLatin1Char(')')) && description.contains(QStringLiteral("(") + pattern + QStringLiteral(")")))
      filters << description;
    else
      filters << description + QStringLiteral(" (") + pattern + QStringLiteral(")");
  }
  return filters;
}

void TOpenDialog::Prepare(QFileDialog& dialog)
{
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
}

bool TOpenDialog::Execute(QWidget* parent)
{
  QFileDialog dialog(parent);
  dialog.setObjectName(FName);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  Prepare(dialog);
  const QStringList filters = NameFilters();
  dialog.setNameFilters(filters);
  if (FilterIndex >= 1 && FilterIndex <= filters.size())
    dialog.selectNameFilter(filters[FilterIndex - 1]);
  if (!InitialDir.isEmpty())
    dialog.setDirectory(InitialDir);
  if (!DefaultExt.isEmpty())
    dialog.setDefaultSuffix(DefaultExt);
  if (!FileName.isEmpty())
    dialog.selectFile(FileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return false;
  FileName = dialog.selectedFiles().first();
  const int chosen = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
  if (chosen >= 0)
    FilterIndex = chosen + 1;
  return true;
}

void TSavePictureDialog::Prepare(QFileDialog& dialog)
{
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
}
