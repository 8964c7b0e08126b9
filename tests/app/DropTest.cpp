// Files dropped on the window: which name is opened, and where drops are taken.
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "app/CheckListBox.h"
#include "app/Image.h"
#include "app/Panel.h"
#include "app/StatusBar.h"
#include "app/ToolBar.h"
#include "app/StatusMessage.h"
#include "app/Unit1.h"
#include "fixtures/FakeAviService.h"
#include "support/TestMain.h"

namespace {

// The tests show a real TForm1 backed by FakeAviService and drop files on it with hand-made Qt
// drag events. MakeVideo puts a file on disk and registers the same path with the service, Drop
// delivers the events, and the tests then read the form's file name, rows and the service's log.
// The service is declared before the form, so it is built first and outlives it. A failed exposure
// check in SetUp keeps the test body from running, since the drop positions depend on a window
// that is laid out.
struct DropTest : ::testing::Test
{
  FakeAviService avi;
  std::unique_ptr<TForm1> form;
  QString dir;

  // A real file on disk (drops only take existing files) that the stand-in service knows.
  QString MakeVideo(const QString& name, int frames = 5)
  {
    const QString path = dir + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
    FakeAviFile video;
    video.info = FakeVideoInfo(16, 16, static_cast<uint32_t>(frames));
    video.frames = FakeFrames(16, 16, frames);
    // The key is the path in the file system's 8-bit encoding, the same form in which the tests
    // expect FileName() to give it back.
    avi.files[QFile::encodeName(path).toStdString()] = video;
    return path;
  }

