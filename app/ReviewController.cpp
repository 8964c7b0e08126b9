/*
 * Serves the commands on checked rows: it opens and feeds the review window, steps the list's
 * current row from one checked row to another, and writes contact sheets. Rows, stream and file
 * name are fetched from the host at each command rather than kept. The review window is the
 * exception, as it holds on to the stream it was given: Forget has to run before that stream
 * closes, and ChecksChanged after the checks change.
 */
#include "app/ReviewController.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>

#include <algorithm>
#include <cctype>

#include "app/Application.h"
#include "app/CheckListBox.h"
#include "app/MarkingHost.h"
#include "app/ReviewView.h"
#include "app/SheetDialog.h"
#include "app/WindowCommand.h"
#include "export/ContactSheet.h"
#include "platform/paths/Paths.h"
#include "video/FrameTime.h"

namespace {

// The kind of picture a sheet's file name asks for: its extension, JPEG by default.
TPictureKind SheetKind(const std::string& Path)
{
  std::string extension = ExtractFileExt(Path);
  // tolower is undefined for negative values, so each char goes through unsigned char first.
  // "A.PNG" gives ".png" and so a PNG, while "a.jpg", "a.txt" and a bare "a" all end as JPEG.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".png")
    return TPictureKind::Png;
  if (extension == ".bmp")
    return TPictureKind::Bmp;
  return TPictureKind::Jpeg;
}

QString SavedText(const std::string& Path)
{
  return QStringLiteral("Enregistré : %1").arg(QFile::decodeName(QByteArray::fromStdString(Path)));
}

} // namespace

TReviewController::TReviewController(const TMarkingHost& Host) : FHost(Host)
{
  QWidget* window = FHost.Window;
  FReviewAction = MakeWindowCommand(window, QStringLiteral("Revue des cases cochées…"), QStringLiteral("ReviewAction"),
                                    [this] { ReviewClick(); }, QKeySequence(Qt::CTRL | Qt::Key_R));
  FSheetAction = MakeWindowCommand(window, QStringLiteral("Planche…"), QStringLiteral("SheetAction"),
                                   [this] { ContactSheetClick(); });

  // Both connections have the window as context but capture this, so the controller must still
  // exist whenever the window can receive F3.
  auto* next = new QShortcut(QKeySequence(Qt::Key_F3), window);
  QObject::connect(next, &QShortcut::activated, window, [this] { NextCheckedClick(); });
  auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), window);
  QObject::connect(previous, &QShortcut::activated, window, [this] { PrevCheckedClick(); });
}

void TReviewController::ChecksChanged(const std::vector<int32_t>& Rows)
{
  // A hidden review is skipped; ReviewClick hands it the current rows before showing it again.
  if (FView && FView->isVisible())
    FView->SetRows(Rows, FHost.Video());
}

void TReviewController::Forget()
{
  if (FView)
    FView->Forget();
}

void TReviewController::ReviewClick()
{
  // Made once and then reused: closing the review only hides it, and the host's window, its
  // parent, deletes it.
  if (!FView) {
    FView = new TReviewView(FHost.Window);
    FView->OnGoTo = [this](int32_t row) {
      FHost.MakeCurrent(row);
      FHost.Window->activateWindow();
    };
    FView->OnUncheck = [this](int32_t row) {
      FHost.Rows->SetChecked(row, false);
      FHost.ChecksEdited();
    };
  }
  FView->SetRows(FHost.Rows->Model().CheckedRows(), FHost.Video());
  FView->show();
  FView->raise();
}

void TReviewController::NextCheckedClick()
{
  const std::vector<int32_t> rows = FHost.Rows->Model().CheckedRows();
  // upper_bound steps past the current row itself and needs the rows ascending: with 3, 8 and 12
  // checked, row 8 goes to 12, row 5 goes to 8, and row 12 stays, since there is no wrap-around.
  const auto it = std::upper_bound(rows.begin(), rows.end(), FHost.Rows->ItemIndex());
  if (it != rows.end())
    FHost.MakeCurrent(*it);
}

