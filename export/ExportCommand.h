#pragma once
// The window's side of an export: the question before replacing files and the progress dialog.

#include <string>

#include "export/ExportFrames.h"

class QWidget;

// Asks "Remplacer les N fichiers existants ?" in a modal box captioned "Confirmation" with the
// buttons "OK" and "Annuler"; true only for OK.
bool ConfirmReplaceFiles(int Count, QWidget* Parent);

// The end of the export command: asks once when some of the files exist, then writes them with
// ExportFrames under a modal progress dialog whose "Annuler" stops the export. Returns the
// sentence to show when the export failed, empty otherwise (written, declined or cancelled).
std::string ConfirmAndExport(const TExportRequest& Request, QWidget* Parent);
