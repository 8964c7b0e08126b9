// The main window's additions for finding a moment and marking rows by rule: "Cocher", the key
// frames of the list, and the scrub bar under the picture with its previews.

#include <QAction>
#include <QMenu>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/CheckListBox.h"
#include "app/KeyFramePreviews.h"
#include "app/MarkDialog.h"
#include "app/MarkProgress.h"
#include "app/ReviewView.h"
#include "app/ScrubBar.h"
#include "app/FrameTimePanel.h"
#include "app/Unit1.h"
#include "app/WindowPlacement.h"
#include "video/FrameLoader.h"
#include "video/FrameMarking.h"
#include "video/FrameTime.h"
#include "video/KeyFrames.h"
#include "video/TimeText.h"

QWidget* TForm1::CreatePictureColumn()
{
  auto* column = new QWidget(Splitter1);
  column->setObjectName(QStringLiteral("PictureColumn"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ScrollBox1->setParent(column);
  layout->addWidget(ScrollBox1, 1);
  ScrubBar1 = new TScrubBar(column);
  // Shown while a video is open: there is nothing to scrub through otherwise.
  ScrubBar1->hide();
  layout->addWidget(ScrubBar1);
  ScrubPreview1 = new TScrubPreview(column);
  ScrubBar1->OnDrag = [this](int32_t row) { ScrubBar1Drag(row); };
  ScrubBar1->OnDragEnd = [this](int32_t row) { ScrubBar1DragEnd(row); };
  ScrubBar1->OnHover = [this](int32_t row, int x) { ScrubBar1Hover(row, x); };
  ScrubBar1->OnLeave = [this] {
    ScrubPreview1->hide();
    FHoverKey = FHoverRow = -1;
  };
  return column;
}

void TForm1::CreateMarkingCommands()
{
  auto* mark = new QAction(QStringLiteral("Cocher…"), this);
  mark->setObjectName(QStringLiteral("MarkAction"));
  mark->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  mark->setShortcutContext(Qt::WindowShortcut);
  connect(mark, &QAction::triggered, this, [this] { MarkFramesClick(); });
  addAction(mark);
  auto* clear = new QAction(QStringLiteral("Tout décocher"), this);
  clear->setObjectName(QStringLiteral("ClearAllAction"));
  connect(clear, &QAction::triggered, this, [this] { ClearAllMarks(); });

  const std::vector<QAction*> review = CreateReviewCommands();
  CheckListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(CheckListBox1, &QWidget::customContextMenuRequested, this, [this, mark, clear, review](const QPoint& at) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ListMenu"));
    mark->setEnabled(CheckListBox1->Count() > 0);
    clear->setEnabled(FSelCount > 0);
    menu.addAction(mark);
    menu.addAction(clear);
    menu.addSeparator();
    for (QAction* action : review) {
      action->setEnabled(FStream != nullptr);
      menu.addAction(action);
    }
    menu.exec(CheckListBox1->viewport()->mapToGlobal(at));
    for (QAction* action : review)
      action->setEnabled(true);
    // Ctrl+K stays with the window whatever the menu showed; "Cocher" itself asks for a video.
    mark->setEnabled(true);
    clear->setEnabled(true);
  });

  auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right), this);
  connect(next, &QShortcut::activated, this, [this] { NextKeyFrameClick(); });
  auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left), this);
  connect(previous, &QShortcut::activated, this, [this] { PrevKeyFrameClick(); });
}

void TForm1::ShowKeyFrames()
{
  StopPreviews();
  FKeyFrames = GetKeyFrames(FStream);
  const int32_t count = CheckListBox1->Count();
  if (FStream && count > 0) {
    // Marked only where they say something: not where every frame is one.
    const bool all = static_cast<int64_t>(FKeyFrames.size()) >= count;
    CheckListBox1->Model().SetKeyFrames([this, all](int row) {
      return !all && std::binary_search(FKeyFrames.begin(), FKeyFrames.end(), row);
    });
    ScrubBar1->SetVideo(count, FKeyFrames);
    ShowScrubBar(true);
    StartPreviews();
  } else {
    CheckListBox1->Model().SetKeyFrames({});
    ScrubBar1->SetVideo(0, {});
    ShowScrubBar(false);
    ScrubPreview1->hide();
  }
}

void TForm1::StartPreviews()
{
  FPreviews = std::make_unique<TKeyFramePreviews>(FStream, this, [this](int32_t key) {
    // A preview that has come while the pointer still shows its moment.
    if (key == FHoverKey && FHoverRow >= 0 && ScrubPreview1->isVisible())
      ScrubBar1Hover(FHoverRow, ScrubBar1->XOf(FHoverRow));
  });
  // The first preview sets the decoder going (its threads, its memory) while nobody waits.
  if (!FKeyFrames.empty())
    FPreviews->Preview(FKeyFrames.front());
}

