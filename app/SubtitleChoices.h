#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QActionGroup;
class QMenu;
class QWidget;
class SubtitleOverlay;

// The picture's "Sous-titres" submenu in its context menu: "Aucun" (the default) and each
// subtitle track of the open video, then the subtitle files beside it that share its name. The
// choice holds for the open file only; a track that cannot be read is said once and leaves "Aucun".
class TSubtitleChoices : public QObject
{
  Q_OBJECT
public:
  // Adds the submenu to the end of Area's context menu (its actions), disabled until Fill.
  explicit TSubtitleChoices(QWidget* Area);

  // Lists the tracks and side files of Video, "Aucun" chosen; an empty name empties the submenu.
  void Fill(const std::string& Video);

  // The subtitle chosen, read once; empty for "Aucun".
  std::shared_ptr<SubtitleOverlay> Overlay() const { return FOverlay; }
  // Why the chosen subtitle is not drawn as it should (a font missing), the first time; empty
  // otherwise.
  QString TakeProblem();

  // Runs after the user chose another item (or a test, through the actions).
  std::function<void()> OnChanged;
  // Runs with a French reason when the chosen track cannot be read.
  std::function<void(const QString&)> OnProblem;

  QMenu* Menu() const { return FMenu; }

private:
  void Choose(QAction* Item);

  QMenu* FMenu;
  QAction* FMenuAction;
  QActionGroup* FGroup;
  QAction* FNone = nullptr;
  std::string FVideo;
  std::shared_ptr<SubtitleOverlay> FOverlay;
};
