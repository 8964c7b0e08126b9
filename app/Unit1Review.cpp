// The main window's additions for the checked rows: their review as pictures, going from one to
// the next, their marks on the scrub bar, and the contact sheet.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>

#include <algorithm>
#include <cctype>

#include "app/Application.h"
#include "app/CheckListBox.h"
#include "app/ExportDialog.h"
#include "app/ReviewView.h"
#include "app/ScrubBar.h"
#include "app/SheetDialog.h"
#include "app/StatusMessage.h"
#include "app/Unit1.h"
#include "export/ContactSheet.h"
#include "platform/paths/Paths.h"
#include "video/FrameTime.h"

namespace {

// Both RestoreMarkingChoices and RememberMarkingChoices use this key; changing it would lose the
// choice already stored in the settings.
const QString kMarkReplaceKey = QStringLiteral("Cocher/Remplacer");

// The kind of picture a sheet's file name asks for: its extension, JPEG by default.
TPictureKind SheetKind(const std::string& Path)
{
  // Lower case first, so that "planche.PNG" gives Png like "planche.png". The lambda takes
  // unsigned char because std::tolower is undefined for negative values, which bytes of accented
  // names can be.
  std::string extension = ExtractFileExt(Path);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".png")
    return TPictureKind::Png;
  if (extension == ".bmp")
    return TPictureKind::Bmp;
  // A path without an extension, or with another one such as ".tif", ends here too.
  return TPictureKind::Jpeg;
}

} // namespace

// The review action is also added to the window, so Ctrl+R works with the list's menu closed; the
// sheet action is reached through the menu only. CreateMarkingCommands puts both returned actions
// in that menu, in this order, and enables them by whether a stream is open while the menu shows.
std::vector<QAction*> TForm1::CreateReviewCommands()
{
  auto* review = new QAction(QStringLiteral("Revue des cases cochées…"), this);
  review->setObjectName(QStringLiteral("ReviewAction"));
  review->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  review->setShortcutContext(Qt::WindowShortcut);
  connect(review, &QAction::triggered, this, [this] { ReviewClick(); });
  addAction(review);
  auto* sheet = new QAction(QStringLiteral("Planche…"), this);
  sheet->setObjectName(QStringLiteral("SheetAction"));
  connect(sheet, &QAction::triggered, this, [this] { ContactSheetClick(); });

  auto* next = new QShortcut(QKeySequence(Qt::Key_F3), this);
  connect(next, &QShortcut::activated, this, [this] { NextCheckedClick(); });
  auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
  connect(previous, &QShortcut::activated, this, [this] { PrevCheckedClick(); });
  return {review, sheet};
}

// Passes the model's checked rows on to whatever displays them. A hidden review is skipped, since
// ReviewClick gives it the current rows before showing it.
void TForm1::ChecksChanged()
{
  // The bar is null until CreatePictureColumn has run.
  if (!ScrubBar1)
    return;
  const std::vector<int32_t> rows = CheckListBox1->Model().CheckedRows();
  ScrubBar1->SetChecked(rows);
  if (ReviewView1 && ReviewView1->isVisible())
    ReviewView1->SetRows(rows, FStream);
}

// The review window is made at the first call and used again afterwards, owned by the main window.
void TForm1::ReviewClick()
{
  if (!ReviewView1) {
    ReviewView1 = new TReviewView(this);
    ReviewView1->OnGoTo = [this](int32_t row) {
      GoToRow(row);
      activateWindow();
    };
    // UpdateSelection has to follow a check changed by the program, as in MarkRows and
    // ClearAllMarks.
    ReviewView1->OnUncheck = [this](int32_t row) {
      CheckListBox1->SetChecked(row, false);
      UpdateSelection();
    };
  }
  // Set at each call, as the checks may have changed while the review was hidden.
  ReviewView1->SetRows(CheckListBox1->Model().CheckedRows(), FStream);
  ReviewView1->show();
  ReviewView1->raise();
}

void TForm1::NextCheckedClick()
{
  const std::vector<int32_t> rows = CheckListBox1->Model().CheckedRows();
  // The first checked row strictly after the current one; the search relies on ascending rows.
  // With 3, 8 and 20 checked, row 8 leads to 20, and row 20 stays where it is: there is no
  // wrapping round.
  const auto it = std::upper_bound(rows.begin(), rows.end(), CheckListBox1->ItemIndex());
  if (it != rows.end())
    GoToRow(*it);
}

void TForm1::PrevCheckedClick()
{
  const std::vector<int32_t> rows = CheckListBox1->Model().CheckedRows();
  // lower_bound stops at the first checked row not before the current one, so the one ahead of it
  // is strictly earlier. With 3, 8 and 20 checked, row 10 stops at 20 and goes to 8; row 8 goes to
  // 3; row 3 goes nowhere.
  const auto it = std::lower_bound(rows.begin(), rows.end(), CheckListBox1->ItemIndex());
  if (it != rows.begin())
    GoToRow(*(it - 1));
}

