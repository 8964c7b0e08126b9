#include "app/PictureFit.h"

#include <QAction>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "app/Image.h"

QSize FittedSize(const QSize& Picture, const QSize& Area)
{
  if (Picture.width() <= Area.width() && Picture.height() <= Area.height())
    return Picture;
  QSize fitted = Picture.scaled(Area.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
  return fitted.expandedTo(QSize(1, 1));
}

TPictureFit::TPictureFit(QScrollArea* Area, TImage* Image) : QObject(Area), FArea(Area), FImage(Image)
{
  FActualSize = new QAction(QStringLiteral("Taille réelle"), this);
  FActualSize->setCheckable(true);
  FActualSize->setChecked(true);
  FFitAction = new QAction(QStringLiteral("Ajuster à la fenêtre"), this);
  FFitAction->setCheckable(true);
  FFitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  FFitAction->setShortcutContext(Qt::WindowShortcut);
  connect(FActualSize, &QAction::triggered, this, [this] { SetFit(false); });
  connect(FFitAction, &QAction::triggered, this, [this](bool checked) { SetFit(checked); });
  FArea->addAction(FActualSize);
  FArea->addAction(FFitAction);
  FArea->setContextMenuPolicy(Qt::ActionsContextMenu);
  FArea->viewport()->installEventFilter(this);
  FImage->installEventFilter(this);
}

void TPictureFit::SetFit(bool fit)
{
  FFit = fit;
  FActualSize->setChecked(!fit);
  FFitAction->setChecked(fit);
  Apply();
}

void TPictureFit::Apply()
{
  if (FApplying)
    return;
  FApplying = true;
  const Qt::ScrollBarPolicy bars = FFit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
  FArea->setHorizontalScrollBarPolicy(bars);
  FArea->setVerticalScrollBarPolicy(bars);
  FImage->SetStretch(FFit);
  // Without a picture the image keeps its size, as after a failed open.
  // What shows now: fitting never waits for a frame still being decoded.
  if (const QImage* shown = FImage->Showing()) {
    const QSize natural = shown->size();
    FImage->resize(FFit ? FittedSize(natural, FArea->viewport()->size()) : natural);
  }
  FApplying = false;
}

bool TPictureFit::eventFilter(QObject* watched, QEvent* event)
{
  // A new frame is sized to its natural size by the list's handler, and the area changes with the
  // window: either way a fitted picture is fitted again.
  if (FFit && event->type() == QEvent::Resize && (watched == FImage || watched == FArea->viewport()))
    Apply();
  return QObject::eventFilter(watched, event);
}
