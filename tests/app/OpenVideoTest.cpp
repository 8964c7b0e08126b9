// Opening a video in the main window: the four outcomes, the failure path, the frame list and the
// preview, driven through a stand-in AVI service.
#include <QApplication>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/CheckListBox.h"
#include "app/Image.h"
#include "app/Panel.h"
#include "app/StatusBar.h"
#include "app/Unit1.h"
#include "fixtures/FakeAviService.h"
#include "support/TestMain.h"

namespace {

struct OpenVideoTest : ::testing::Test
{
  FakeAviService avi;
  std::unique_ptr<TForm1> form;

  void SetUp() override
  {
    FakeAviFile video;
    video.info = FakeVideoInfo(32, 24, 250);
    video.frames = FakeFrames(32, 24, 250);
    avi.files["/v/clip.avi"] = video;

    FakeAviFile big;
    big.info = FakeVideoInfo(400, 300, 3);
    big.frames = FakeFrames(400, 300, 3);
    avi.files["/v/big.avi"] = big;

    FakeAviFile audio;
    audio.info.fccType = streamtypeAUDIO;
    audio.info.dwRate = 44100;
    audio.info.dwScale = 1;
    audio.info.dwLength = 1000;
    avi.files["/v/audio.avi"] = audio;

    // The stream opens and only reading its record fails, unlike noStream below, which has no
    // stream to give.
    FakeAviFile unreadable = video;
    unreadable.infoFails = true;
    avi.files["/v/unreadable.avi"] = unreadable;

    FakeAviFile noStream;
    noStream.hasStream = false;
    avi.files["/v/empty.avi"] = noStream;

    // The record is good and the error comes only when a frame is decoded, by which time the open
    // has already enabled the buttons.
    FakeAviFile raising = video;
    raising.frameRaises = true;
    avi.files["/v/raising.avi"] = raising;

    FakeAviFile none = video;
    none.info = FakeVideoInfo(32, 24, 0);
    none.frames.clear();
    avi.files["/v/none.avi"] = none;

    FakeAviFile negative = video;
    // 0x80000000 is 2147483648, one more than a signed 32-bit integer holds; read as signed it is
    // -2147483648, so a loop counting up to it adds no row.
    negative.info.dwLength = 0x80000000u;
    avi.files["/v/negative.avi"] = negative;

    FakeAviFile slow = video;
    // Rate 1 over scale 2 is half a frame per second, which whole-number division would turn into
    // 0.
    slow.info = FakeVideoInfo(32, 24, 10, 1, 2);
    avi.files["/v/slow.avi"] = slow;

    // Each entry has exactly one zero among width, height, rate and scale, so a failure points to
    // the check for that one value.
    for (auto [name, width, height, rate, scale] : {std::tuple{"/v/rate0.avi", 32, 24, 0u, 1u},
                                                   std::tuple{"/v/scale0.avi", 32, 24, 25u, 0u},
                                                   std::tuple{"/v/width0.avi", 0, 24, 25u, 1u},
                                                   std::tuple{"/v/height0.avi", 32, 0, 25u, 1u}}) {
      FakeAviFile bad = video;
      bad.info = FakeVideoInfo(width, height, 250, rate, scale);
      avi.files[name] = bad;
    }
    form = std::make_unique<TForm1>();
  }

  // Holds only while no row is marked, since the caption is expected to count 0 of rows.
  void ExpectVideo(const std::string& name, int rows)
  {
    EXPECT_NE(form->Stream(), nullptr);
    EXPECT_EQ(form->FileName(), name);
    EXPECT_TRUE(form->ToolButton2->isEnabled());
    EXPECT_TRUE(form->ToolButton6->isEnabled());
    EXPECT_EQ(form->CheckListBox1->Count(), rows);
    EXPECT_EQ(form->Panel1->Caption(), QStringLiteral("Selection : 0/%1").arg(rows));
  }

  // buttonsEnabled is true for the one case where an open fails after the buttons were switched
  // on. The last two checks make sure that the service, too, has nothing left in use.
  void ExpectEmptyState(bool buttonsEnabled = false)
  {
    EXPECT_EQ(form->Stream(), nullptr);
    EXPECT_TRUE(form->FileName().empty());
    EXPECT_EQ(form->ToolButton2->isEnabled(), buttonsEnabled);
    EXPECT_EQ(form->ToolButton6->isEnabled(), buttonsEnabled);
    EXPECT_EQ(form->CheckListBox1->Count(), 0);
    EXPECT_EQ(form->CheckListBox1->ItemIndex(), -1);
    EXPECT_FALSE(form->Image1->HasPicture());
    EXPECT_EQ(form->Panel1->Caption(), "Selection : 0/0");
    EXPECT_EQ(form->SelCount(), 0);
    EXPECT_EQ(form->StatusBar1->Panel(0).Width, 20);
    EXPECT_TRUE(form->StatusBar1->Panel(0).Text.isEmpty());
    for (int i = 1; i <= 6; ++i)
      EXPECT_EQ(form->StatusBar1->Panel(i).Width, 0) << i;
    EXPECT_EQ(avi.UseCount(), 0);
    EXPECT_EQ(avi.streamsAlive(), 0);
  }

