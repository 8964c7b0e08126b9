#pragma once
#include <QObject>
#include <functional>

#include "engine/picture/PictureOptions.h"

class QAction;
class QSettings;
class QWidget;

// The picture's own choices in its context menu, after the ways of showing it: "Pixels stockés"
// (the pixels as the file stores them, neither turned nor scaled) and "Désentrelacer", two check
// items, both off until the user turns them on, and kept between runs.
class TPictureChoices : public QObject
{
  Q_OBJECT
public:
  // Adds a separator and the two items to the end of Area's context menu (its actions).
  explicit TPictureChoices(QWidget* Area);

  // The options the items say, DeepColour never set.
  TPictureOptions Options() const;
  // Checks the items as Options say, without running OnChanged.
  void SetOptions(const TPictureOptions& Options);
  // Runs after the user (or a test, through the actions) turned an item on or off.
  std::function<void()> OnChanged;

  // The items as Settings keep them (both off when it keeps nothing), without running OnChanged.
  void Restore(QSettings& Settings);
  void Remember(QSettings& Settings) const;

  QAction* StoredPixelsAction() const { return FStoredPixels; }
  QAction* DeinterlaceAction() const { return FDeinterlace; }

private:
  QAction* FStoredPixels;
  QAction* FDeinterlace;
};
