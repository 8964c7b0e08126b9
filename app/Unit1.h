#pragma once
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "video/CaptureFacts.h"
#include "video/OpenFailure.h"
#include "video/VideoStream.h"

class QPainter;
class QSettings;
class QScrollArea;
class QSplitter;
class QToolButton;
class TAPropos;
class TCheckListBox;
class TExportDialog;
class TImage;
class TImageList;
class TOpenDialog;
class TPanel;
class TPictureChoices;
class TSubtitleChoices;
class TVideoTrackChoices;
class TPictureFit;
class TPictureMessage;
struct TGoToTarget;
class TSavePictureDialog;
class TStatusBar;
class TStatusMessage;
class TToolBar;
class TToolSeparator;
class FrameLoader;
class TMarkingController;
class TReviewController;
class TScrubBar;
class TScrubPreview;
class TReviewView;
class QAction;
struct TMarkRule;
struct TExportRequest;
struct TRowSpan;

// The main window: a tool bar, the frame list on the left, the frame on the right, the status bar.
// The marking and review commands are controllers of their own, which reach the window through
// the functions it gives them (TMarkingHost).
class TForm1 : public QWidget
{
  Q_OBJECT
public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The components of the design, in the design's order.
  TImageList* ImageList1;
  TPanel* Panel3;
  TOpenDialog* OpenDialog1;
  TStatusBar* StatusBar1;
  TImageList* ImageList2;
  TToolBar* ToolBar1;
  QToolButton* ToolButton1;
  QSplitter* Splitter1;
  QToolButton* ToolButton2;
  TToolSeparator* ToolButton3;
  QScrollArea* ScrollBox1;
  TImage* Image1;
  TCheckListBox* CheckListBox1;
  TPanel* Panel1;
  TToolSeparator* ToolButton4;
  QToolButton* ToolButton5;
  TAPropos* APropos1;
  TSavePictureDialog* SavePictureDialog1;
  QToolButton* ToolButton6;
  // Added to the design: "Exporter", the frames of the checked rows as files.
  QToolButton* ExportButton;
  TExportDialog* ExportDialog1;

  // Additions to the design: fit to the window, and the line that says why an open failed.
  TPictureFit* PictureFit1;
  TPictureMessage* PictureMessage1;
  // Addition: where "Sauver" put the file, over the status bar for a few seconds.
  TStatusMessage* StatusMessage1;
  // "Pixels stockés" and "Désentrelacer" in the picture's context menu.
  TPictureChoices* PictureChoices1;
  TSubtitleChoices* SubtitleChoices1;
  TVideoTrackChoices* VideoTrackChoices1;

  // Event handlers.
  void FormCreate();
  void FormClose();
  void ToolButton1Click();
  void StatusBar1DrawPanel(TStatusBar* StatusBar, int Panel, const QRect& Rect, QPainter& Canvas);
  void CheckListBox1Click();
  void CheckListBox1ClickCheck();
  void ToolButton2Click();
  // Opens video track Track (from 0) of the open file as a new video, after asking when rows are
  // checked (their checks go with the old track); nothing when it is the track on show.
  void OpenVideoTrack(int Track);
  // The video track on show, from 0.
  int VideoTrack() const { return FVideoTrack; }
  void ToolButton6Click();
  void ToolButton5Click();
  void ExportButtonClick();
  // One of the picture's choices changed: the frame on show is made again with them.
  void PictureChoicesChange();

  // The window's own operations; public so that tests can drive them one by one.
  // Handles the names of a drop, in drop order: opens the first that names an existing file.
  void AppMessage(const QStringList& DroppedNames);
  void LoadSysImageList();
  void OpenVideo(const std::string& FileName);
  bool ShowStreamInfo(TVideoStream Stream);
  void UpdateSelection();
  // "Aller à" (Ctrl+G): asks for a row or a time and makes that row current, as a click would.
  void GoToFrameClick();
  // The row index the target names in the open list and stream, -1 for none.
  int32_t GoToRowIndexOf(const TGoToTarget& Target) const;
  // Makes row Index current and runs the list's click handler, as a click on that row does.
  void GoToRow(int32_t Index);
  // Puts the current row's frame in the picture, waiting for it while it is being decoded.
  void WaitForFrame();
  // Grows the shown window, as far as its screen's free area allows, until the picture area shows
  // the frame on show at its natural size and the status bar every panel whole, the frame time
  // included, as players size themselves to a video; never shrinks it, and leaves a maximized or
  // full-screen window as it is.
  void ShowVideoWhole();
  // Where the window was when it last closed, before it is first shown, and the choices of the
  // save and export dialogs; and keeping them.
  void RestorePlace(QSettings& Settings);
  void RememberPlace(QSettings& Settings) const;
  // The picture's choices as they were when the window last closed; and keeping them.
  void RestorePictureChoices(QSettings& Settings);
  void RememberPictureChoices(QSettings& Settings) const;
  // How frames become the pictures the window shows, copies, saves and exports.
  TPictureOptions PictureOptions() const;

