// The window's marking and finding: "Cocher" checks the rows the command line lists, without the
// clipboard, and "Tout décocher" clears them; the dialog's part of the video; key frames in the
// list and Ctrl+Right / Ctrl+Left; the scrub bar's drag and its previews.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QLabel>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include "app/CheckListBox.h"
#include "app/GoTo.h"
#include "app/Image.h"
#include "app/KeyFramePreviews.h"
#include "app/MarkDialog.h"
#include "app/Panel.h"
#include "app/ScrubBar.h"
#include "app/Unit1.h"
#include "app/WindowPlacement.h"
#include "fixtures/FakeAviService.h"
#include "fixtures/MarkingVideos.h"
#include "support/TestMain.h"
#include "video/FrameMarking.h"
#include "video/FrameTime.h"
#include "video/VideoStream.h"

namespace {

// Drives the main window and its mark dialog over videos written for the run, and compares results
// with a second source: the rows printed by the command line program, or a frame decoded straight
// from the stream. Folder and Fixture supply the videos; ListedRows and CheckedRows give both
// sides as rows from 0. SlowLumaService replaces the AVI service where a search must last. Menus
// and modal dialogs hold up the call that opens them, so timers set beforehand act on them. Frames
// may arrive after the row changes, so WaitForFrame precedes a look at the picture.
const QString& Folder()
{
  // Asked for once and then kept, so that every fixture and settings file of the run lands in the
  // same folder.
  static const QString folder = TestTempDir();
  return folder;
}

// Returns the path of the named video, which is written at the first request and reused by later
// tests. Name must be one of those in MarkingVideos(): only these get an entry in the map to
// return.
std::string Fixture(const char* name)
{
  static std::map<std::string, std::string> written;
  auto it = written.find(name);
  if (it == written.end()) {
    for (const MarkingVideo& v : MarkingVideos())
      if (std::string(v.name) == name) {
        const std::string path = QDir(Folder()).filePath(QString::fromLatin1(name) + ".mkv").toStdString();
        EXPECT_TRUE(WriteMediaFile(path, v.options));
        it = written.emplace(name, path).first;
      }
  }
  return it->second;
}

// The rows (from 0) stillcut-export --list prints for Args, in French.
std::vector<int32_t> ListedRows(const QStringList& Args)
{
  QProcess program;
  // Starts from the caller's environment so that the program still finds its libraries and paths;
  // only the language is replaced.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LANG", "fr_FR.UTF-8");
  env.insert("LC_ALL", "fr_FR.UTF-8");
  program.setProcessEnvironment(env);
  program.start(STILLCUT_BINARY_DIR "/cli/stillcut-export", QStringList {"--list"} + Args);
  // Two minutes at most, since the program has to decode the video to answer a search.
  EXPECT_TRUE(program.waitForFinished(120000));
  EXPECT_EQ(program.exitCode(), 0);
  std::vector<int32_t> rows;
  // One line for each row, with the frame's number from 1 before the first tab: a line that begins
  // with 21 becomes row 20.
  for (const QString& line : QString::fromUtf8(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
    rows.push_back(line.section('\t', 0, 0).toInt() - 1);
  return rows;
}

// Goes through the list from the top, so the rows come in ascending order and can be compared
// directly with those of ListedRows.
std::vector<int32_t> CheckedRows(TForm1& form)
{
  std::vector<int32_t> rows;
  for (int r = 0; r < form.CheckListBox1->Count(); ++r)
    if (form.CheckListBox1->Checked(r))
      rows.push_back(r);
  return rows;
}

// Each test gets a window of its own, built but not shown; tests that need focus, a popup or
// visible controls show it first.
struct MarkingWindowTest : ::testing::Test
{
  std::unique_ptr<TForm1> form = std::make_unique<TForm1>();
};

// Gives the same rule to the window and to the command line and expects the same rows. One window
// serves all the cases, and marking adds to the marks already there, so the comparison also relies
// on each open starting with no row checked: rows left from the first slides case could fall
// outside the 20 to 70 of the second.
TEST_F(MarkingWindowTest, CocherChecksTheRowsTheCommandLineListsWithoutTheClipboard)
{
  struct Case
  {
    const char* fixture;
    TMarkRule rule;
    TRowSpan span;
    QStringList args;
  };
  // Spans count rows from 0 with both ends included, while -f counts frames from 1: {20, 70} goes
  // with 21-71. Times in a rule are in microseconds, so 500000 goes with 0.5s. Where the arguments
  // give no sensitivity or shortest shot, the rule holds 0 and -1 in their place.
  const Case cases[] = {
      {"cuts", {TMarkRule::Scenes}, {0, 59}, {"--scenes"}},
      {"flash", {TMarkRule::Scenes, 1, 80}, {0, 33}, {"--scenes", "80"}},
      {"slides", {TMarkRule::Distinct}, {0, 78}, {"--distinct"}},
      {"slides", {TMarkRule::Distinct, 1, 40}, {20, 70}, {"--distinct", "40", "-f", "21-71"}},
      {"cuts", {TMarkRule::EverySeconds, 500000}, {0, 59}, {"--every", "0.5s"}},
      {"pan", {TMarkRule::EveryRows, 7}, {3, 40}, {"--every", "7", "-f", "4-41"}},
      {"cuts", {TMarkRule::Scenes, 1, 0, 700000}, {0, 59}, {"--scenes", "--plan-min", "0.7s"}},
      {"dissolve", {TMarkRule::Scenes, 1, 0, -1, false, kSharpestByDefault}, {0, 59}, {"--scenes", "--nette"}},
      {"zoom", {TMarkRule::EveryRows, 9, 0, -1, false, kSharpestByDefault}, {0, 39}, {"--every", "9", "--nette"}},
  };
  QClipboard* clipboard = QGuiApplication::clipboard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const std::string path = Fixture(c.fixture);
    form->OpenVideo(path);
    // Put there before the marking, so that a copy made by it would replace this text and show in
    // the check below.
    clipboard->setText(QStringLiteral("texte d'avant"));
    ASSERT_TRUE(form->MarkRows(c.rule, c.span));
    const std::vector<int32_t> expected = ListedRows(c.args + QStringList {QString::fromStdString(path)});
    // Two empty lists would be equal as well, so a rule that finds nothing must not pass for
    // agreement.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(CheckedRows(*form), expected);
    EXPECT_EQ(form->Panel1->Caption(),
              QStringLiteral("Selection : %1/%2").arg(expected.size()).arg(form->CheckListBox1->Count()));
    EXPECT_EQ(clipboard->text(), QStringLiteral("texte d'avant"));
  }
}

TEST_F(MarkingWindowTest, MarkingAddsToTheMarksAndToutDecocherClearsThem)
{
  form->OpenVideo(Fixture("cuts"));
  form->CheckListBox1->SetItemIndex(3);
  QTest::keyClick(form->CheckListBox1, Qt::Key_Space); // a check by hand, which copies
  // Every 20 rows from 0 to 59 gives 0, 20 and 40; row 3, checked by hand, stays among them, which
  // makes four.
  ASSERT_TRUE(form->MarkRows(TMarkRule {TMarkRule::EveryRows, 20}, {0, 59}));
  EXPECT_EQ(CheckedRows(*form), (std::vector<int32_t> {0, 3, 20, 40}));
  EXPECT_EQ(form->SelCount(), 4);
  form->ClearAllMarks();
  EXPECT_TRUE(CheckedRows(*form).empty());
  EXPECT_EQ(form->Panel1->Caption(), QStringLiteral("Selection : 0/60"));
}

// A fake service whose small pictures take a while each: a search long enough to stop.
class SlowLumaService final : public IAviService
{
public:
  // Puts itself in place as the AVI service and keeps the one it replaces, which the destructor
  // puts back. Fake is held by reference and receives nearly every call, so it has to outlive this
  // object.
  explicit SlowLumaService(FakeAviService& fake) : FFake(fake), FPrevious(SetAviService(this)) {}
  ~SlowLumaService() override { SetAviService(FPrevious); }
  // Small pictures delivered so far; an abandoned one is not counted.
  int Read = 0;

  void FileInit() override { FFake.FileInit(); }
  void FileExit() override { FFake.FileExit(); }
  HRESULT FileOpen(PAVIFILE* f, const char* n, UINT m, const void* h) override { return FFake.FileOpen(f, n, m, h); }
  HRESULT FileGetStream(PAVIFILE f, PAVISTREAM* s, DWORD t, LONG l) override { return FFake.FileGetStream(f, s, t, l); }
  ULONG FileRelease(PAVIFILE f) override { return FFake.FileRelease(f); }
  ULONG StreamRelease(PAVISTREAM s) override { return FFake.StreamRelease(s); }
  HRESULT StreamInfo(PAVISTREAM s, AVISTREAMINFOA* i, LONG n) override { return FFake.StreamInfo(s, i, n); }
  PGETFRAME GetFrameOpen(PAVISTREAM s, const BITMAPINFOHEADER* b) override { return FFake.GetFrameOpen(s, b); }
  void* GetFrame(PGETFRAME g, LONG p) override { return FFake.GetFrame(g, p); }
  HRESULT GetFrameClose(PGETFRAME g) override { return FFake.GetFrameClose(g); }
  FrameImageResult GetFrameImage(PGETFRAME g, LONG p, QImage* i, const std::function<bool()>& a) override
  {
    return FFake.GetFrameImage(g, p, i, a);
  }
  HRESULT PictureInfo(PAVISTREAM s, TStreamPicture* i) override { return FFake.PictureInfo(s, i); }
  int UseCount() const override { return FFake.UseCount(); }
  // Makes the small picture itself instead of asking the fake. The abandon callback is asked
  // before the wait, so a cancelled search gets its answer without a further delay. Out must have
  // room for w * h bytes.
  FrameImageResult GetFrameLuma(PGETFRAME, LONG p, int w, int h, uint8_t* out, const std::function<bool()>& a) override
  {
    if (a && a())
      return FrameImageResult::Abandoned;
    // Over the 20000 frames of the test below this adds up to 40 seconds when they are read one
    // after another, far beyond the 50 ms of the timer that cancels.
    QThread::msleep(2);
    // A flat picture, dark for odd positions and bright for even ones, so that each frame differs
    // from its neighbours.
    std::fill(out, out + w * h, static_cast<uint8_t>(p % 2 ? 40 : 200));
    ++Read;
    return FrameImageResult::Delivered;
  }

private:
  FakeAviService& FFake;
  IAviService* FPrevious;
};

TEST(MarkingProgressTest, ALongSearchShowsItsProgressAndAnnulerStopsItCheckingNothing)
{
  FakeAviService fake;
  fake.files["long.avi"] = FakeAviFile {true, FakeVideoInfo(8, 8, 20000), FakeFrames(8, 8, 20000)};
  // Declared after the fake and before the form: the form goes first, while the slow service is
  // still in place, then the former service returns, and the fake goes last.
  SlowLumaService slow(fake);
  TForm1 form;
  form.OpenVideo("long.avi");
  ASSERT_EQ(form.CheckListBox1->Count(), 20000);
  // The window's own events go on meanwhile: the timer finds the progress dialog and cancels it.
  bool shown = false;
  QTimer poll;
  // MarkRows does not return before the search is over, so this can only run if the search lets
  // events through. The dialog is found among the top-level widgets by its object name, and the
  // button by its caption.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QProgressDialog*>(w); dialog && dialog->isVisible() &&
                                                            dialog->objectName() == "MarkProgressDialog") {
        shown = true;
        EXPECT_EQ(dialog->labelText(), QStringLiteral("Recherche des images à cocher…"));
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
          if (button->text() == QStringLiteral("Annuler"))
            button->click();
      }
  });
  poll.start(50);
  // The span covers the whole list, 0 to 19999. False is the answer of a search that was stopped.
  EXPECT_FALSE(form.MarkRows(TMarkRule {TMarkRule::Scenes}, {0, 19999}));
  poll.stop();
  EXPECT_TRUE(shown);
  // Above zero shows that the search had begun when it was stopped; below 20000 shows that it did
  // not read on to the end.
  EXPECT_GT(slow.Read, 0);
  EXPECT_LT(slow.Read, 20000) << "the search ran to its end";
  EXPECT_EQ(form.SelCount(), 0);
  EXPECT_EQ(form.Panel1->Caption(), QStringLiteral("Selection : 0/20000"));
}

