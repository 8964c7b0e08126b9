// The window's checked rows: "Cocher" replacing or adding to them, F3 and Shift+F3, their marks on
// the scrub bar, their review as pictures, and "Planche".
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QImageReader>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/CheckListBox.h"
#include "app/MarkDialog.h"
#include "app/ReviewView.h"
#include "app/ScrubBar.h"
#include "app/Unit1.h"
#include "export/ContactSheet.h"
#include "fixtures/MarkingVideos.h"
#include "support/TestMain.h"
#include "video/FrameMarking.h"
#include "video/FrameTime.h"
#include "video/TimeText.h"

namespace {

// "cuts": 60 frames with key frames every 25.
std::string Cuts()
{
  // The lambda runs on the first call only; later calls get the same path without writing the
  // video again.
  static const std::string path = [] {
    const std::string file = QDir(TestTempDir()).filePath("cuts.mkv").toStdString();
    for (const MarkingVideo& v : MarkingVideos())
      if (std::string(v.name) == "cuts")
        EXPECT_TRUE(WriteMediaFile(file, v.options));
    return file;
  }();
  return path;
}

struct ReviewWindowTest : ::testing::Test
{
  // Held by pointer so that a test can put a new window in its place, as the program would have on
  // its next run.
  std::unique_ptr<TForm1> form = std::make_unique<TForm1>();

  void SetUp() override { form->OpenVideo(Cuts()); }

  std::vector<int32_t> Checked() { return form->CheckListBox1->Model().CheckedRows(); }

  // Runs "Cocher" through its dialog: every Rows rows, its rows replacing the checks or not.
  void MarkByDialog(int Rows, bool Replace, bool* ShownReplace = nullptr)
  {
    // Queued before MarkFramesClick, which opens the dialog and returns once it is closed. The
    // lambda refers to this method's parameters, which therefore outlive it.
    QTimer::singleShot(50, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TMarkDialog*>(w); dialog && dialog->isVisible()) {
          // Read before any button is touched, so the caller learns which choice the dialog opened
          // with.
          if (ShownReplace)
            *ShownReplace = dialog->ReplaceButton->isChecked();
          dialog->EveryRowsButton->setChecked(true);
          dialog->RowsEdit->setValue(Rows);
          (Replace ? dialog->ReplaceButton : dialog->AddButton)->setChecked(true);
          dialog->accept();
        }
    });
    form->MarkFramesClick();
  }
};

} // namespace

TEST_F(ReviewWindowTest, CocherSaysWhetherItsRowsReplaceOrAddToTheChecksAndKeepsTheChoice)
{
  form->CheckListBox1->SetItemIndex(3);
  QTest::keyClick(form->CheckListBox1, Qt::Key_Space); // checked by hand, as "Copier" does
  // Starts as true, the opposite of what is expected, so the check below also proves that the
  // dialog was reached.
  bool shownReplace = true;
  MarkByDialog(20, false, &shownReplace);
  EXPECT_FALSE(shownReplace) << "adding, as it always did, until told otherwise";
  // Every 20 of 60 rows gives 0, 20 and 40, and row 3, checked by hand, stays among them.
  EXPECT_EQ(Checked(), (std::vector<int32_t> {0, 3, 20, 40}));
  MarkByDialog(25, true);
  // Every 25 rows gives 0, 25 and 50; rows 3, 20 and 40 are gone because this time the rows
  // replace the checks.
  EXPECT_EQ(Checked(), (std::vector<int32_t> {0, 25, 50}));
  EXPECT_EQ(form->SelCount(), 3);
  EXPECT_TRUE(form->MarkReplace());

  // Kept between runs: the next window's dialog opens on it.
  QSettings settings(TestTempDir() + "/Stillcut.conf", QSettings::IniFormat);
  form->RememberPlace(settings);
  TForm1 next;
  next.RestorePlace(settings);
  EXPECT_TRUE(next.MarkReplace());
  // The new window takes up the settings before it opens a video, so the choice has to survive
  // that open too.
  form = std::make_unique<TForm1>();
  form->RestorePlace(settings);
  form->OpenVideo(Cuts());
  MarkByDialog(30, true, &shownReplace);
  EXPECT_TRUE(shownReplace);
  EXPECT_EQ(Checked(), (std::vector<int32_t> {0, 30}));
}

