/*
 * Builds the subtitle submenu and turns the chosen item into an overlay. Fill stores a
 * TSubtitleItem in each item it makes; the group's triggered signal hands the item to Choose,
 * which loads the overlay, keeps it in FOverlay and calls OnChanged. Fill drops the overlay
 * without calling OnChanged.
 */
#include "app/SubtitleChoices.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QWidget>

#include "engine/subtitles/SubtitleOverlay.h"
#include "engine/subtitles/SubtitleTracks.h"

namespace {

// What an item stands for: a track of the video (from 0), or a file beside it.
struct TSubtitleItem
{
  // -1 with an empty File stands for "Aucun"; a File that is not empty takes precedence over
  // Track.
  int Track = -1;
  std::string File;
};

} // namespace

Q_DECLARE_METATYPE(TSubtitleItem)

TSubtitleChoices::TSubtitleChoices(QWidget* Area) : QObject(Area)
{
  FMenu = new QMenu(QStringLiteral("Sous-titres"), Area);
  FMenu->setObjectName(QStringLiteral("SubtitleMenu"));
  FMenuAction = FMenu->menuAction();
  FMenuAction->setObjectName(QStringLiteral("SubtitleMenuAction"));
  FMenuAction->setEnabled(false);
  FGroup = new QActionGroup(this);
  FGroup->setExclusive(true);
  // The triggered signal does not come from setChecked, so checking "Aucun" in code never runs
  // Choose.
  connect(FGroup, &QActionGroup::triggered, this, [this](QAction* Item) { Choose(Item); });
  Area->addAction(FMenuAction);
}

void TSubtitleChoices::Fill(const std::string& Video)
{
  FVideo = Video;
  FOverlay.reset();
  // actions() returns a list of its own, so removing items from the group does not disturb the
  // loop.
  for (QAction* item : FGroup->actions()) {
    FGroup->removeAction(item);
    delete item;
  }
  FMenu->clear();
  // The old "Aucun" was deleted above; the pointer would dangle when Video is empty and the
  // function returns early.
  FNone = nullptr;
  FMenuAction->setEnabled(!Video.empty());
  if (Video.empty())
    return;
  FNone = FMenu->addAction(QStringLiteral("Aucun"));
  FNone->setObjectName(QStringLiteral("SubtitleNoneAction"));
  FNone->setCheckable(true);
  FNone->setChecked(true);
  FNone->setData(QVariant::fromValue(TSubtitleItem {}));
  FGroup->addAction(FNone);
  const auto tracks = ListSubtitleTracks(Video);
  for (size_t k = 0; k < tracks.size(); ++k) {
    // The captions count from 1 and the stored tracks from 0: "Piste 1" holds Track 0.
    QString text = QStringLiteral("Piste %1").arg(k + 1);
    const std::string described = DescribeTrack(tracks[k]);
    if (!described.empty())
      text += QStringLiteral(" : ") + QString::fromStdString(described);
    QAction* item = FMenu->addAction(text);
    item->setCheckable(true);
    item->setData(QVariant::fromValue(TSubtitleItem {static_cast<int>(k), {}}));
    FGroup->addAction(item);
  }
  const auto files = SidecarSubtitleFiles(Video);
  if (!files.empty())
    FMenu->addSeparator();
  for (const std::string& file : files) {
    QAction* item = FMenu->addAction(QFileInfo(QFile::decodeName(QByteArray::fromStdString(file))).fileName());
    item->setCheckable(true);
    item->setData(QVariant::fromValue(TSubtitleItem {-1, file}));
    FGroup->addAction(item);
  }
}

void TSubtitleChoices::Choose(QAction* Item)
{
  const TSubtitleItem what = Item->data().value<TSubtitleItem>();
  std::shared_ptr<SubtitleOverlay> overlay;
  if (what.Track >= 0 || !what.File.empty()) {
    std::string error;
    {
      // A track is read in whole, which takes a moment for a long film: the cursor says so.
      struct WaitCursor
      {
        WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~WaitCursor() { QApplication::restoreOverrideCursor(); }
      } waiting;
      // A side file is loaded under its own name with track 0, a track of the video under FVideo.
      overlay = what.File.empty() ? SubtitleOverlay::Load(FVideo, what.Track, error)
                                  : SubtitleOverlay::Load(what.File, 0, error);
    }
    // The wait cursor is already restored here. After a failure the overlay stays null, as for
    // "Aucun", and the code below still runs, so a subtitle chosen before is dropped.
    if (!overlay) {
      if (FNone)
        FNone->setChecked(true);
      if (OnProblem)
        OnProblem(QString::fromStdString(error));
    }
  }
  // Two null overlays are equal: going from "Aucun" to a track that fails to load does not call
  // OnChanged.
  if (overlay == FOverlay)
    return;
  FOverlay = std::move(overlay);
  if (OnChanged)
    OnChanged();
}

QString TSubtitleChoices::TakeProblem()
{
  return FOverlay ? QString::fromStdString(FOverlay->TakeProblem()) : QString();
}
