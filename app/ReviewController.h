#pragma once
// The main window's commands for the checked rows: their review as pictures, going from one to
// the next, and the contact sheet.

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "app/MarkingHost.h"

class QAction;
class TReviewView;
struct TExportRequest;

class TReviewController
{
public:
  // The commands of Host's window; the keys F3 and Shift+F3 go to the window.
  explicit TReviewController(const TMarkingHost& Host);
  TReviewController(const TReviewController&) = delete;
  TReviewController& operator=(const TReviewController&) = delete;

  // "Revue des cases cochées…" (Ctrl+R, on the window) and "Planche…", for the list's menu.
  QAction* ReviewAction() const { return FReviewAction; }
  QAction* SheetAction() const { return FSheetAction; }
  // The review's window, once it has been asked for; nullptr before.
  TReviewView* View() const { return FView; }

  // "Revue des cases cochées": the checked rows as pictures.
  void ReviewClick();
  // The next or the previous checked row, as a click on it.
  void NextCheckedClick();
  void PrevCheckedClick();
  // The checks are now Rows: a review on show follows.
  void ChecksChanged(const std::vector<int32_t>& Rows);
  // The review's pictures are made from the stream: they go with it.
  void Forget();

  // "Planche…": asks for the sheet's choices and saves it.
  void ContactSheetClick();
  // The sheet of the checked rows (CheckedRows, Columns a line) or of Columns x Lines rows spread
  // over the video, tiles TileWidth wide, written to Path (replacing a file there); false with
  // the sentence to show in Failure.
  bool WriteContactSheet(int Columns, int Lines, int TileWidth, bool CheckedRows, const std::string& Path,
                         QString& Failure);
  // "Exporter" with its sheet chosen: the sheet of Request's rows, Columns a line, in its folder,
  // named by its pattern (ContactSheetPath), never over an existing file.
  void ExportContactSheetOf(const TExportRequest& Request, int Columns);

private:
  TMarkingHost FHost;
  QAction* FReviewAction = nullptr;
  QAction* FSheetAction = nullptr;
  TReviewView* FView = nullptr; // the window's child, made at the first review
};
