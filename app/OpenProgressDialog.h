#pragma once
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <cstdint>

#include "engine/OpenProgress.h"

class QProgressDialog;
class QWidget;

// While it lives, an open that takes longer than half a second shows how far it has come in a
// modal dialog with "Annuler"; the windows repaint meanwhile, and no other action can start.
// "Annuler" asks the open to stop, which then fails.
class TOpenProgressDialog
{
public:
  TOpenProgressDialog(QWidget* Owner, const QString& FileName);
  ~TOpenProgressDialog();
  TOpenProgressDialog(const TOpenProgressDialog&) = delete;
  TOpenProgressDialog& operator=(const TOpenProgressDialog&) = delete;

  // True once the user pressed "Annuler".
  bool Cancelled() const { return FCancelled; }

  // How long an open runs before the dialog shows, in milliseconds.
  static constexpr int DelayMs = 500;

private:
  bool Report(int64_t Done, int64_t Total);

  QWidget* FOwner;
  QString FFileName;
  QElapsedTimer FClock;
  qint64 FLastEvents = 0;
  QPointer<QProgressDialog> FDialog;
  bool FCancelled = false;
  OpenProgressScope FScope;
};
