/*
 * Puts the user's two decisions around ExportFrames: whether to replace files, settled before
 * anything is written, and whether to go on, polled from the progress callback. It all runs on the
 * calling thread, which must be the GUI thread.
 */
#include "export/ExportCommand.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

bool ConfirmReplaceFiles(int Count, QWidget* Parent)
{
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmation"),
                  QStringLiteral("Remplacer les %1 fichiers existants ?").arg(Count),
                  QMessageBox::Ok | QMessageBox::Cancel, Parent);
  box.setObjectName(QStringLiteral("ConfirmReplaceFiles"));
  box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  box.button(QMessageBox::Cancel)->setText(QStringLiteral("Annuler"));
  box.setDefaultButton(QMessageBox::Ok);
  // Escape or closing the box counts as Cancel, so both give false.
  return box.exec() == QMessageBox::Ok;
}

std::string ConfirmAndExport(const TExportRequest& Request, QWidget* Parent)
{
  const size_t existing = ExistingExportFiles(Request).size();
  if (existing > 0 && !ConfirmReplaceFiles(static_cast<int>(existing), Parent))
    return {};
  const int total = static_cast<int>(Request.Rows.size());
  QProgressDialog progress(QStringLiteral("Exportation des images…"), QStringLiteral("Annuler"), 0, total, Parent);
  progress.setObjectName(QStringLiteral("ExportProgress"));
  progress.setWindowTitle(QStringLiteral("Exporter"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  // By default, reaching the maximum would reset and hide the dialog; this way it stays until the
  // function returns.
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setValue(0);
  // The frames are decoded on this thread: events are handled between two frames, so the
  // dialog repaints and "Annuler" is seen.
  const TExportResult result = ExportFrames(Request, [&progress](int32_t Done, int32_t) {
    // Done counts files written, not frames decoded, so the bar trails the decoder.
    progress.setValue(Done);
    QCoreApplication::processEvents();
    return !progress.wasCanceled();
  });
  // Also empty after a cancel, since ExportFrames then leaves Failure unset.
  return result.Failure;
}
