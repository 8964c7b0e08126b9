#pragma once
// The system's list of small file icons: one process-wide list of 16 x 16 icons addressed by
// index, one icon per kind of file, and the kind of a file as its content and name show it.

#include <string>

class TImageListHandle;

// The kinds of file the list has an icon for; a kind's value is its icon's index.
enum class TFileKind
{
  None,       // the empty name: no icon, a transparent square
  Folder,
  Video,
  Image,
  Text,
  Executable,
  Other,
};
constexpr int FileKindCount = 7;

// The kind of the entry a name names (a relative name against the current directory): a folder by
// the entry; for a file, its content and name (a name that names nothing: the name alone).
TFileKind FileKindOf(const std::string& FileName);

// The index of the kind's icon in the list; the same kind always has the same index.
constexpr int SysIconIndexOf(TFileKind kind)
{
  return static_cast<int>(kind);
}

class QImage;

// Our own 16 x 16 picture of a kind, for an icon theme that lacks one; transparent for None.
QImage DrawnIcon(TFileKind kind);

// The list, made on first use and kept for the life of the process; its icons are drawn on first
// use of a picture. Nobody destroys it: windows attach it with ShareImages on.
TImageListHandle* SysSmallImageList();