TEST_F(ReviewWindowTest, F3AndShiftF3GoFromOneCheckedRowToTheNextAndTheScrubBarMarksThem)
{
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  ASSERT_TRUE(form->MarkRows(TMarkRule {TMarkRule::EveryRows, 20}, {5, 59}));
  // The count starts at the first row of the range: 5, 25 and 45, as 65 would be past 59.
  ASSERT_EQ(Checked(), (std::vector<int32_t> {5, 25, 45}));
  form->CheckListBox1->setFocus();
  // Row 10 is not checked itself, so the first F3 has to find the next checked row after it, 25.
  form->GoToRow(10);
  // The third step in each direction stays where it is: F3 at the last checked row and Shift+F3 at
  // the first do not wrap round.
  const struct { Qt::KeyboardModifiers modifiers; int row; } steps[] = {
      {Qt::NoModifier, 25}, {Qt::NoModifier, 45}, {Qt::NoModifier, 45},
      {Qt::ShiftModifier, 25}, {Qt::ShiftModifier, 5}, {Qt::ShiftModifier, 5}};
  for (const auto& step : steps) {
    QTest::keyClick(form->CheckListBox1, Qt::Key_F3, step.modifiers);
    EXPECT_EQ(form->CheckListBox1->ItemIndex(), step.row);
  }

  const TScrubBar& bar = *form->ScrubBar1;
  for (int x = 0; x < bar.width(); ++x) {
    const int32_t row = bar.RowAt(x);
    // A difference of 0 means the very same pixel, so each mark is one pixel wide and the columns
    // beside it must be unmarked.
    const bool near = std::abs(bar.XOf(5) - x) == 0 || std::abs(bar.XOf(25) - x) == 0 || std::abs(bar.XOf(45) - x) == 0;
    EXPECT_EQ(bar.CheckedAt(x), near) << "x " << x << " row " << row;
  }
  // The marks follow the checks.
  form->ClearAllMarks();
  EXPECT_FALSE(bar.CheckedAt(bar.XOf(25)));
}