  // The user makes row current, as with the mouse.
  void ClickRow(int row)
  {
    QListView* list = form->CheckListBox1;
    const QRect r = list->visualRect(list->model()->index(row, 0));
    // Clicks near the row's right end, away from the check box that Qt draws at the left, so the
    // row becomes current without its mark changing. The row must be scrolled into view first, or
    // the point falls outside the viewport.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 2, r.center().y()));
  }
};

TEST_F(OpenVideoTest, FirstDisplayIsTheEmptyState)
{
  ExpectEmptyState();
  EXPECT_EQ(form->Image1->size(), QSize(320, 240));
}

TEST_F(OpenVideoTest, VideoListsEveryFrameAndShowsFrameZero)
{
  form->OpenVideo("/v/clip.avi");
  ExpectVideo("/v/clip.avi", 250);
  EXPECT_EQ(form->CheckListBox1->ItemIndex(), 0);
  EXPECT_EQ(form->CheckListBox1->model()->index(0, 0).data().toString(), "Image1");
  // Rows count from 0 and captions from 1, so the last of 250 rows is row 249 with caption
  // Image250.
  EXPECT_EQ(form->CheckListBox1->model()->index(249, 0).data().toString(), "Image250");
  EXPECT_EQ(form->Image1->Picture(), avi.files["/v/clip.avi"].frames[0]);
  EXPECT_EQ(form->Image1->size(), QSize(32, 24));
  EXPECT_EQ(avi.UseCount(), 1);
  EXPECT_EQ(avi.log.filter("frame").size(), 1) << "only frame 0 is decoded by an open";
}

TEST_F(OpenVideoTest, MakingARowCurrentShowsItsFrame)
{
  form->OpenVideo("/v/clip.avi");
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // Brings row 10 into the viewport, where ClickRow can hit it.
  form->CheckListBox1->scrollTo(form->CheckListBox1->model()->index(10, 0));
  ClickRow(10);
  EXPECT_EQ(form->CheckListBox1->ItemIndex(), 10);
  EXPECT_EQ(form->Image1->Picture(), avi.files["/v/clip.avi"].frames[10]);
  // And with the keyboard.
  QTest::keyClick(form->CheckListBox1, Qt::Key_Down);
  EXPECT_EQ(form->Image1->Picture(), avi.files["/v/clip.avi"].frames[11]);
}

TEST_F(OpenVideoTest, FrameLargerThanTheAreaBringsScrollBars)
{
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->OpenVideo("/v/big.avi");
  // Lets the pending layout run, so that the scroll bars have been updated for the 400 x 300
  // picture before they are checked.
  QApplication::processEvents();
  EXPECT_EQ(form->Image1->size(), QSize(400, 300));
  EXPECT_TRUE(form->ScrollBox1->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(form->ScrollBox1->verticalScrollBar()->isVisible());
}

TEST_F(OpenVideoTest, AFileWithoutVideoAfterAVideoEndsInTheEmptyState)
{
  // Nothing of the previous file may stay on show: "Sauver" would save its frame under the new
  // file's name.
  form->OpenVideo("/v/clip.avi");
  form->CheckListBox1->SetItemIndex(5);
  // The row is set from code, so the test calls the click handler itself to show frame 5.
  form->CheckListBox1Click();
  form->CheckListBox1->SetChecked(5, true);

  form->OpenVideo("/v/audio.avi");
  ExpectEmptyState();
  EXPECT_TRUE(avi.log.filter("frame /v/audio.avi").isEmpty());
}

TEST_F(OpenVideoTest, UnreadableRecordReleasesTheStreamAndLeavesTheScreenAsItWas)
{
  form->OpenVideo("/v/clip.avi");
  form->CheckListBox1->SetChecked(3, true);
  form->UpdateSelection();
  // QImage shares its data until one side is changed, so this copy keeps the picture as it was
  // before the failed open.
  const QImage shown = form->Image1->Picture();
  const QString status = form->StatusBar1->Panel(4).Text;

  form->OpenVideo("/v/unreadable.avi");
  EXPECT_EQ(form->Stream(), nullptr);
  // The name is already that of the new file while the list, marks and picture are still those of
  // clip.avi; with both buttons disabled, that mixture cannot be acted on through them.
  EXPECT_EQ(form->FileName(), "/v/unreadable.avi");
  EXPECT_FALSE(form->ToolButton2->isEnabled());
  EXPECT_FALSE(form->ToolButton6->isEnabled());
  EXPECT_EQ(form->CheckListBox1->Count(), 250);
  EXPECT_TRUE(form->CheckListBox1->Checked(3));
  EXPECT_EQ(form->Image1->Picture(), shown);
  EXPECT_EQ(form->StatusBar1->Panel(4).Text, status);
  EXPECT_EQ(form->Panel1->Caption(), "Selection : 1/250");
  EXPECT_EQ(avi.UseCount(), 0);

  // A row made current now decodes nothing and recounts.
  const int framesBefore = static_cast<int>(avi.log.filter("frame").size());
  form->CheckListBox1->SetItemIndex(7);
  form->CheckListBox1Click();
  EXPECT_EQ(form->Image1->Picture(), shown);
  EXPECT_EQ(avi.log.filter("frame").size(), framesBefore);
  // The mark on row 3 survived the failed open, and making row 7 current does not mark it, so the
  // count is 1.
  EXPECT_EQ(form->SelCount(), 1);
}

TEST_F(OpenVideoTest, FailuresResetTheWindowToItsEmptyState)
{
  for (const char* name : {"", "/v/missing.avi", "/v/empty.avi", "/v/rate0.avi", "/v/scale0.avi",
                           "/v/width0.avi", "/v/height0.avi"}) {
    SCOPED_TRACE(name);
    // Each round starts from a loaded video with a marked row; otherwise the window would be empty
    // already after the first failure and the later rounds would prove nothing.
    form->OpenVideo("/v/clip.avi");
    form->CheckListBox1->SetChecked(2, true);
    form->OpenVideo(name);
    ExpectEmptyState();
  }
}

TEST_F(OpenVideoTest, ErrorWhileRowZeroIsShownResetsButLeavesTheButtonsEnabled)
{
  form->OpenVideo("/v/raising.avi");
  // The buttons are enabled before row 0 is shown, and the reset after the error does not disable
  // them again.
  ExpectEmptyState(/*buttonsEnabled=*/true);
  EXPECT_TRUE(RecordedErrorBoxes().isEmpty());
}

TEST_F(OpenVideoTest, ZeroFramesWritesTheSummaryAndLeavesThePictureAsItWas)
{
  form->OpenVideo("/v/clip.avi");
  const QImage shown = form->Image1->Picture();
  form->OpenVideo("/v/none.avi");
  ExpectVideo("/v/none.avi", 0);
  EXPECT_EQ(form->CheckListBox1->ItemIndex(), -1);
  // With no row there is no frame to show, so the picture of clip.avi stays although name and
  // summary are those of none.avi.
  EXPECT_EQ(form->Image1->Picture(), shown);
  EXPECT_EQ(form->StatusBar1->Panel(0).Text, "none.avi");
}

TEST_F(OpenVideoTest, LengthAboveTheSignedRangeAddsNoRow)
{
  form->OpenVideo("/v/negative.avi");
  // The open counts as a success: the stream is kept and the buttons work, though the list is
  // empty.
  EXPECT_NE(form->Stream(), nullptr);
  EXPECT_EQ(form->CheckListBox1->Count(), 0);
  EXPECT_TRUE(form->ToolButton2->isEnabled());
}

TEST_F(OpenVideoTest, RateBelowScaleOpensNormally)
{
  form->OpenVideo("/v/slow.avi");
  ExpectVideo("/v/slow.avi", 10);
}

TEST_F(OpenVideoTest, SecondOpenReleasesTheFirstStreamBeforeTryingAndDropsTheMarks)
{
  form->OpenVideo("/v/clip.avi");
  for (int row : {1, 2, 3})
    form->CheckListBox1->SetChecked(row, true);
  avi.log.clear();
  form->OpenVideo("/v/big.avi");
  // The next two lines index the log, so a shorter one must end the test here.
  ASSERT_GE(avi.log.size(), 2);
  // The old stream goes first, so a second open that fails has no earlier video to fall back on.
  EXPECT_EQ(avi.log[0], "release /v/clip.avi");
  EXPECT_EQ(avi.log[1], "open /v/big.avi");
  for (int row = 0; row < form->CheckListBox1->Count(); ++row)
    EXPECT_FALSE(form->CheckListBox1->Checked(row));
  EXPECT_EQ(avi.UseCount(), 1);
}

TEST_F(OpenVideoTest, CountsTheMarkedRows)
{
  FakeAviFile file;
  file.info = FakeVideoInfo(8, 8, 120);
  file.frames = FakeFrames(8, 8, 120);
  avi.files["/v/120.avi"] = file;
  form->OpenVideo("/v/120.avi");
  // The first row, one in the middle and the last, since row 119 is the end of a list of 120.
  for (int row : {0, 50, 119})
    form->CheckListBox1->SetChecked(row, true);
  form->UpdateSelection();
  EXPECT_EQ(form->Panel1->Caption(), "Selection : 3/120");
  EXPECT_EQ(form->SelCount(), 3);
}

TEST_F(OpenVideoTest, ClosingReleasesTheStreamOnce)
{
  form->OpenVideo("/v/clip.avi");
  avi.log.clear();
  form->close();
  form.reset();
  // The whole log is compared, so a second release, from close() or from the destructor, would
  // fail the test.
  EXPECT_EQ(avi.log, QStringList({"release /v/clip.avi"}));
  EXPECT_EQ(avi.UseCount(), 0);
}

TEST_F(OpenVideoTest, ClosingInTheEmptyStateReleasesNothing)
{
  form->close();
  form.reset();
  EXPECT_TRUE(avi.log.filter("release").isEmpty());
}

} // namespace
