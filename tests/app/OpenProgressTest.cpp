// A long open shows its progress in a modal dialog with "Annuler" after half a second; the window
// repaints meanwhile; "Annuler" ends in the empty state. A quick open shows no dialog.
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/CheckListBox.h"
#include "app/OpenFailureMessage.h"
#include "app/StatusMessage.h"
#include "app/Unit1.h"
#include "fixtures/FakeAviService.h"
#include "support/TestMain.h"

namespace {

// What was seen of the progress dialog while an open ran.
struct Seen
{
  bool dialog = false;
  bool modal = false;
  QString label;
  QString cancel;
  int windowPaints = 0;
};

// Counts the window's paint events while it is installed.
class PaintCounter : public QObject
{
public:
  explicit PaintCounter(int& count) : FCount(count) {}
  bool eventFilter(QObject*, QEvent* event) override
  {
    if (event->type() == QEvent::Paint)
      ++FCount;
    return false;
  }

private:
  int& FCount;
};

struct OpenProgressTest : ::testing::Test
{
  FakeAviService avi;
  std::unique_ptr<TForm1> form;

  void SetUp() override
  {
    for (auto [name, ms] : {std::pair{"/v/quick.avi", 100}, std::pair{"/v/slow.avi", 1200},
                            std::pair{"/v/endless.avi", 60000}}) {
      FakeAviFile file;
      file.info = FakeVideoInfo(32, 24, 5);
      file.frames = FakeFrames(32, 24, 5);
      file.openMs = ms;
      avi.files[name] = file;
    }
    form = std::make_unique<TForm1>();
    form->show();
  }

  // Opens name while a timer watches for the dialog; cancels it when asked to.
  Seen OpenWatching(const std::string& name, bool cancel)
  {
    Seen seen;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = form->findChild<QProgressDialog*>(QStringLiteral("OpenProgressDialog"));
      if (!dialog || !dialog->isVisible() || seen.dialog)
        return;
      seen.dialog = true;
      seen.modal = dialog->isModal() && QApplication::activeModalWidget() == dialog;
      seen.label = dialog->labelText();
      for (QPushButton* button : dialog->findChildren<QPushButton*>())
        seen.cancel = button->text();
      form->update(); // something for the window to repaint while the open goes on
      if (cancel)
        dialog->cancel();
    });
    poll.start();
    PaintCounter counter(seen.windowPaints);
    form->installEventFilter(&counter);
    seen.windowPaints = 0;
    form->OpenVideo(name);
    form->removeEventFilter(&counter);
    return seen;
  }
};

} // namespace

TEST_F(OpenProgressTest, ALongOpenShowsAModalDialogAndTheWindowRepaints)
{
  const Seen seen = OpenWatching("/v/slow.avi", false);
  EXPECT_TRUE(seen.dialog);
  EXPECT_TRUE(seen.modal);
  EXPECT_EQ(seen.label, QStringLiteral("Ouverture de « slow.avi »…"));
  EXPECT_EQ(seen.cancel, QStringLiteral("Annuler"));
  EXPECT_GT(seen.windowPaints, 0);
  // The open went on to its end, and the dialog went with it.
  EXPECT_NE(form->Stream(), nullptr);
  EXPECT_EQ(form->CheckListBox1->Count(), 5);
  EXPECT_EQ(form->findChild<QProgressDialog*>(), nullptr);
}

TEST_F(OpenProgressTest, AnnulerLeavesTheWindowAsItWas)
{
  // Stopped by the user, the open is no failure to explain: nothing says why, nothing changes.
  const Seen first = OpenWatching("/v/endless.avi", true);
  EXPECT_TRUE(first.dialog);
  EXPECT_EQ(form->Stream(), nullptr);
  EXPECT_TRUE(form->FileName().empty());
  EXPECT_FALSE(form->PictureMessage1->isVisible());

  form->OpenVideo("/v/quick.avi");
  ASSERT_EQ(form->CheckListBox1->Count(), 5);
  form->CheckListBox1->SetChecked(3, true);
  const TVideoStream shown = form->Stream();
  const Seen seen = OpenWatching("/v/endless.avi", true);
  EXPECT_TRUE(seen.dialog);
  EXPECT_EQ(form->Stream(), shown);
  EXPECT_EQ(form->FileName(), "/v/quick.avi");
  EXPECT_EQ(form->CheckListBox1->Count(), 5);
  EXPECT_TRUE(form->CheckListBox1->Checked(3));
  EXPECT_TRUE(form->ToolButton2->isEnabled());
  EXPECT_EQ(avi.UseCount(), 1);
  EXPECT_EQ(form->findChild<QProgressDialog*>(), nullptr);
  EXPECT_FALSE(form->PictureMessage1->isVisible());
  EXPECT_FALSE(form->StatusMessage1->isVisible());
}

TEST_F(OpenProgressTest, AQuickOpenShowsNoDialog)
{
  const Seen seen = OpenWatching("/v/quick.avi", false);
  EXPECT_FALSE(seen.dialog);
  EXPECT_EQ(form->CheckListBox1->Count(), 5);
}