TEST_F(MarkingWindowTest, TheListsMenuAndCtrlKOpenCocherWhoseToutDecocherClearsEveryMark)
{
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // The menu of the list, before any video.
  QStringList items;
  // Set before the menu is asked for, because the menu holds up the emit below until it closes.
  // The callback notes the entries and closes the menu, without which the test would not go on.
  QTimer::singleShot(100, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (const QAction* action : menu->actions())
        items << action->text() + (action->isEnabled() ? "" : " (grisé)");
      menu->close();
    }
  });
  emit form->CheckListBox1->customContextMenuRequested(QPoint(5, 5));
  // The empty text between the entries is the separator. All the others are greyed, as there is no
  // video to mark yet.
  EXPECT_EQ(items, (QStringList {QStringLiteral("Cocher… (grisé)"), QStringLiteral("Tout décocher (grisé)"), QString(),
                                 QStringLiteral("Revue des cases cochées… (grisé)"), QStringLiteral("Planche… (grisé)")}));

  form->OpenVideo(Fixture("cuts"));
  // Rows 0, 10, 20, 30, 40 and 50: six marks.
  ASSERT_TRUE(form->MarkRows(TMarkRule {TMarkRule::EveryRows, 10}, {0, 59}));
  ASSERT_EQ(form->SelCount(), 6);
  // Ctrl+K opens the dialog; its "Tout décocher" clears every mark.
  bool opened = false;
  // The dialog holds up the key press in the same way, so the timer that will click its button is
  // started first.
  QTimer::singleShot(100, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<TMarkDialog*>(w); dialog && dialog->isVisible()) {
        opened = true;
        dialog->ClearAllButton->click();
      }
  });
  form->CheckListBox1->setFocus();
  // The key goes to the list, which has the focus, and not to the window: the shortcut has to work
  // from there.
  QTest::keyClick(form->CheckListBox1, Qt::Key_K, Qt::ControlModifier);
  EXPECT_TRUE(opened);
  EXPECT_EQ(form->SelCount(), 0);
  EXPECT_TRUE(CheckedRows(*form).empty());
}