  void SetUp() override
  {
    dir = TestTempDir();
    form = std::make_unique<TForm1>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  // Drops the files as a file manager does (text/uri-list) at the centre of `over`, delivered
  // the way Qt delivers a drop from the window system: to the widget under the point or its
  // nearest parent that accepts drops, and only when that widget took the drag in. False when
  // no widget took it.
  bool Drop(QWidget* over, const QStringList& names)
  {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& name : names)
      urls << QUrl::fromLocalFile(name);
    data.setUrls(urls);
    // The point is taken in the form's coordinates because childAt searches from the form. It may
    // find a child lying inside `over` rather than `over` itself.
    const QPoint inForm = over->mapTo(form.get(), over->rect().center());
    QWidget* target = form->childAt(inForm);
    if (!target)
      target = form.get();
    // The climb also stops at the window, whose own acceptDrops is then tested below, so a window
    // that takes drops would receive them here.
    while (target && !target->isWindow() && !target->acceptDrops())
      target = target->parentWidget();
    if (!target || !target->acceptDrops())
      return false;
    const QPoint at = target->mapFrom(form.get(), inForm);
    // sendEvent runs the handlers before it returns, so isAccepted already holds the widget's
    // answer. The events keep only a pointer to `data`, which lives until the end of this method.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
      return false;
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
      return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return true;
  }
};

TEST_F(DropTest, OpensTheFirstExistingFileThatIsNotAFolder)
{
  const QString first = MakeVideo("first.avi");
  const QString second = MakeVideo("second.avi");
  Drop(form->CheckListBox1->viewport(), {dir + "/nothing-here.avi", dir, first, second});
  EXPECT_EQ(form->FileName(), QFile::encodeName(first).toStdString());
  EXPECT_TRUE(avi.log.filter("second").isEmpty());
}

TEST_F(DropTest, DropOnTheListOrThePictureOpens)
{
  const QString video = MakeVideo("clip.avi");
  for (QWidget* target : {static_cast<QWidget*>(form->CheckListBox1->viewport()),
                          static_cast<QWidget*>(form->ScrollBox1->viewport()),
                          static_cast<QWidget*>(form->Image1)}) {
    SCOPED_TRACE(target->objectName().toStdString());
    // Clears the name left by the round before; otherwise the second and third targets could pass
    // without opening anything.
    form->OpenVideo("");
    EXPECT_TRUE(Drop(target, {video}));
    EXPECT_EQ(form->FileName(), QFile::encodeName(video).toStdString());
    EXPECT_EQ(form->CheckListBox1->Count(), 5);
  }
}

TEST_F(DropTest, DropOnTheScrollBarsOfTheListOrThePictureAreaOpens)
{
  // Enough rows for the list's scroll bar, a frame large enough for the area's.
  const QString video = MakeVideo("long.avi", 200);
  // The 16 x 16 frames are swapped for a 900 x 700 picture. The information still announces 200
  // rows, though one frame is stored, which is enough for the preview.
  avi.files[QFile::encodeName(video).toStdString()].info = FakeVideoInfo(900, 700, 200);
  avi.files[QFile::encodeName(video).toStdString()].frames = FakeFrames(900, 700, 1);
  form->OpenVideo(QFile::encodeName(video).toStdString());
  QApplication::processEvents();
  QScrollBar* listBar = form->CheckListBox1->verticalScrollBar();
  QScrollBar* pictureBar = form->ScrollBox1->horizontalScrollBar();
  ASSERT_TRUE(listBar->isVisible());
  ASSERT_TRUE(pictureBar->isVisible());
  for (QScrollBar* bar : {listBar, pictureBar}) {
    SCOPED_TRACE(bar == listBar ? "list" : "picture");
    form->OpenVideo("");
    EXPECT_TRUE(Drop(bar, {video}));
    EXPECT_EQ(form->FileName(), QFile::encodeName(video).toStdString());
  }
}

TEST_F(DropTest, DropElsewhereDoesNothing)
{
  const QString video = MakeVideo("clip.avi");
  for (QWidget* target : {static_cast<QWidget*>(form->ToolBar1), static_cast<QWidget*>(form->ToolButton1),
                          static_cast<QWidget*>(form->StatusBar1), static_cast<QWidget*>(form->Panel1)}) {
    SCOPED_TRACE(target->objectName().toStdString());
    EXPECT_FALSE(Drop(target, {video}));
    EXPECT_TRUE(form->FileName().empty());
    EXPECT_TRUE(avi.log.isEmpty());
  }
}

TEST_F(DropTest, NoQualifyingNameChangesNothing)
{
  const QString video = MakeVideo("clip.avi");
  form->OpenVideo(QFile::encodeName(video).toStdString());
  // Forgets the calls made by the opening above, so an entry found later can only come from the
  // drop.
  avi.log.clear();
  Drop(form->CheckListBox1->viewport(), {dir, dir + "/gone.avi"});
  EXPECT_TRUE(avi.log.isEmpty());
  EXPECT_EQ(form->FileName(), QFile::encodeName(video).toStdString());
}

TEST_F(DropTest, ATextFileDroppedOnAVideoLeavesTheVideoAndSaysWhy)
{
  const QString video = MakeVideo("clip.avi");
  form->OpenVideo(QFile::encodeName(video).toStdString());
  const int rows = form->CheckListBox1->Count();
  form->CheckListBox1->SetChecked(1, true);
  form->UpdateSelection();
  // The name ends in .avi, so the refusal has to come from trying to open the file and not from
  // its extension.
  QFile text(dir + "/notes.avi");
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("just some text\n");
  text.close();
  Drop(form->ScrollBox1->viewport(), {text.fileName()});
  EXPECT_EQ(form->FileName(), QFile::encodeName(video).toStdString());
  EXPECT_EQ(form->CheckListBox1->Count(), rows);
  EXPECT_TRUE(form->CheckListBox1->Checked(1));
  EXPECT_TRUE(form->ToolButton2->isEnabled());
  // The stand-in service knows no such file: its reason is not the real service's.
  EXPECT_TRUE(form->StatusMessage1->text().startsWith("Impossible d'ouvrir « notes.avi » : "));
}

TEST_F(DropTest, LongNameIsOpenedWhole)
{
  QString sub = dir;
  // Each turn adds 27 characters, so from a shorter folder the loop ends between 250 and 276. With
  // 256, the name below gets 39 letters and ".avi", and the path is 256 + 1 + 43 = 300 long, while
  // each added part stays under the usual limit of 255.
  while (sub.size() < 250)
    sub += "/abcdefghijklmnopqrstuvwxyz";
  QDir().mkpath(sub);
  QString name = QString(300 - sub.size() - 1 - 4, QLatin1Char('n')) + ".avi";
  const QString relative = sub.mid(dir.size() + 1) + "/" + name;
  const QString video = MakeVideo(relative);
  ASSERT_GE(video.size(), 300);
  Drop(form->CheckListBox1->viewport(), {video});
  EXPECT_EQ(form->FileName(), QFile::encodeName(video).toStdString());
  EXPECT_EQ(form->CheckListBox1->Count(), 5);
}

} // namespace