void TForm1::ShowScrubBar(bool Shown)
{
  if (ScrubBar1->isHidden() != Shown)
    return;
  ScrubBar1->setVisible(Shown);
  // A maximized or full-screen window keeps its size: the picture area gives the room.
  const bool normal = isVisible() && !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  if (Shown && normal) {
    FScrubGrowth = ScrubBar1->height();
    const QSize frame = frameGeometry().size() - size();
    resize(width(), height() + FScrubGrowth);
    KeepOnScreen(this, frame);
  } else if (!Shown && FScrubGrowth > 0) {
    if (normal)
      resize(width(), height() - FScrubGrowth);
    FScrubGrowth = 0;
  }
}

void TForm1::ForgetScrubBarHeight(QSettings& Settings) const
{
  if (FScrubGrowth <= 0 || isMaximized())
    return;
  std::optional<TWindowPlace> place = ReadWindowPlace(Settings);
  if (!place)
    return;
  place->Size.setHeight(std::max(1, place->Size.height() - FScrubGrowth));
  WriteWindowPlace(Settings, *place);
}

void TForm1::StopPreviews()
{
  FPreviews.reset();
  // The review's pictures are made from the stream too.
  if (ReviewView1)
    ReviewView1->Forget();
  FHoverKey = FHoverRow = -1;
  if (ScrubPreview1)
    ScrubPreview1->hide();
}

void TForm1::MarkFramesClick()
{
  if (!FStream || CheckListBox1->Count() == 0)
    return;
  TMarkDialog dialog(this, CheckListBox1->Count(), [this](const TGoToTarget& target) { return GoToRowIndexOf(target); });
  dialog.SetReplace(FMarkReplace);
  if (dialog.exec() != QDialog::Accepted)
    return;
  FMarkReplace = dialog.Replace();
  if (dialog.Action() == TMarkDialog::ClearAll)
    ClearAllMarks();
  else
    MarkRows(dialog.Rule(), dialog.Span(), FMarkReplace);
}

bool TForm1::MarkRows(const TMarkRule& Rule, const TRowSpan& Span, bool Replace)
{
  if (!FStream || CheckListBox1->Count() == 0)
    return false;
  const TMarkResult found = RunMarking(this, FStream, Rule, {Span});
  if (found.Cancelled || found.Failed)
    return false;
  // Checked as by the program: no frame goes to the clipboard, as "Exporter" writes them later.
  // The rows checked before go only once the rule's are found: "Annuler" leaves them.
  if (Replace)
    CheckListBox1->Model().UncheckAll();
  CheckListBox1->Model().CheckRows(std::vector<int>(found.Rows.begin(), found.Rows.end()));
  UpdateSelection();
  return true;
}

void TForm1::ClearAllMarks()
{
  CheckListBox1->Model().UncheckAll();
  UpdateSelection();
}

void TForm1::NextKeyFrameClick()
{
  const int32_t at = CheckListBox1->ItemIndex();
  auto it = std::upper_bound(FKeyFrames.begin(), FKeyFrames.end(), at);
  if (it != FKeyFrames.end())
    GoToRow(*it);
}

void TForm1::PrevKeyFrameClick()
{
  const int32_t at = CheckListBox1->ItemIndex();
  auto it = std::lower_bound(FKeyFrames.begin(), FKeyFrames.end(), at);
  if (it != FKeyFrames.begin())
    GoToRow(*(it - 1));
}

void TForm1::ScrubBar1Drag(int32_t Row)
{
  if (!FStream || Row < 0 || Row >= CheckListBox1->Count())
    return;
  // The highlight and the time follow the drag at once; the picture is the nearest key frame's,
  // which decodes in the time of one frame, until the drag rests on the row.
  CheckListBox1->SetItemIndex(Row);
  WriteFrameTime(*StatusBar1, FStream, Row);
  if (FLoader) {
    const int32_t key = KeyFrameAtOrBefore(FKeyFrames, Row);
    FLoader->Request(key >= 0 ? key : Row);
  }
}

void TForm1::ScrubBar1DragEnd(int32_t Row)
{
  // The row's own frame, as a click on it shows it.
  GoToRow(Row);
}

void TForm1::ScrubBar1Hover(int32_t Row, int X)
{
  if (!FStream || !FPreviews)
    return;
  FHoverRow = Row;
  FHoverKey = KeyFrameAtOrBefore(FKeyFrames, Row);
  const QImage picture = FHoverKey >= 0 ? FPreviews->Preview(FHoverKey) : QImage();
  const QString time = QString::fromStdString(FrameTimeText(GetVideoFrameTime(FStream, Row)));
  const QPoint anchor = ScrubBar1->mapTo(ScrubBar1->parentWidget(), QPoint(X, 0));
  ScrubPreview1->ShowAt(anchor, picture, time);
}