  // Additions: marking rows by rule, key frames, the scrub bar under the picture (see
  // TMarkingController).
  TScrubBar* ScrubBar1 = nullptr;
  TScrubPreview* ScrubPreview1 = nullptr;
  // "Cocher" (Ctrl+K, the list's context menu): asks for a rule, or "Tout décocher".
  void MarkFramesClick();
  // Checks the rows Rule chooses in Span, found behind the window with a progress dialog, without
  // putting any frame on the clipboard; false when stopped with "Annuler" or nothing could be read.
  // With Replace, the rows found replace those checked; else they are added to them.
  bool MarkRows(const TMarkRule& Rule, const TRowSpan& Span, bool Replace = false);
  void ClearAllMarks();
  // Ctrl+Right, Ctrl+Left: the next or the previous key frame's row, as a click on it.
  void NextKeyFrameClick();
  void PrevKeyFrameClick();
  // The scrub bar's handlers: the drag's live position, where it rests, the pointer over it.
  void ScrubBar1Drag(int32_t Row);
  void ScrubBar1DragEnd(int32_t Row);
  void ScrubBar1Hover(int32_t Row, int X);

  // Additions: the checked rows reviewed, gone through and laid out as a contact sheet (see
  // TReviewController). The review's window, once it has been asked for; nullptr before.
  TReviewView* ReviewView1() const;
  // "Revue des cases cochées" (Ctrl+R, the list's context menu): the checked rows as pictures.
  void ReviewClick();
  // F3, Shift+F3: the next or the previous checked row, as a click on it.
  void NextCheckedClick();
  void PrevCheckedClick();
  // "Planche…" (the list's context menu): asks for the sheet's choices and saves it.
  void ContactSheetClick();
  // The sheet of the checked rows (CheckedRows, Columns a line) or of Columns x Lines rows spread
  // over the video, tiles TileWidth wide, written to Path (replacing a file there); false with
  // the sentence to show in Failure.
  bool WriteContactSheet(int Columns, int Lines, int TileWidth, bool CheckedRows, const std::string& Path,
                         QString& Failure);
  // "Exporter" with its sheet chosen: the sheet of Request's rows in its folder, named by its
  // pattern (ContactSheetPath), never over an existing file.
  void ExportContactSheetOf(const TExportRequest& Request);
  // Whether "Cocher"'s rows replace the checked ones: its dialog's last choice, kept between runs.
  bool MarkReplace() const;

  // The window's state, read by tests.
  TVideoStream Stream() const { return FStream; }
  int32_t SelCount() const { return FSelCount; }
  const std::string& FileName() const { return FFileName; }
  const std::string& SaveName() const { return FSaveName; }

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  int FVideoTrack = 0;   // the track on show
  int FPendingTrack = 0; // the track the next OpenVideo opens, then the first again
  void CreateDesign();
  bool AcceptsDrops(QObject* target) const;
  // Puts a frame the loader has done in the picture; with Wait, the current row's.
  void ShowLoadedFrame(bool Wait);
  void StopLoader();
  // In place of the picture: the current row's frame could not be read. The next frame shown,
  // or the next open, clears it.
  void ShowUnreadableFrame();
  void ClearPictureMessage();
  // Why an opened stream (Opened, from the open of FileName that said Why) cannot take the place
  // of the video on show: the open's failure, a record that cannot be read, no frame, more frames
  // than the list holds, facts the summary cannot be made of. Empty when it can.
  QString WhyNotShown(const std::string& FileName, TVideoStream Opened, TOpenFailure Why) const;
  // The window with no video, as at start-up; Failure, when not empty, in place of the picture.
  void ShowEmptyState(const QString& Failure);
  // The picture area with the scrub bar under it.
  QWidget* CreatePictureColumn();
  // The marking and review commands, and the list's menu of them.
  void CreateListCommands();
  // Enables the window's commands as the state of the window says; run after each change of it.
  void UpdateActions();
  // The open stream's key frames into the list and the bar (none without a stream).
  void ShowKeyFrames();
  // The previews and the review's pictures of the stream let go of it.
  void StopPreviews();
  // Decoding of the video on show again after an open that did not take its place: the previews,
  // and the current row's frame (the stop may have dropped it on its way).
  void ResumeDecoding();
  // A drag over the scrub bar is at Row: the row current and its time at once, the picture that
  // of frame Picture until the drag rests.
  void ShowDraggedRow(int32_t Row, int32_t Picture);
  // Shows or hides the scrub bar, the window growing or shrinking by its height so that the
  // picture area keeps its size; the place kept between runs is the window's without it.
  void ShowScrubBar(bool Shown);
  void ForgetScrubBarHeight(QSettings& Settings) const;
  // The checks have changed: the scrub bar's marks and the review follow.
  void ChecksChanged();

  TVideoStream FStream = nullptr;
  std::unique_ptr<FrameLoader> FLoader; // decodes FStream's frames off the window's thread
  std::unique_ptr<TMarkingController> FMarking;
  std::unique_ptr<TReviewController> FReview;
  int FScrubGrowth = 0;                 // what the window grew by for the scrub bar
  bool FGrowWhenExposed = false;        // ShowVideoWhole waits for the window to be on the screen
  int32_t FSelCount = 0;
  // The facts of the stream of the last open have been shown: "Copier" and "Sauver" stay on
  // until the next open begins, also when that open then empties the window.
  bool FDescribed = false;
  bool FListMenuOpen = false; // the list's menu is on show: its commands say what applies now
  std::string FFileName;
  std::string FSaveName;
  // When and where the open video was shot, read at the first save that needs it.
  std::optional<TCaptureFacts> FCapture;
};