TEST_F(ReviewWindowTest, TheReviewShowsTheCheckedRowsPicturesGoesToARowUnchecksAndFollowsTheChecks)
{
  form->show();
  // Every 25 rows from 0 to 59 gives rows 0, 25 and 50, so the review's entries 0, 1 and 2 stand
  // for those.
  ASSERT_TRUE(form->MarkRows(TMarkRule {TMarkRule::EveryRows, 25}, {0, 59}));
  form->ReviewClick();
  TReviewView* review = form->ReviewView1();
  ASSERT_NE(review, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(review));
  TCheckedRowsModel& model = review->Model();
  ASSERT_EQ(model.rowCount(), 3);
  // Names count from 1, so row 25 is Image26. Its time is on a second line.
  EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString(),
            QStringLiteral("Image26\n") + QString::fromStdString(FrameTimeText(GetVideoFrameTime(form->Stream(), 25))));
  EXPECT_EQ(model.data(model.index(1), Qt::CheckStateRole).toInt(), Qt::Checked);
  // The pictures come, each its row's frame made small.
  QTRY_VERIFY_WITH_TIMEOUT(!model.data(model.index(0), TCheckedRowsModel::PictureRole).value<QImage>().isNull() &&
                               !model.data(model.index(2), TCheckedRowsModel::PictureRole).value<QImage>().isNull(),
                           20000);

  // A click on a picture goes to its row.
  const QRect place = review->Grid->visualRect(model.index(2));
  // visualRect is measured in the viewport, so the click is sent there and not to the grid around
  // it.
  QTest::mouseClick(review->Grid->viewport(), Qt::LeftButton, {}, place.center());
  EXPECT_EQ(form->CheckListBox1->ItemIndex(), 50);
  // Its box unchecks the row in the list, and the review follows.
  ASSERT_TRUE(model.setData(model.index(1), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_FALSE(form->CheckListBox1->Checked(25));
  EXPECT_EQ(form->SelCount(), 2);
  EXPECT_EQ(model.rowCount(), 2);
  // Checks made in the window show there too.
  ASSERT_TRUE(form->MarkRows(TMarkRule {TMarkRule::EveryRows, 10}, {0, 59}, true));
  // Rows 0, 10, 20, 30, 40 and 50. The two rows still checked, 0 and 50, are among them, so there
  // are six in all.
  EXPECT_EQ(model.rowCount(), 6);
  EXPECT_EQ(model.RowAt(5), 50);
  // Another video: its own rows, none checked.
  form->OpenVideo(Cuts());
  EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ReviewWindowTest, PlancheSavesTheSheetOfTheCheckedRowsOrOfRowsSpreadOverTheVideo)
{
  ASSERT_TRUE(form->MarkRows(TMarkRule {TMarkRule::EveryRows, 10}, {0, 59}));
  QImage frame;
  // Row 0's frame is read only for its size, from which the expected size of each sheet is worked
  // out.
  ASSERT_TRUE(GetVideoFrame(form->Stream(), frame, 0));
  const QString folder = TestTempDir();
  QString failure;
  const std::string checked = (folder + "/checked.png").toStdString();
  // The checked rows decide the number of tiles here: six, although 4 by 5 would have room for 20.
  ASSERT_TRUE(form->WriteContactSheet(4, 5, 120, true, checked, failure)) << failure.toStdString();
  // Six rows, four a line: two lines.
  EXPECT_EQ(QImageReader(QString::fromStdString(checked)).size(), ContactSheetLayout(4, 6, frame.size(), 120).Size);
  EXPECT_EQ(QImageReader(QString::fromStdString(checked)).text("Video"), "cuts.mkv");
  const std::string spread = (folder + "/spread.jpg").toStdString();
  // Without the checked rows, the grid decides: 3 by 2 makes six tiles taken from over the whole
  // video.
  ASSERT_TRUE(form->WriteContactSheet(3, 2, 240, false, spread, failure)) << failure.toStdString();
  EXPECT_EQ(QImageReader(QString::fromStdString(spread)).size(), ContactSheetLayout(3, 6, frame.size(), 240).Size);
  // A file that cannot be written says why.
  EXPECT_FALSE(form->WriteContactSheet(3, 2, 240, false, checked + "/x.jpg", failure));
  EXPECT_TRUE(failure.contains(QString::fromStdString(checked))) << failure.toStdString();
}

TEST_F(ReviewWindowTest, ExporterMakesOneSheetOfTheCheckedRowsWhenAskedInsteadOfTheirFiles)
{
  ASSERT_TRUE(form->MarkRows(TMarkRule {TMarkRule::EveryRows, 20}, {0, 59}));
  QImage frame;
  ASSERT_TRUE(GetVideoFrame(form->Stream(), frame, 0));
  const QString out = TestTempDir() + "/out";
  ASSERT_TRUE(QDir().mkpath(out));
  // The dialog is filled in from a timer because ExportButtonClick does not return while it is
  // open.
  const auto exportSheet = [&] {
    QTimer::singleShot(50, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "ExportDialog" && w->isVisible()) {
          w->findChild<QLineEdit*>(QStringLiteral("ExportFolder"))->setText(out);
          w->findChild<QCheckBox*>(QStringLiteral("ExportContactSheet"))->setChecked(true);
          w->findChild<QSpinBox*>(QStringLiteral("ExportSheetColumns"))->setValue(2);
          w->findChild<QSpinBox*>(QStringLiteral("ExportMaxWidth"))->setValue(100);
          w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        }
    });
    form->ExportButtonClick();
  };
  // The list of recorded messages is shared, so it is emptied for the counts below to cover this
  // test alone.
  RecordedErrorBoxes().clear();
  exportSheet();
  EXPECT_TRUE(RecordedErrorBoxes().isEmpty()) << RecordedErrorBoxes().join('\n').toStdString();
  // The sheet is the only file in the folder: the three checked rows have left none of their own.
  EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList({"cuts-planche.jpg"}));
  // Three rows, two a line, tiles 100 pixels wide.
  EXPECT_EQ(QImageReader(out + "/cuts-planche.jpg").size(), ContactSheetLayout(2, 3, frame.size(), 100).Size);
  // A second time the sheet is there: it stays, and the message says why.
  exportSheet();
  // Fatal, since front() on an empty list would not be valid.
  ASSERT_EQ(RecordedErrorBoxes().size(), 1);
  EXPECT_TRUE(RecordedErrorBoxes().front().contains("cuts-planche.jpg")) << RecordedErrorBoxes().front().toStdString();
}
