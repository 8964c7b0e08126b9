#pragma once
#include <QLabel>
#include <QTimer>

class TStatusBar;

// A line laid over the status bar for a few seconds ("Enregistré : /chemin/clip_00001.jpg"); the
// panels show again when it goes.
class TStatusMessage : public QLabel
{
  Q_OBJECT
public:
  explicit TStatusMessage(TStatusBar* Bar);

  // Shows Text over the bar's panels, its size grip left free, for Milliseconds.
  void Show(const QString& Text, int Milliseconds = 4000);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void Place();

  TStatusBar* FBar;
  QTimer FTimer;
};
