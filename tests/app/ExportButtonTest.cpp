// "Exporter" on the main window: enabled exactly while a row is checked; its shortcut does
// nothing while it is disabled.
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/CheckListBox.h"
#include "app/Unit1.h"
#include "fixtures/FakeAviService.h"
#include "fixtures/TestPictures.h"

namespace {

// Exercises the export button on a main window fed by a fake AVI service. Open() registers a
// made-up video and loads it, Check() replays the calls a click on a row's box leads to, and the
// tests then read the button's enabled state or press Ctrl+E. The fake is declared before the
// form, so it exists when the form is built and outlives it.
struct ExportButtonTest : ::testing::Test
{
  FakeAviService avi;
  TForm1 form;

  void SetUp() override
  {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }

  void Open(const std::string& video, int rows)
  {
    FakeAviFile file;
    file.info = FakeVideoInfo(12, 9, static_cast<uint32_t>(rows));
    for (int i = 0; i < rows; ++i)
      file.frames.push_back(MakeTestFrame(12, 9, i));
    avi.files[video] = file;
    form.OpenVideo(video);
    ASSERT_EQ(form.CheckListBox1->Count(), rows);
  }

  // Checks or clears a row as a click on its box does.
  void Check(int row, bool checked)
  {
    form.CheckListBox1->SetItemIndex(row);
    form.CheckListBox1Click();
    form.CheckListBox1->SetChecked(row, checked);
    form.CheckListBox1ClickCheck();
  }
};

} // namespace

TEST_F(ExportButtonTest, IsAfterSauverWithItsOwnPictureAndEnabledWhileARowIsChecked)
{
  EXPECT_EQ(form.ExportButton->text(), "Exporter");
  // Equal to the right edge of "Sauver", so the two buttons touch with no gap.
  EXPECT_EQ(form.ExportButton->x(), form.ToolButton6->x() + form.ToolButton6->width());
  EXPECT_FALSE(form.ExportButton->icon().isNull());
  EXPECT_NE(form.ExportButton->icon().pixmap(16, 16).toImage(), form.ToolButton6->icon().pixmap(16, 16).toImage());
  EXPECT_FALSE(form.ExportButton->isEnabled());

  Open("/videos/clip.avi", 5);
  EXPECT_FALSE(form.ExportButton->isEnabled()) << "nothing checked yet";
  Check(2, true);
  EXPECT_TRUE(form.ExportButton->isEnabled());
  Check(4, true);
  // Row 4 is still checked here, so clearing row 2 must leave the button enabled; clearing row 4
  // then takes the count from 1 to 0.
  Check(2, false);
  EXPECT_TRUE(form.ExportButton->isEnabled());
  Check(4, false);
  EXPECT_FALSE(form.ExportButton->isEnabled());

  // "Copier" checks the current row, and so enables it; a new file has no checked rows.
  form.ToolButton2Click();
  EXPECT_TRUE(form.ExportButton->isEnabled());
  Open("/videos/other.avi", 3);
  EXPECT_FALSE(form.ExportButton->isEnabled());
}

TEST_F(ExportButtonTest, CtrlEOpensTheExportDialogOnlyWhileARowIsChecked)
{
  Open("/videos/clip.avi", 3);
  QString seen;
  auto closeDialog = [&seen] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      seen = dialog->windowTitle();
      dialog->reject();
    }
  };
  // A modal dialog runs its own event loop, so its closer is scheduled before the key is sent.
  QTimer::singleShot(100, closeDialog);
  QTest::keyClick(&form, Qt::Key_E, Qt::ControlModifier);
  // Outlasts the 100 ms timer, so closeDialog has run and found no modal widget before seen is
  // read.
  QTest::qWait(200);
  EXPECT_EQ(seen, "") << "a dialog opened with no row checked";

  Check(1, true);
  QTimer::singleShot(100, closeDialog);
  QTest::keyClick(&form, Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(seen, "Exporter les images cochées");
}
