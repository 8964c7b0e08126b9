/*
 * Carries the choices of the save and export dialogs between their fields and QSettings. What the
 * two dialogs share goes through ReadFileChoices and WriteFileChoices under separate groups, so
 * each keeps its own qualities; the fields only the export has are handled here. Reading has to
 * come before a dialog is shown, as the export dialog fills its widgets from these fields.
 */
#include "app/ExportChoices.h"

#include <QSettings>

#include "app/Dialogs.h"
#include "app/ExportDialog.h"

namespace {

const QString kExportPattern = QStringLiteral("Export/NamePattern");
const QString kExportWidth = QStringLiteral("Export/MaxWidth");
const QString kExportHeight = QStringLiteral("Export/MaxHeight");
const QString kExportManifest = QStringLiteral("Export/Manifest");
const QString kExportFolder = QStringLiteral("Export/Folder");

// Value is both the fallback and the result: a missing or non-numeric entry leaves ok false. An
// out-of-range number is dropped, not clamped, so 70000 against a High of 65535 changes nothing.
void ReadNumber(QSettings& Settings, const QString& Key, int Low, int High, int& Value)
{
  bool ok = false;
  const int read = Settings.value(Key).toInt(&ok);
  if (ok && read >= Low && read <= High)
    Value = read;
}

} // namespace

void ReadSaveChoices(QSettings& Settings, TSavePictureDialog& Save, TExportDialog& Export)
{
  ReadFileChoices(Settings, QStringLiteral("Save"), Save);
  ReadFileChoices(Settings, QStringLiteral("Export"), Export);
  ReadNumber(Settings, kExportWidth, 0, 65535, Export.MaxWidth);
  ReadNumber(Settings, kExportHeight, 0, 65535, Export.MaxHeight);
  const QString pattern = Settings.value(kExportPattern).toString();
  if (!pattern.isEmpty())
    Export.NamePattern = pattern;
  // Asked first because a missing value converts to false and would override the field's own.
  if (Settings.contains(kExportManifest))
    Export.Manifest = Settings.value(kExportManifest).toBool();
  const QString folder = Settings.value(kExportFolder).toString();
  if (!folder.isEmpty())
    Export.Folder = folder;
}

void WriteSaveChoices(QSettings& Settings, const TSavePictureDialog& Save, const TExportDialog& Export)
{
  WriteFileChoices(Settings, QStringLiteral("Save"), Save);
  WriteFileChoices(Settings, QStringLiteral("Export"), Export);
  Settings.setValue(kExportPattern, Export.NamePattern);
  Settings.setValue(kExportWidth, Export.MaxWidth);
  Settings.setValue(kExportHeight, Export.MaxHeight);
  Settings.setValue(kExportManifest, Export.Manifest);
  // With no folder named, the one stored earlier stays.
  if (!Export.Folder.isEmpty())
    Settings.setValue(kExportFolder, Export.Folder);
}
