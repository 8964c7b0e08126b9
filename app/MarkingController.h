#pragma once
// The main window's commands for finding a moment and marking rows by rule: "Cocher", the key
// frames of the list, and the scrub bar under the picture with its previews.

#include <cstdint>
#include <memory>
#include <vector>

#include "app/MarkingHost.h"

class QAction;
class QSettings;
class TKeyFramePreviews;
class TScrubBar;
class TScrubPreview;
struct TMarkRule;
struct TRowSpan;

class TMarkingController
{
public:
  // The commands of Host's window, over its scrub bar and the preview above it; the keys
  // Ctrl+Right and Ctrl+Left go to the window.
  TMarkingController(const TMarkingHost& Host, TScrubBar& Bar, TScrubPreview& Preview);
  ~TMarkingController();
  TMarkingController(const TMarkingController&) = delete;
  TMarkingController& operator=(const TMarkingController&) = delete;

  // "Cocher…" (Ctrl+K, on the window) and "Tout décocher", for the list's menu.
  QAction* MarkAction() const { return FMarkAction; }
  QAction* ClearAllAction() const { return FClearAllAction; }

  // "Cocher": asks for a rule, or "Tout décocher".
  void MarkFramesClick();
  // Checks the rows Rule chooses in Span, found behind the window with a progress dialog, without
  // putting any frame on the clipboard; false when stopped with "Annuler" or nothing could be read.
  // With Replace, the rows found replace those checked; else they are added to them.
  bool MarkRows(const TMarkRule& Rule, const TRowSpan& Span, bool Replace);
  void ClearAllMarks();
  // The next or the previous key frame's row, as a click on it.
  void NextKeyFrameClick();
  void PrevKeyFrameClick();

  // The open stream's key frames into the list and the bar, the bar shown with its previews
  // starting; none, the bar hidden, without a stream or rows.
  void ShowKeyFrames();
  // The bar's previews of the open stream, made behind the window from its key frames.
  void StartPreviews();
  void StopPreviews();

  // The scrub bar's handlers: the drag's live position, where it rests, the pointer over it and
  // leaving it.
  void Drag(int32_t Row);
  void DragEnd(int32_t Row);
  void Hover(int32_t Row, int X);
  void Leave();

  // Whether "Cocher"'s rows replace the checked ones: its dialog's last choice, kept between runs.
  bool Replace() const { return FReplace; }
  void Restore(QSettings& Settings);
  void Remember(QSettings& Settings) const;

private:
  TMarkingHost FHost;
  TScrubBar& FBar;
  TScrubPreview& FPreview;
  QAction* FMarkAction = nullptr;
  QAction* FClearAllAction = nullptr;
  std::vector<int32_t> FKeyFrames;              // the stream's key frames, ascending
  std::unique_ptr<TKeyFramePreviews> FPreviews; // the bar's pictures, made off the window's thread
  int32_t FHoverKey = -1;                       // the key frame whose preview the hover shows
  int32_t FHoverRow = -1;
  bool FReplace = false;
};
