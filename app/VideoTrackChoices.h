#pragma once
#include <QObject>
#include <functional>
#include <string>

class QActionGroup;
class QMenu;
class QWidget;

// The picture's "Piste vidéo" submenu in its context menu: the open file's video tracks (cover
// pictures aside), the one on show checked; the first is the one a file opens with.
class TVideoTrackChoices : public QObject
{
  Q_OBJECT
public:
  // Adds the submenu to the end of Area's context menu (its actions), disabled until Fill.
  explicit TVideoTrackChoices(QWidget* Area);

  // Lists the video tracks of Video, Shown checked; an empty name empties the submenu. Enabled when
  // there is another track to choose.
  void Fill(const std::string& Video, int Shown);
  // Checks track Shown again (after a choice that was not followed).
  void Check(int Shown);

  // Runs with the track (from 0) the user chose, when it is not the one on show.
  std::function<void(int)> OnChoose;

  QMenu* Menu() const { return FMenu; }

private:
  QMenu* FMenu;
  QActionGroup* FGroup;
  int FShown = 0;
};