TEST(MarkDialogTest, TheShortestShotAndTheSharpestFrameGoIntoTheRule)
{
  // A dialog for 100 rows. Its resolver can be a mere stub, as this test reads the rule and leaves
  // the part of the video alone.
  TMarkDialog dialog(nullptr, 100, [](const TGoToTarget&) { return 0; });
  EXPECT_FALSE(dialog.SharpestBox->isChecked());
  EXPECT_EQ(dialog.SharpestBox->text(), QStringLiteral("l'image la plus nette à un quart de seconde près"));
  dialog.ScenesButton->setChecked(true);
  dialog.MinShotEdit->setValue(1.25);
  // The field is in seconds and the rule in microseconds: 1.25 becomes 1250000.
  EXPECT_EQ(dialog.Rule(), (TMarkRule {TMarkRule::Scenes, 1, kDefaultSceneSensitivity, 1250000}));
  dialog.SharpestBox->setChecked(true);
  EXPECT_EQ(dialog.Rule().Sharpest, kSharpestByDefault);
  // The shortest shot is the shots' own; the sharpest frame goes with every rule.
  dialog.EveryRowsButton->setChecked(true);
  // The 1.25 is still in its field, yet the rule goes back to -1 for the shortest shot and 0 for
  // the sensitivity, as neither belongs to a rule by rows. The 25 is the step the dialog starts
  // with.
  EXPECT_EQ(dialog.Rule(), (TMarkRule {TMarkRule::EveryRows, 25, 0, -1, false, kSharpestByDefault}));
}

