/*
 * Keeps a submenu of the open file's video tracks and reports the user's choice of another one.
 * Fill rebuilds the entries, each carrying its track index from 0; a click goes through the
 * exclusive group to OnChoose. Opening the track is left to that handler, and Check puts the mark
 * back when the choice is not followed.
 */
#include "app/VideoTrackChoices.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QWidget>

#include "engine/subtitles/SubtitleTracks.h"

TVideoTrackChoices::TVideoTrackChoices(QWidget* Area) : QObject(Area)
{
  FMenu = new QMenu(QStringLiteral("Piste vidéo"), Area);
  FMenu->setObjectName(QStringLiteral("VideoTrackMenu"));
  FMenu->menuAction()->setObjectName(QStringLiteral("VideoTrackMenuAction"));
  FMenu->menuAction()->setEnabled(false);
  FGroup = new QActionGroup(this);
  FGroup->setExclusive(true);
  connect(FGroup, &QActionGroup::triggered, this, [this](QAction* Item) {
    const int track = Item->data().toInt();
    // The track already on show can be clicked too, and must not be opened again.
    if (track != FShown && OnChoose)
      OnChoose(track);
  });
  Area->addAction(FMenu->menuAction());
}

void TVideoTrackChoices::Fill(const std::string& Video, int Shown)
{
  FShown = Shown;
  for (QAction* item : FGroup->actions()) {
    FGroup->removeAction(item);
    delete item;
  }
  FMenu->clear();
  const auto tracks = Video.empty() ? std::vector<TMediaTrack> {} : ListVideoTracks(Video);
  for (size_t k = 0; k < tracks.size(); ++k) {
    // Numbered from 1 for the user, while the item's data counts from 0.
    QString text = QStringLiteral("Piste %1 : %2 %3x%4")
                       .arg(k + 1)
                       .arg(QString::fromStdString(tracks[k].Codec))
                       .arg(tracks[k].Width)
                       .arg(tracks[k].Height);
    if (!tracks[k].Language.empty())
      text += QStringLiteral(" ") + QString::fromStdString(tracks[k].Language);
    if (!tracks[k].Title.empty())
      text += QStringLiteral(" — ") + QString::fromStdString(tracks[k].Title);
    QAction* item = FMenu->addAction(text);
    item->setCheckable(true);
    item->setChecked(static_cast<int>(k) == Shown);
    item->setData(static_cast<int>(k));
    FGroup->addAction(item);
  }
  FMenu->menuAction()->setEnabled(tracks.size() > 1);
}

void TVideoTrackChoices::Check(int Shown)
{
  // setChecked does not emit triggered, so OnChoose does not run from here.
  for (QAction* item : FGroup->actions())
    item->setChecked(item->data().toInt() == Shown);
}
