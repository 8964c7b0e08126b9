// Opening a video in the main window: the four outcomes, the failure path, the frame list and the
// preview, driven through a stand-in AVI service.
#include <QApplication>
#include <QTest>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/CheckListBox.h"
#include "app/Image.h"
#include "app/Panel.h"
#include "app/OpenFailureMessage.h"
#include "app/StatusBar.h"
#include "app/StatusMessage.h"
#include "app/Unit1.h"
#include "fixtures/FakeAviService.h"
#include "support/TestMain.h"

namespace {

// Fixture for opening files through the main window. SetUp fills a table of fake files by path,
// each a healthy one or one with a single thing wrong, then builds the form. Tests call OpenVideo
// and compare the form's widgets with the fake's own frames, its log of calls and its counts of
// what is still held.
struct OpenVideoTest : ::testing::Test
{
  FakeAviService avi;
  // Declared after avi so that it is destroyed first: a form still holding a stream when the test
  // ends gives it back while the service exists.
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

    // The spoiled files start as copies of the healthy clip, so the one field changed afterwards
    // is the only reason for a different outcome.
    FakeAviFile unreadable = video;
    unreadable.infoFails = true;
    avi.files["/v/unreadable.avi"] = unreadable;

    FakeAviFile noStream;
    noStream.hasStream = false;
    avi.files["/v/empty.avi"] = noStream;

    FakeAviFile raising = video;
    raising.frameRaises = true;
    avi.files["/v/raising.avi"] = raising;

    FakeAviFile none = video;
    none.info = FakeVideoInfo(32, 24, 0);
    none.frames.clear();
    avi.files["/v/none.avi"] = none;

    FakeAviFile negative = video;
    // As a signed 32-bit number this is -2147483648. The 250 frames stay in place, so a refusal
    // can only come from the length.
    negative.info.dwLength = 0x80000000u;
    avi.files["/v/negative.avi"] = negative;

    FakeAviFile slow = video;
    // Rate 1 over scale 2 is half a frame per second, which integer division would turn into 0.
    // The length says 10 while 250 frames are stored, so the row count must follow the length.
    slow.info = FakeVideoInfo(32, 24, 10, 1, 2);
    avi.files["/v/slow.avi"] = slow;

    // Each entry has one zero in the rate, the scale, the width or the height; the other three
    // values are usable.
    for (auto [name, width, height, rate, scale] : {std::tuple{"/v/rate0.avi", 32, 24, 0u, 1u},
                                                   std::tuple{"/v/scale0.avi", 32, 24, 25u, 0u},
                                                   std::tuple{"/v/width0.avi", 0, 24, 25u, 1u},
                                                   std::tuple{"/v/height0.avi", 32, 0, 25u, 1u}}) {
      FakeAviFile bad = video;
      bad.info = FakeVideoInfo(width, height, 250, rate, scale);
      avi.files[name] = bad;
    }
    // The form is built but not shown. Tests that need real geometry, mouse or keyboard input show
    // it themselves.
    form = std::make_unique<TForm1>();
  }

  // Holds only right after a successful open, since the caption it expects has no row marked.
  void ExpectVideo(const std::string& name, int rows)
  {
    EXPECT_NE(form->Stream(), nullptr);
    EXPECT_EQ(form->FileName(), name);
    EXPECT_TRUE(form->ToolButton2->isEnabled());
    EXPECT_TRUE(form->ToolButton6->isEnabled());
    EXPECT_EQ(form->CheckListBox1->Count(), rows);
    EXPECT_EQ(form->Panel1->Caption(), QStringLiteral("Selection : 0/%1").arg(rows));
  }

  // Checks the widgets and also that the service has nothing left in use, so a failed open that
  // kept a stream is caught here. Pass true when the open got far enough to enable the buttons
  // before it failed.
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
    // The rectangle is in viewport coordinates, so the row must already be scrolled into view or
    // the click lands outside the list.
    const QRect r = list->visualRect(list->model()->index(row, 0));
    // Clicks just inside the right edge, away from the start of the row where a checkable item has
    // its box, so the row becomes current without being marked.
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
  // Rows count from 0 and their names from 1, so row 249 is Image250.
  EXPECT_EQ(form->CheckListBox1->model()->index(249, 0).data().toString(), "Image250");
  EXPECT_EQ(form->Image1->Picture(), avi.files["/v/clip.avi"].frames[0]);
  EXPECT_EQ(form->Image1->size(), QSize(32, 24));
  EXPECT_EQ(avi.UseCount(), 1);
  // The filter keeps every log entry containing "frame", so a test path with that word in it would
  // upset the count.
  EXPECT_EQ(avi.log.filter("frame").size(), 1) << "only frame 0 is decoded by an open";
}

