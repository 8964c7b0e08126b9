#pragma once
#include <QString>

class QWidget;

// The "Exporter" dialog: the folder the files go to and their type, shown by Execute.
class TExportDialog
{
public:
  QString Folder;
  int TypeIndex = 1; // 1 JPEG, 2 BMP, 3 PNG, 4 PNG 16 bits: the save dialog's entries, in its order

  // Shows the dialog modally; true when the user pressed OK with a folder named (Folder and
  // TypeIndex updated).
  bool Execute(QWidget* Parent);
};
