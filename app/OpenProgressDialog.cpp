/*
 * Follows an open through Report, which FScope holds as its callback and whose false result asks
 * the open to stop. Nothing shows before DelayMs; after that the dialog is created once and events
 * are handled between reports, which is how a press of the button gets noticed.
 */
#include "app/OpenProgressDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <algorithm>

namespace {

// Events are handled this often while the dialog shows: the window repaints, the button answers.
constexpr qint64 kEventsEveryMs = 40;
constexpr int kSteps = 1000;

} // namespace

TOpenProgressDialog::TOpenProgressDialog(QWidget* Owner, const QString& FileName)
  : FOwner(Owner), FFileName(FileName),
    FScope([this](int64_t done, int64_t total) { return Report(done, total); })
{
  FClock.start();
}

TOpenProgressDialog::~TOpenProgressDialog()
{
  // The QPointer is null if the owner has already destroyed the dialog, and deleting null does
  // nothing.
  delete FDialog.data();
}

bool TOpenProgressDialog::Report(int64_t Done, int64_t Total)
{
  if (FCancelled)
    return false;
  const qint64 now = FClock.elapsed();
  if (now < DelayMs)
    return true;
  if (!FDialog) {
    FDialog = new QProgressDialog(QStringLiteral("Ouverture de « %1 »…").arg(QFileInfo(FFileName).fileName()),
                                  QStringLiteral("Annuler"), 0, kSteps, FOwner);
    FDialog->setObjectName(QStringLiteral("OpenProgressDialog"));
    FDialog->setWindowTitle(QStringLiteral("Stillcut"));
    // Modal, so that no other action (another open, a save) starts inside this one.
    FDialog->setWindowModality(Qt::ApplicationModal);
    // Without these two settings, reaching the maximum would reset and hide the dialog while the
    // open may still be running.
    FDialog->setAutoClose(false);
    FDialog->setAutoReset(false);
    FDialog->setMinimumDuration(0);
    FDialog->show();
    // Backdated by one interval so that the test below passes at once and the new dialog is
    // painted on this very call.
    FLastEvents = now - kEventsEveryMs;
  }
  if (now - FLastEvents >= kEventsEveryMs) {
    FLastEvents = now;
    if (Total > 0)
      FDialog->setValue(static_cast<int>(std::clamp<int64_t>(Done, 0, Total) * kSteps / Total));
    QApplication::processEvents();
  }
  // Handling events can destroy the dialog, so the pointer is tested again; a dialog that is gone
  // counts as cancelled.
  if (!FDialog || FDialog->wasCanceled())
    FCancelled = true;
  return !FCancelled;
}
