#pragma once
// The choices of "Sauver" and "Exporter" that a user makes once and expects back at the next
// run: the quality of each type, lossless files and metadata for each, the export's folder,
// names, largest size and manifest.

class QSettings;
class TExportDialog;
class TSavePictureDialog;

// Fills the dialogs from Settings; a value missing or out of range leaves the dialog's own.
void ReadSaveChoices(QSettings& Settings, TSavePictureDialog& Save, TExportDialog& Export);
// Keeps the dialogs' choices in Settings.
void WriteSaveChoices(QSettings& Settings, const TSavePictureDialog& Save, const TExportDialog& Export);
