#pragma once
// What the marking and review commands ask of the main window: its list, the video on show, and
// the ways a row is made current. The commands know the window through these alone; the window
// fills them in when it makes the commands.

#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/picture/PictureOptions.h"
#include "video/VideoStream.h"

class QWidget;
class TCheckListBox;
struct TGoToTarget;

struct TMarkingHost
{
  // The window itself: the parent of the commands' dialogs, boxes and keys.
  QWidget* Window = nullptr;
  // The frame list: its rows, the current one and the checks.
  TCheckListBox* Rows = nullptr;
  // The video on show and its file; nullptr and an empty name when there is none.
  std::function<TVideoStream()> Video;
  std::function<std::string()> VideoName;
  // The rows checked, as the list's caption counts them.
  std::function<int32_t()> SelectionCount;
  // How frames become the pictures the window shows, copies, saves and exports.
  std::function<TPictureOptions()> Pictures;
  // Makes a row current and runs the list's click handler, as a click on that row does.
  std::function<void(int32_t Row)> MakeCurrent;
  // The row a target names in the open list and stream, -1 for none.
  std::function<int32_t(const TGoToTarget& Target)> RowOf;
  // The checks have changed: the caption, the commands and the marks follow.
  std::function<void()> ChecksEdited;
  // A drag over the scrub bar is at Row: the row is current and its time on show at once, the
  // picture that of frame Picture until the drag rests.
  std::function<void(int32_t Row, int32_t Picture)> DraggedTo;
  // Shows or hides the scrub bar under the picture, the window keeping the picture area's size.
  std::function<void(bool Shown)> ScrubBarShown;
  // Says a text over the status bar for a few seconds.
  std::function<void(const QString& Text)> Say;
};