TEST_F(OpenVideoTest, MakingARowCurrentShowsItsFrame)
{
  form->OpenVideo("/v/clip.avi");
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->CheckListBox1->scrollTo(form->CheckListBox1->model()->index(10, 0));
  ClickRow(10);
  EXPECT_EQ(form->CheckListBox1->ItemIndex(), 10);
  EXPECT_EQ(form->Image1->Picture(), avi.files["/v/clip.avi"].frames[10]);
  // And with the keyboard.
  QTest::keyClick(form->CheckListBox1, Qt::Key_Down);
  EXPECT_EQ(form->Image1->Picture(), avi.files["/v/clip.avi"].frames[11]);
}

TEST_F(OpenVideoTest, AFrameLargerThanTheScreenBringsScrollBars)
{
  // Larger than the offscreen screen's free area, which the window grows to and no further.
  FakeAviFile huge;
  huge.info = FakeVideoInfo(1800, 1400, 2);
  huge.frames = FakeFrames(1800, 1400, 2);
  avi.files["/v/huge.avi"] = huge;
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->OpenVideo("/v/huge.avi");
  // Lets pending resize and layout events run before the geometry and scroll bars are read.
  QApplication::processEvents();
  EXPECT_EQ(form->Image1->size(), QSize(1800, 1400));
  EXPECT_EQ(form->frameGeometry().size(), form->screen()->availableGeometry().size());
  EXPECT_TRUE(form->ScrollBox1->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(form->ScrollBox1->verticalScrollBar()->isVisible());
}

TEST_F(OpenVideoTest, AFailedOpenLeavesTheVideoOnShowItsRowsAndItsMarksAsTheyWere)
{
  // Reasons the stand-in service cannot give (its files are not on the disk) are left out.
  struct Case { const char* name; const char* reason; };
  // A null reason means that only the start of the message is checked, up to the file's name.
  for (const Case& c : {Case{"/v/missing.avi", "ce fichier n'existe pas"},
                        Case{"/v/empty.avi", nullptr},
                        Case{"/v/audio.avi", nullptr},
                        Case{"/v/unreadable.avi", "ce n'est pas un fichier vidéo que Stillcut sait lire"},
                        Case{"/v/none.avi", "cette vidéo ne contient aucune image"},
                        Case{"/v/negative.avi", "cette vidéo ne contient aucune image"},
                        Case{"/v/rate0.avi", "ce n'est pas un fichier vidéo que Stillcut sait lire"},
                        Case{"/v/scale0.avi", "ce n'est pas un fichier vidéo que Stillcut sait lire"},
                        Case{"/v/width0.avi", "ce n'est pas un fichier vidéo que Stillcut sait lire"},
                        Case{"/v/height0.avi", "ce n'est pas un fichier vidéo que Stillcut sait lire"}}) {
    SCOPED_TRACE(c.name);
    // Opened afresh in each round, which drops the marks of the round before; the two set next
    // therefore give 2/250.
    form->OpenVideo("/v/clip.avi");
    for (int row : {2, 5})
      form->CheckListBox1->SetChecked(row, true);
    form->GoToRow(5);
    // The wait lets row 5's picture arrive before the state to be kept is recorded.
    form->WaitForFrame();
    const TVideoStream stream = form->Stream();
    const QString summary = form->StatusBar1->Panel(4).Text;
    // From here the log covers the refused open alone, so a release of the clip found in it below
    // would be that open's doing.
    avi.log.clear();

    form->OpenVideo(c.name);
    EXPECT_EQ(form->Stream(), stream);
    EXPECT_EQ(form->FileName(), "/v/clip.avi");
    EXPECT_TRUE(form->ToolButton2->isEnabled());
    EXPECT_TRUE(form->ToolButton6->isEnabled());
    EXPECT_EQ(form->CheckListBox1->Count(), 250);
    EXPECT_EQ(form->CheckListBox1->ItemIndex(), 5);
    EXPECT_TRUE(form->CheckListBox1->Checked(2));
    EXPECT_TRUE(form->CheckListBox1->Checked(5));
    EXPECT_EQ(form->Panel1->Caption(), "Selection : 2/250");
    EXPECT_EQ(form->SelCount(), 2);
    EXPECT_EQ(form->Image1->Picture(), avi.files["/v/clip.avi"].frames[5]);
    EXPECT_EQ(form->StatusBar1->Panel(4).Text, summary);
    EXPECT_TRUE(avi.log.filter("release /v/clip.avi").isEmpty());
    EXPECT_EQ(avi.UseCount(), 1) << "the refused file's stream is given back";
    EXPECT_EQ(avi.streamsAlive(), 1);
    // Why, over the status bar; the picture stays in view.
    EXPECT_FALSE(form->StatusMessage1->isHidden());
    // Keeps what follows the last slash: "/v/none.avi" gives "none.avi".
    const QString name = QString::fromStdString(c.name).section('/', -1);
    if (c.reason)
      EXPECT_EQ(form->StatusMessage1->text(),
                QStringLiteral("Impossible d'ouvrir « %1 » : %2").arg(name, QString::fromUtf8(c.reason)));
    else
      EXPECT_TRUE(form->StatusMessage1->text().startsWith(QStringLiteral("Impossible d'ouvrir « %1 » : ").arg(name)));
    // isHidden tells whether the widget itself was hidden; isVisible would be false for any child
    // here, because the form is never shown.
    EXPECT_TRUE(form->PictureMessage1->isHidden());
    // Otherwise this round's message, still up, could satisfy the next round's check.
    form->StatusMessage1->hide();
  }
}

TEST_F(OpenVideoTest, FailuresFromTheEmptyStateLeaveTheEmptyStateAndSayWhyInThePictureArea)
{
  // One form serves the whole loop, so each failure also starts from what the previous one left.
  for (const char* name : {"/v/missing.avi", "/v/empty.avi", "/v/unreadable.avi", "/v/none.avi", "/v/rate0.avi"}) {
    SCOPED_TRACE(name);
    form->OpenVideo(name);
    ExpectEmptyState();
    EXPECT_FALSE(form->PictureMessage1->isHidden());
    EXPECT_TRUE(form->StatusMessage1->isHidden());
  }
}

TEST_F(OpenVideoTest, ErrorWhileRowZeroIsShownResetsButLeavesTheButtonsEnabled)
{
  // The file's information is good and only decoding a frame raises, so the failure comes after
  // the buttons were enabled. It must end without an error box.
  form->OpenVideo("/v/raising.avi");
  ExpectEmptyState(/*buttonsEnabled=*/true);
  EXPECT_TRUE(RecordedErrorBoxes().isEmpty());
}

TEST_F(OpenVideoTest, RateBelowScaleOpensNormally)
{
  form->OpenVideo("/v/slow.avi");
  ExpectVideo("/v/slow.avi", 10);
}

TEST_F(OpenVideoTest, SecondOpenOpensTheNewFileBeforeReleasingTheFirstAndDropsTheMarks)
{
  form->OpenVideo("/v/clip.avi");
  // The next file has three rows, so marks kept by index would show up on its rows 1 and 2.
  for (int row : {1, 2, 3})
    form->CheckListBox1->SetChecked(row, true);
  avi.log.clear();
  form->OpenVideo("/v/big.avi");
  // Stops the test here if the log is too short, as the two lines below index into it.
  ASSERT_GE(avi.log.size(), 2);
  EXPECT_EQ(avi.log[0], "open /v/big.avi");
  // Opening first is what lets a refused file leave the current video untouched.
  EXPECT_EQ(avi.log[1], "release /v/clip.avi");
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
  // The first row, one in the middle and the last, so a count that misses either end fails.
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
  // Comparing the whole log proves that closing and then destroying the form release the stream
  // once between them, and ask the service for nothing else.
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
