#include "app/PictureFit.h"

#include <QAction>
#include <QActionGroup>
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
  // Two ways of showing one picture: the menu marks them as a choice of one.
  auto* choice = new QActionGroup(this);
  choice->setExclusive(true);
  FActualSize = choice->addAction(QStringLiteral("Taille réelle"));
  FActualSize->setCheckable(true);
  FActualSize->setChecked(true);
  FFitAction = choice->addAction(QStringLiteral("Ajuster à la fenêtre"));
  FFitAction->setCheckable(true);
  FFitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  FFitAction->setShortcutContext(Qt::WindowShortcut);
  connect(FActualSize, &QAction::triggered, this, [this] { SetFit(false); });
  connect(FFitAction, &QAction::triggered, this, [this] { SetFit(true); });
  // Ctrl+F switches between the two, where the menu's choice only ever chooses.
  FFitAction->installEventFilter(this);
  FArea->addAction(FActualSize);
  FArea->addAction(FFitAction);
  FArea->setContextMenuPolicy(Qt::ActionsContextMenu);
  FArea->viewport()->installEventFilter(this);
  FImage->installEventFilter(this);
}

void TPictureFit::SetFit(bool fit)
{
  FFit = fit;
  (fit ? FFitAction : FActualSize)->setChecked(true);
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
  // A fitted picture sits in the middle of the area, as viewers show one; the natural size keeps
  // the picture at the area's top-left corner.
  FArea->setAlignment(FFit ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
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
  if (watched == FFitAction && event->type() == QEvent::Shortcut) {
    SetFit(!FFit);
    return true;
  }
  // A new frame is sized to its natural size by the list's handler, and the area changes with the
  // window: either way a fitted picture is fitted again.
  if (FFit && event->type() == QEvent::Resize && (watched == FImage || watched == FArea->viewport()))
    Apply();
  return QObject::eventFilter(watched, event);
}
