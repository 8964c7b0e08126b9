#include "app/MarkingController.h"

#include <QAction>
#include <QDialog>
#include <QSettings>
#include <QShortcut>
#include <QWidget>
#include <algorithm>

#include "app/CheckListBox.h"
#include "app/KeyFramePreviews.h"
#include "app/MarkDialog.h"
#include "app/MarkProgress.h"
#include "app/MarkingHost.h"
#include "app/ScrubBar.h"
#include "app/WindowCommand.h"
#include "video/FrameMarking.h"
#include "video/FrameTime.h"
#include "video/KeyFrames.h"
#include "video/TimeText.h"

namespace {

const QString kReplaceKey = QStringLiteral("Cocher/Remplacer");

} // namespace

TMarkingController::TMarkingController(const TMarkingHost& Host, TScrubBar& Bar, TScrubPreview& Preview)
    : FHost(Host), FBar(Bar), FPreview(Preview)
{
  QWidget* window = FHost.Window;
  FMarkAction = MakeWindowCommand(window, QStringLiteral("Cocher…"), QStringLiteral("MarkAction"),
                                  [this] { MarkFramesClick(); }, QKeySequence(Qt::CTRL | Qt::Key_K));
  FClearAllAction = MakeWindowCommand(window, QStringLiteral("Tout décocher"), QStringLiteral("ClearAllAction"),
                                      [this] { ClearAllMarks(); });

  auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right), window);
  QObject::connect(next, &QShortcut::activated, window, [this] { NextKeyFrameClick(); });
  auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left), window);
  QObject::connect(previous, &QShortcut::activated, window, [this] { PrevKeyFrameClick(); });
}

TMarkingController::~TMarkingController() = default;

void TMarkingController::ShowKeyFrames()
{
  StopPreviews();
  TCheckListBox* list = FHost.Rows;
  const TVideoStream stream = FHost.Video();
  FKeyFrames = GetKeyFrames(stream);
  const int32_t count = list->Count();
  if (stream && count > 0) {
    // Marked only where they say something: not where every frame is one.
    const bool all = static_cast<int64_t>(FKeyFrames.size()) >= count;
    list->Model().SetKeyFrames([this, all](int row) {
      return !all && std::binary_search(FKeyFrames.begin(), FKeyFrames.end(), row);
    });
    FBar.SetVideo(count, FKeyFrames);
    FHost.ScrubBarShown(true);
    StartPreviews();
  } else {
    list->Model().SetKeyFrames({});
    FBar.SetVideo(0, {});
    FHost.ScrubBarShown(false);
    FPreview.hide();
  }
}

void TMarkingController::StartPreviews()
{
  FPreviews = std::make_unique<TKeyFramePreviews>(FHost.Video(), FHost.Window, [this](int32_t key) {
    // A preview that has come while the pointer still shows its moment.
    if (key == FHoverKey && FHoverRow >= 0 && FPreview.isVisible())
      Hover(FHoverRow, FBar.XOf(FHoverRow));
  });
  // The first preview sets the decoder going (its threads, its memory) while nobody waits.
  if (!FKeyFrames.empty())
    FPreviews->Preview(FKeyFrames.front());
}

void TMarkingController::StopPreviews()
{
  FPreviews.reset();
  FHoverKey = FHoverRow = -1;
  FPreview.hide();
}

void TMarkingController::MarkFramesClick()
{
  TCheckListBox* list = FHost.Rows;
  if (!FHost.Video() || list->Count() == 0)
    return;
  TMarkDialog dialog(FHost.Window, list->Count(),
                     [this](const TGoToTarget& target) { return FHost.RowOf(target); });
  dialog.SetReplace(FReplace);
  if (dialog.exec() != QDialog::Accepted)
    return;
  FReplace = dialog.Replace();
  if (dialog.Action() == TMarkDialog::ClearAll)
    ClearAllMarks();
  else
    MarkRows(dialog.Rule(), dialog.Span(), FReplace);
}

bool TMarkingController::MarkRows(const TMarkRule& Rule, const TRowSpan& Span, bool Replace)
{
  TCheckListBox* list = FHost.Rows;
  if (!FHost.Video() || list->Count() == 0)
    return false;
  const TMarkResult found = RunMarking(FHost.Window, FHost.Video(), Rule, {Span});
  if (found.Cancelled || found.Failed)
    return false;
  // Checked as by the program: no frame goes to the clipboard, as "Exporter" writes them later.
  // The rows checked before go only once the rule's are found: "Annuler" leaves them.
  if (Replace)
    list->Model().UncheckAll();
  list->Model().CheckRows(std::vector<int>(found.Rows.begin(), found.Rows.end()));
  FHost.ChecksEdited();
  return true;
}

void TMarkingController::ClearAllMarks()
{
  FHost.Rows->Model().UncheckAll();
  FHost.ChecksEdited();
}

void TMarkingController::NextKeyFrameClick()
{
  const int32_t at = FHost.Rows->ItemIndex();
  auto it = std::upper_bound(FKeyFrames.begin(), FKeyFrames.end(), at);
  if (it != FKeyFrames.end())
    FHost.MakeCurrent(*it);
}

void TMarkingController::PrevKeyFrameClick()
{
  const int32_t at = FHost.Rows->ItemIndex();
  auto it = std::lower_bound(FKeyFrames.begin(), FKeyFrames.end(), at);
  if (it != FKeyFrames.begin())
    FHost.MakeCurrent(*(it - 1));
}

void TMarkingController::Drag(int32_t Row)
{
  if (!FHost.Video() || Row < 0 || Row >= FHost.Rows->Count())
    return;
  // The highlight and the time follow the drag at once; the picture is the nearest key frame's,
  // which decodes in the time of one frame, until the drag rests on the row.
  const int32_t key = KeyFrameAtOrBefore(FKeyFrames, Row);
  FHost.DraggedTo(Row, key >= 0 ? key : Row);
}

void TMarkingController::DragEnd(int32_t Row)
{
  // The row's own frame, as a click on it shows it.
  FHost.MakeCurrent(Row);
}

void TMarkingController::Hover(int32_t Row, int X)
{
  const TVideoStream stream = FHost.Video();
  if (!stream || !FPreviews)
    return;
  FHoverRow = Row;
  FHoverKey = KeyFrameAtOrBefore(FKeyFrames, Row);
  const QImage picture = FHoverKey >= 0 ? FPreviews->Preview(FHoverKey) : QImage();
  const QString time = QString::fromStdString(FrameTimeText(GetVideoFrameTime(stream, Row)));
  const QPoint anchor = FBar.mapTo(FBar.parentWidget(), QPoint(X, 0));
  FPreview.ShowAt(anchor, picture, time);
}

void TMarkingController::Leave()
{
  FPreview.hide();
  FHoverKey = FHoverRow = -1;
}

void TMarkingController::Restore(QSettings& Settings)
{
  FReplace = Settings.value(kReplaceKey, false).toBool();
}

void TMarkingController::Remember(QSettings& Settings) const
{
  Settings.setValue(kReplaceKey, FReplace);
}