TEST(MarkDialogTest, ThePartIsTwoRowsOrTimesAndABadOneKeepsTheDialogOpen)
{
  // 25 frames a second.
  const auto resolve = [](const TGoToTarget& target) {
    // Frame i starts at i * 40000 microseconds, so the 100 rows cover four seconds.
    return GoToRowIndex(target, 100, [](int32_t i) { return FrameStartMicroseconds(25, 1, i); });
  };
  struct Case
  {
    const char* from;
    const char* to;
    bool accepted;
    TRowSpan span;
    const char* error;
  };
  // Numbers count from 1 and times pick the frame on show at that moment. So 11 is row 10, and
  // 0:02 is row 50. Half a second falls between row 12, which starts at 0.48 s, and row 13 at 0.52
  // s, and gives 12. An empty field stands for that end of the video, and 500 is brought back to
  // the last row, 99.
  for (const Case& c : {Case {"", "", true, {0, 99}, ""}, Case {"11", "0:02", true, {10, 50}, ""},
                        Case {"0:00.5", "", true, {12, 99}, ""}, Case {"", "500", true, {0, 99}, ""},
                        Case {"50", "10", false, {}, "Le début de la partie vient après sa fin."},
                        Case {"abc", "10", false, {}, "« abc » n'est ni un numéro d'image ni un temps."}}) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to);
    TMarkDialog dialog(nullptr, 100, resolve);
    dialog.PartBox->setChecked(true);
    dialog.FromEdit->setText(QString::fromUtf8(c.from));
    dialog.ToEdit->setText(QString::fromUtf8(c.to));
    dialog.ScenesButton->setChecked(true);
    // Called directly, as the OK button would do. With a bad part the dialog must not reach the
    // Accepted result, and it gives the reason in ErrorLabel.
    dialog.accept();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(dialog.Span(), c.span);
      EXPECT_EQ(dialog.Rule(), (TMarkRule {TMarkRule::Scenes, 1, kDefaultSceneSensitivity, kDefaultMinShotMicroseconds}));
    } else {
      EXPECT_EQ(dialog.ErrorLabel->text(), QString::fromUtf8(c.error));
    }
  }
  // Without the part, the fields say nothing.
  TMarkDialog dialog(nullptr, 100, resolve);
  // PartBox is not checked here, so the unreadable text must neither stop the dialog nor change
  // the span, which stays the whole video.
  dialog.FromEdit->setText(QStringLiteral("abc"));
  dialog.EveryRowsButton->setChecked(true);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Span(), (TRowSpan {0, 99}));
  EXPECT_EQ(dialog.Rule().Kind, TMarkRule::EveryRows);
}

