#pragma once
#include <QString>
#include <functional>

#include "app/FileChoices.h"

class QWidget;

// The "Exporter" dialog: the folder the files go to, their type, their names, the quality of the
// type, lossless WebP and JPEG XL, the metadata, the largest size and the manifest, shown by
// Execute.
class TExportDialog : public TFileChoices
{
public:
  QString Folder;
  // 1 JPEG, 2 BMP, 3 PNG, 4 PNG 16 bits, 5 WebP, 6 AVIF, 7 JPEG XL: the save dialog's entries, in
  // its order (FilterKind).
  int TypeIndex = 1;
  QString NamePattern = QStringLiteral("{nom}-{image:06}");
  int MaxWidth = 0;      // 0: no limit
  int MaxHeight = 0;
  bool Manifest = false;
  QString ManifestName;  // shown beside the check box: the file the manifest goes to
  // One contact sheet of the checked rows in the folder instead of their files, SheetColumns a
  // line, each tile as wide as MaxWidth (240 pixels when free).
  bool ContactSheet = false;
  int SheetColumns = 4;

  // The first file's name for a pattern and a type (TypeIndex's numbering), or false with the
  // reason why the pattern is refused; set by the window, which knows the rows and the video.
  std::function<bool(const QString& Pattern, int TypeIndex, QString& NameOrReason)> PreviewName;

  // Shows the dialog modally; true when the user pressed OK with a folder named and a pattern
  // the preview takes (the fields updated).
  bool Execute(QWidget* Parent);
};
