#pragma once
#include <QObject>
#include <QSize>

class QAction;
class QScrollArea;
class TImage;

// The size a picture is shown at to fit an area: its own when it fits, else scaled down to the
// largest size that fits with its aspect kept (never below 1 by 1).
QSize FittedSize(const QSize& Picture, const QSize& Area);

// Natural size or fit to the window for the picture in its scrolling area. Natural size is the
// default and leaves the area as it is; fitting scales a frame larger than the visible area down
// into it, with no scroll bars, centres it, and follows every new frame and every resize. Only
// what is shown changes: the bitmap keeps its full size for copying and saving.
class TPictureFit : public QObject
{
  Q_OBJECT
public:
  // Adds the two choices to the area's context menu as a pair of which one is chosen, "Ajuster à
  // la fenêtre" with Ctrl+F, which switches between them.
  TPictureFit(QScrollArea* Area, TImage* Image);

  bool Fit() const { return FFit; }
  void SetFit(bool fit);

  QAction* ActualSizeAction() const { return FActualSize; }
  QAction* FitAction() const { return FFitAction; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Apply();

  QScrollArea* FArea;
  TImage* FImage;
  QAction* FActualSize;
  QAction* FFitAction;
  bool FFit = false;
  bool FApplying = false;
};