TEST_F(MarkingWindowTest, KeyFramesAreMarkedAndCtrlArrowsGoFromOneToTheNext)
{
  // Key frames every 25 frames.
  form->OpenVideo(Fixture("cuts"));
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  const TFrameListModel& model = form->CheckListBox1->Model();
  EXPECT_TRUE(model.data(model.index(0), TFrameListModel::KeyFrameRole).toBool());
  EXPECT_TRUE(model.data(model.index(25), TFrameListModel::KeyFrameRole).toBool());
  EXPECT_FALSE(model.data(model.index(24), TFrameListModel::KeyFrameRole).toBool());
  EXPECT_TRUE(model.data(model.index(50), Qt::ToolTipRole).toString().startsWith(QStringLiteral("Image clé")));
  EXPECT_FALSE(model.data(model.index(51), Qt::ToolTipRole).isValid());
  // The label counts from 1, so row 51 reads Image52; being no key frame, it has no tooltip and no
  // addition to its text.
  EXPECT_EQ(model.data(model.index(51), Qt::DisplayRole).toString(), QStringLiteral("Image52"));

  form->CheckListBox1->setFocus();
  form->GoToRow(10);
  // Starting at row 10, which is no key frame, Right goes to the next one, 25, and then to 50. A
  // further Right finds none and stays; in the same way Left stops at 0.
  const struct
  {
    Qt::Key key;
    int row;
  } steps[] = {{Qt::Key_Right, 25}, {Qt::Key_Right, 50}, {Qt::Key_Right, 50}, {Qt::Key_Left, 25},
               {Qt::Key_Left, 0},   {Qt::Key_Left, 0}};
  for (const auto& step : steps) {
    QTest::keyClick(form->CheckListBox1, step.key, Qt::ControlModifier);
    EXPECT_EQ(form->CheckListBox1->ItemIndex(), step.row);
  }
  // The row shown is the row reached, as after a click.
  form->WaitForFrame();
  QImage expected;
  // Decoded from the stream itself, so the picture in the window is compared with the frame and
  // not with another copy of the window's own.
  ASSERT_TRUE(GetVideoFrame(form->Stream(), expected, 0));
  EXPECT_EQ(form->Image1->Picture(), expected);
}

TEST_F(MarkingWindowTest, DraggingTheScrubBarMovesTheRowLiveAndShowsItsFrameOnceItRests)
{
  form->OpenVideo(Fixture("pan"));
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  TScrubBar* bar = form->ScrubBar1;
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->Count(), 60);
  // Ticks at the key frames 0 and 25 (and 50), nowhere else.
  EXPECT_TRUE(bar->TickAt(bar->XOf(25)));
  EXPECT_FALSE(bar->TickAt(bar->XOf(12)));

  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->XOf(5), 9));
  // The list and the bar must follow at each move, before any frame is waited for. The rows pass
  // the key frame at 25, so the last two have another key frame before them than the first two.
  for (int32_t row : {10, 20, 33, 37}) {
    // Built by hand so that it carries the left button as held; without it the bar would see a
    // hover and not a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(bar->XOf(row), 9), bar->mapToGlobal(QPointF(bar->XOf(row), 9)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    EXPECT_EQ(form->CheckListBox1->ItemIndex(), row);
    EXPECT_EQ(bar->Position(), row);
  }
  // While dragging, the picture is the key frame's before the row: 25 for row 37.
  form->WaitForFrame();
  QImage key;
  ASSERT_TRUE(GetVideoFrame(form->Stream(), key, 25));
  EXPECT_EQ(form->Image1->Picture(), key);
  // Letting go at row 37 ends the drag, and the exact frame replaces that of key frame 25.
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->XOf(37), 9));
  form->WaitForFrame();
  QImage exact;
  ASSERT_TRUE(GetVideoFrame(form->Stream(), exact, 37));
  EXPECT_EQ(form->Image1->Picture(), exact);
  EXPECT_EQ(form->CheckListBox1->ItemIndex(), 37);

  // The list moves the handle too.
  form->GoToRow(3);
  EXPECT_EQ(bar->Position(), 3);
}

