#pragma once
// The window's side of an export: the question before replacing files and the progress dialog.

#include <QString>
#include <cstdint>
#include <string>

#include "export/ExportFrames.h"

class QWidget;

// Asks "Remplacer les N fichiers existants ?" in a modal box captioned "Confirmation" with the
// buttons "OK" and "Annuler"; true only for OK.
bool ConfirmReplaceFiles(int Count, QWidget* Parent);

// What the progress dialog says after Done files of Total: "Exportation des images… 12 / 300",
// and on a second line the name part of NextFile, the file being made, when it is given.
QString ExportProgressText(int32_t Done, int32_t Total, const std::string& NextFile);

// The end of the export command: asks once when some of the files exist, then writes them with
// ExportFrames on a thread of its own, under a modal progress dialog whose "Annuler" stops the
// export (the window's events go on meanwhile). Without that question, no file is replaced, also
// one that appears meanwhile. Returns the
// sentence to show when the export failed, empty otherwise (written, declined or cancelled).
std::string ConfirmAndExport(const TExportRequest& Request, QWidget* Parent);