bool TForm1::WriteContactSheet(int Columns, int Lines, int TileWidth, bool CheckedRows, const std::string& Path,
                               QString& Failure)
{
  if (!FStream || CheckListBox1->Count() == 0) {
    Failure = QStringLiteral("Aucune vidéo n'est ouverte.");
    return false;
  }
  TExportRequest request;
  request.VideoFileName = FFileName;
  request.Stream = FStream;
  // The window's frame loader decodes from the stream meanwhile.
  request.StreamShared = true;
  request.Kind = SheetKind(Path);
  request.Options = PictureOptions();
  request.Provenance = true;
  request.Replace = true;
  // Checked rows are all taken and Lines is not used. Otherwise 4 columns by 5 lines ask
  // SpreadRows for 20 rows, placed with the help of the frames' times.
  if (CheckedRows)
    request.Rows = CheckListBox1->Model().CheckedRows();
  else
    request.Rows = SpreadRows(CheckListBox1->Count(), Columns * Lines, GetVideoDuration(FStream),
                              [this](int32_t row) { return GetVideoFrameTime(FStream, row); });
  // Reached for instance when the checked rows were asked for and none is checked.
  if (request.Rows.empty()) {
    Failure = QStringLiteral("Aucune image pour la planche.");
    return false;
  }
  // The export runs within this call. Override cursors stack, so this one needs its own restore
  // before the function returns.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TExportResult result = ExportContactSheet(request, Columns, TileWidth, SheetHeaderOf(FFileName, FStream), {}, Path);
  QApplication::restoreOverrideCursor();
  Failure = QString::fromStdString(result.Failure);
  return result.Written == 1;
}

void TForm1::ContactSheetClick()
{
  if (!FStream || CheckListBox1->Count() == 0)
    return;
  // For clip.mp4 the dialog proposes clip-planche.jpg in the same folder.
  const std::string proposed = ExtractFilePath(FFileName) + RemoveFileExt(ExtractFileName(FFileName)) + "-planche.jpg";
  TSheetDialog dialog(this, FSelCount, QFile::decodeName(QByteArray::fromStdString(proposed)));
  if (dialog.exec() != QDialog::Accepted)
    return;
  // Paths are bytes in the file system's encoding here but QString in the dialog, hence decodeName
  // on the way in and encodeName on the way out.
  const std::string path = QFile::encodeName(dialog.PathEdit->text().trimmed()).toStdString();
  QString failure;
  if (path.empty())
    failure = QStringLiteral("Aucun fichier n'est donné pour la planche.");
  else if (WriteContactSheet(dialog.ColumnsEdit->value(), dialog.RowsEdit->value(), dialog.TileWidthEdit->value(),
                             dialog.CheckedButton->isChecked(), path, failure)) {
    StatusMessage1->Show(QStringLiteral("Enregistré : %1").arg(QFile::decodeName(QByteArray::fromStdString(path))));
    return;
  }
  // An empty path and a failed write both end here; cancelling the dialog returned earlier without
  // a message.
  TApplication::ShowError(failure);
}

void TForm1::ExportContactSheetOf(const TExportRequest& Request)
{
  // A copy, because the sheet needs other settings than the caller's request for single frames.
  TExportRequest request = Request;
  request.Replace = false;
  // The tiles are as wide as the largest width asks; the sheet itself is never made smaller.
  const int tileWidth = Request.FileOptions.MaxSize.Width > 0 ? Request.FileOptions.MaxSize.Width : kDefaultTileWidth;
  // Cleared only after tileWidth has been read from it: a largest width of 320 becomes tiles 320
  // wide and no longer limits the sheet.
  request.FileOptions.MaxSize = TMaxSize();
  if (request.Kind == TPictureKind::Png16)
    request.Kind = TPictureKind::Png; // a sheet is drawn in 8 bits a channel
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TExportResult result =
      ExportContactSheet(request, ExportDialog1->SheetColumns, tileWidth, SheetHeaderOf(FFileName, FStream));
  QApplication::restoreOverrideCursor();
  if (result.Written == 1)
    StatusMessage1->Show(
        QStringLiteral("Enregistré : %1").arg(QFile::decodeName(QByteArray::fromStdString(ContactSheetPath(request)))));
  else
    TApplication::ShowError(QString::fromStdString(result.Failure));
}

void TForm1::RestoreMarkingChoices(QSettings& Settings)
{
  // With nothing stored yet, the rows found are added to the checked ones.
  FMarkReplace = Settings.value(kMarkReplaceKey, false).toBool();
}

void TForm1::RememberMarkingChoices(QSettings& Settings) const
{
  Settings.setValue(kMarkReplaceKey, FMarkReplace);
}