TEST_F(MarkingWindowTest, TheScrubBarTakesNoRoomFromThePictureAndIsNotKeptAsTheWindowsSize)
{
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // Both sizes are taken before the open, while the bar is still hidden, as the measure for what
  // follows.
  const QSize window = form->size();
  const QSize area = form->ScrollBox1->size();
  form->OpenVideo(Fixture("pan"));
  ASSERT_TRUE(form->ScrubBar1->isVisible());
  EXPECT_EQ(form->height(), window.height() + form->ScrubBar1->height());
  // The open may widen the window for the status bar; the picture area keeps its height.
  EXPECT_EQ(form->ScrollBox1->height(), area.height());
  // The place kept between runs is the window's without the bar, so that it never grows run by run.
  QSettings settings(QDir(Folder()).filePath("place.conf"), QSettings::IniFormat);
  form->RememberPlace(settings);
  const std::optional<TWindowPlace> kept = ReadWindowPlace(settings);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->Size.height(), window.height());
  // A second video and a failed open keep the bar and the size.
  const int opened = form->height();
  form->OpenVideo(Fixture("cuts"));
  EXPECT_EQ(form->height(), opened);
  form->OpenVideo(QDir(Folder()).filePath("missing.mkv").toStdString());
  EXPECT_TRUE(form->ScrubBar1->isVisible());
  EXPECT_EQ(form->height(), opened);
}

TEST_F(MarkingWindowTest, HoveringShowsTheKeyFramesPreviewAndTheMomentsTime)
{
  form->OpenVideo(Fixture("pan"));
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  TScrubBar* bar = form->ScrubBar1;
  // The handler gets the row and its x directly, without a mouse. Row 30 at 25 frames a second is
  // 30 / 25 = 1.2 s, while the picture is that of the key frame before it, 25.
  form->ScrubBar1Hover(30, bar->XOf(30));
  EXPECT_TRUE(form->ScrubPreview1->isVisible());
  EXPECT_EQ(form->ScrubPreview1->Time(), QStringLiteral("00:00:01.200"));
  // The preview comes from behind the window, and is then kept.
  for (int i = 0; i < 200 && form->ScrubPreview1->Picture().isNull(); ++i)
    QTest::qWait(10);
  const QImage preview = form->ScrubPreview1->Picture();
  ASSERT_FALSE(preview.isNull());
  QImage key;
  ASSERT_TRUE(GetVideoFrame(form->Stream(), key, 25));
  // Previews have one fixed width, and the height follows the frame's proportions.
  EXPECT_EQ(preview.size(), key.scaledToWidth(TKeyFramePreviews::Width).size());
  // Row 26 has the same key frame, so its preview must be there at once, with no wait; only the
  // time changes, to 26 / 25 = 1.04 s.
  form->ScrubBar1Hover(26, bar->XOf(26));
  EXPECT_EQ(form->ScrubPreview1->Picture(), preview);
  EXPECT_EQ(form->ScrubPreview1->Time(), QStringLiteral("00:00:01.040"));
  // A file that does not open leaves the previews working.
  form->OpenVideo(QDir(Folder()).filePath("missing.mkv").toStdString());
  form->ScrubBar1Hover(40, bar->XOf(40));
  for (int i = 0; i < 200 && form->ScrubPreview1->Picture().isNull(); ++i) {
    QTest::qWait(10);
    // Hovers again at each turn, so that a preview that was not ready at the first request is
    // asked for anew. Row 40 leads to key frame 25 and to 40 / 25 = 1.6 s.
    form->ScrubBar1Hover(40, bar->XOf(40));
  }
  EXPECT_FALSE(form->ScrubPreview1->Picture().isNull());
  EXPECT_EQ(form->ScrubPreview1->Time(), QStringLiteral("00:00:01.600"));
  // Another video gives the bar its own.
  form->ScrubBar1->OnLeave();
  const std::string cuts = Fixture("cuts");
  form->OpenVideo(cuts);
  ASSERT_EQ(form->FileName(), cuts);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_FALSE(form->ScrubPreview1->isVisible());
}

} // namespace
