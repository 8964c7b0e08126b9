/*
 * Two check items in a widget's context menu carry the user's picture options, and their checked
 * state is where these options are held: Options reads it, SetOptions writes it, and Restore and
 * Remember move it from and to QSettings. A user's choice reaches the owner through OnChanged,
 * while changes made by code stay silent. The object is a child of Area and is deleted with it.
 */
#include "app/PictureChoices.h"

#include <QAction>
#include <QSettings>
#include <QWidget>

namespace {

const QString kStoredPixels = QStringLiteral("Picture/StoredPixels");
const QString kDeinterlace = QStringLiteral("Picture/Deinterlace");

} // namespace

TPictureChoices::TPictureChoices(QWidget* Area) : QObject(Area)
{
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  FStoredPixels = new QAction(QStringLiteral("Pixels stockés"), this);
  FStoredPixels->setObjectName(QStringLiteral("StoredPixelsAction"));
  FStoredPixels->setCheckable(true);
  FDeinterlace = new QAction(QStringLiteral("Désentrelacer"), this);
  FDeinterlace->setObjectName(QStringLiteral("DeinterlaceAction"));
  FDeinterlace->setCheckable(true);
  // triggered, not toggled: only a choice of the user's makes the picture again.
  for (QAction* item : {FStoredPixels, FDeinterlace})
    connect(item, &QAction::triggered, this, [this] {
      // Tested at each trigger, so the owner may set OnChanged after construction or leave it
      // empty.
      if (OnChanged)
        OnChanged();
    });
  // Actions show in the order they are added, so the separator goes first to set the two items
  // apart from earlier ones.
  Area->addAction(separator);
  Area->addAction(FStoredPixels);
  Area->addAction(FDeinterlace);
}

TPictureOptions TPictureChoices::Options() const
{
  TPictureOptions options;
  options.StoredPixels = FStoredPixels->isChecked();
  options.Deinterlace = FDeinterlace->isChecked();
  return options;
}

void TPictureChoices::SetOptions(const TPictureOptions& Options)
{
  FStoredPixels->setChecked(Options.StoredPixels);
  FDeinterlace->setChecked(Options.Deinterlace);
}

void TPictureChoices::Restore(QSettings& Settings)
{
  TPictureOptions options;
  options.StoredPixels = Settings.value(kStoredPixels, false).toBool();
  options.Deinterlace = Settings.value(kDeinterlace, false).toBool();
  SetOptions(options);
}

void TPictureChoices::Remember(QSettings& Settings) const
{
  Settings.setValue(kStoredPixels, FStoredPixels->isChecked());
  Settings.setValue(kDeinterlace, FDeinterlace->isChecked());
}
