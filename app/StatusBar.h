#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QPainter;
class QSizeGrip;

// One panel of the status bar.
struct TStatusPanel
{
  int Width = 50;
  QString Text;
  bool OwnerDraw = false;
};

// The status bar: panels side by side from the left, each as wide as its Width, the last reaching
// to the right end; a size grip at the right. Owner-drawn panels are painted by OnDrawPanel.
// Changes made between BeginUpdate and EndUpdate are shown together, with one repaint.
class TStatusBar : public QWidget
{
  Q_OBJECT
public:
  explicit TStatusBar(QWidget* parent = nullptr);

  int PanelCount() const { return static_cast<int>(FPanels.size()); }
  const TStatusPanel& Panel(int index) const { return FPanels.at(static_cast<size_t>(index)); }
  void SetPanelText(int index, const QString& text);
  void SetPanelWidth(int index, int width);

  // The panel's rectangle in the bar's coordinates.
  QRect PanelRect(int index) const;
  // The least width at which the bar shows every panel's text whole, the last one's beside the
  // size grip.
  int WidthToShowAll() const;

  int Tag = 0;

  // A change of Tag made inside the batch is shown at its end too.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return FUpdateDepth > 0; }

  // Paints an owner-drawn panel: the painter comes with the bar's font and a solid brush of the
  // button-face colour; Rect is the panel's rectangle.
  std::function<void(TStatusBar* StatusBar, int Panel, const QRect& Rect, QPainter& Canvas)> OnDrawPanel;

  // How many times the bar has repainted, for tests of the batch mode.
  int PaintCount() const { return FPaintCount; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void Changed();

  std::vector<TStatusPanel> FPanels;
  int FUpdateDepth = 0;
  bool FPending = false;
  int FTagAtBegin = 0;
  int FPaintCount = 0;
  QSizeGrip* FGrip;
};

// A batch of panel changes for the lifetime of the object: it ends also when an error leaves the
// scope.
class TStatusBarBatch
{
public:
  explicit TStatusBarBatch(TStatusBar& bar) : FBar(bar) { FBar.BeginUpdate(); }
  ~TStatusBarBatch() { FBar.EndUpdate(); }
  TStatusBarBatch(const TStatusBarBatch&) = delete;
  TStatusBarBatch& operator=(const TStatusBarBatch&) = delete;

private:
  TStatusBar& FBar;
};