void TReviewController::PrevCheckedClick()
{
  const std::vector<int32_t> rows = FHost.Rows->Model().CheckedRows();
  // lower_bound stops at the first checked row not below the current one, so the entry before it
  // is the answer: with 3, 8 and 12 checked, rows 8 and 5 both go to 3, and row 3 stays.
  const auto it = std::lower_bound(rows.begin(), rows.end(), FHost.Rows->ItemIndex());
  if (it != rows.begin())
    FHost.MakeCurrent(*(it - 1));
}

bool TReviewController::WriteContactSheet(int Columns, int Lines, int TileWidth, bool CheckedRows,
                                          const std::string& Path, QString& Failure)
{
  const TVideoStream stream = FHost.Video();
  TCheckListBox* list = FHost.Rows;
  if (!stream || list->Count() == 0) {
    Failure = QStringLiteral("Aucune vidéo n'est ouverte.");
    return false;
  }
  const std::string fileName = FHost.VideoName();
  TExportRequest request;
  request.VideoFileName = fileName;
  request.Stream = stream;
  // The window's frame loader decodes from the stream meanwhile.
  request.StreamShared = true;
  request.Kind = SheetKind(Path);
  request.Options = FHost.Pictures();
  request.Provenance = true;
  request.Replace = true;
  // Checked rows are all taken, whatever Lines says; otherwise 5 columns and 4 lines ask
  // SpreadRows for 20 rows.
  if (CheckedRows)
    request.Rows = list->Model().CheckedRows();
  else
    request.Rows = SpreadRows(list->Count(), Columns * Lines, GetVideoDuration(stream),
                              [stream](int32_t row) { return GetVideoFrameTime(stream, row); });
  if (request.Rows.empty()) {
    Failure = QStringLiteral("Aucune image pour la planche.");
    return false;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TExportResult result =
      ExportContactSheet(request, Columns, TileWidth, SheetHeaderOf(fileName, stream), {}, Path);
  // Restored before the caller can show an error box, which would otherwise appear under the wait
  // cursor.
  QApplication::restoreOverrideCursor();
  Failure = QString::fromStdString(result.Failure);
  return result.Written == 1;
}

void TReviewController::ContactSheetClick()
{
  if (!FHost.Video() || FHost.Rows->Count() == 0)
    return;
  const std::string fileName = FHost.VideoName();
  const std::string proposed = ExtractFilePath(fileName) + RemoveFileExt(ExtractFileName(fileName)) + "-planche.jpg";
  TSheetDialog dialog(FHost.Window, FHost.SelectionCount(), QFile::decodeName(QByteArray::fromStdString(proposed)));
  if (dialog.exec() != QDialog::Accepted)
    return;
  const std::string path = QFile::encodeName(dialog.PathEdit->text().trimmed()).toStdString();
  QString failure;
  // Only a written sheet returns early; an empty path and a failed write both leave their sentence
  // in failure for ShowError.
  if (path.empty())
    failure = QStringLiteral("Aucun fichier n'est donné pour la planche.");
  else if (WriteContactSheet(dialog.ColumnsEdit->value(), dialog.RowsEdit->value(), dialog.TileWidthEdit->value(),
                             dialog.CheckedButton->isChecked(), path, failure)) {
    FHost.Say(SavedText(path));
    return;
  }
  TApplication::ShowError(failure);
}

void TReviewController::ExportContactSheetOf(const TExportRequest& Request, int Columns)
{
  TExportRequest request = Request;
  request.Replace = false;
  // The tiles are as wide as the largest width asks; the sheet itself is never made smaller.
  const int tileWidth = Request.FileOptions.MaxSize.Width > 0 ? Request.FileOptions.MaxSize.Width : kDefaultTileWidth;
  request.FileOptions.MaxSize = TMaxSize();
  if (request.Kind == TPictureKind::Png16)
    request.Kind = TPictureKind::Png; // a sheet is drawn in 8 bits a channel
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TExportResult result =
      ExportContactSheet(request, Columns, tileWidth, SheetHeaderOf(FHost.VideoName(), FHost.Video()));
  QApplication::restoreOverrideCursor();
  if (result.Written == 1)
    FHost.Say(SavedText(ContactSheetPath(request)));
  else
    TApplication::ShowError(QString::fromStdString(result.Failure));
}
