// The action a drop is taken with: a copy of local files, whatever the source proposes, so that a
// file manager never moves the user's video away; other drops are refused.
#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "app/CheckListBox.h"
#include "app/Unit1.h"
#include "fixtures/FakeAviService.h"
#include "support/TestMain.h"

namespace {

// Sends drag and drop events to the list's viewport and checks whether they are accepted and with
// which action. SetUp writes a small file on disk, because a drop needs an existing one, and
// registers the same path with FakeAviService, which supplies the video's properties and frames.
// One test runs sources whose files must be taken as a copy, the other runs drops that must be
// refused. The service is declared before the form, so it is destroyed after it.
struct DropActionTest : ::testing::Test
{
  FakeAviService avi;
  std::unique_ptr<TForm1> form;
  QString video;

  void SetUp() override
  {
    video = TestTempDir() + "/clip.avi";
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
    file.close();
    FakeAviFile clip;
    clip.info = FakeVideoInfo(16, 16, 3);
    clip.frames = FakeFrames(16, 16, 3);
    // The key is the encoded file name, the same bytes that the tests expect back from FileName().
    avi.files[QFile::encodeName(video).toStdString()] = clip;
    form = std::make_unique<TForm1>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  // The view receives its drag events through the viewport, so that is where they are sent.
  QWidget* Target() const { return form->CheckListBox1->viewport(); }
};

// The sources a drop may come from: the actions they offer, and the modifier that makes Qt
// propose a move (Shift) or a link (Alt) where they are offered.
struct SourceCase
{
  const char* name;
  Qt::DropActions offered;
  Qt::KeyboardModifiers modifiers;
};

// The first three sources would end in a move or a link if the window took the proposed action.
// The last already proposes a copy and serves as the plain case.
const SourceCase kSources[] = {
  {"copy, move and link offered, move proposed", Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::ShiftModifier},
  {"copy and move offered, move proposed", Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier},
  {"copy and link offered, link proposed", Qt::CopyAction | Qt::LinkAction, Qt::AltModifier},
  {"copy offered", Qt::CopyAction, Qt::NoModifier},
};

TEST_F(DropActionTest, LocalFilesAreTakenAsACopyWhateverTheSourceProposes)
{
  for (const SourceCase& source : kSources) {
    SCOPED_TRACE(source.name);
    // Empties the window before each source, so that the file name checked at the end can only
    // come from this drop.
    form->OpenVideo("");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(video)});
    const QPoint at = Target()->rect().center();
    QDragEnterEvent enter(at, source.offered, &data, Qt::LeftButton, source.modifiers);
    QApplication::sendEvent(Target(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    // Each event is a new object that starts with the proposed action again, so the window has to
    // choose the copy at every stage, not just on entering.
    QDragMoveEvent move(at, source.offered, &data, Qt::LeftButton, source.modifiers);
    QApplication::sendEvent(Target(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(at), source.offered, &data, Qt::LeftButton, source.modifiers);
    QApplication::sendEvent(Target(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_EQ(form->FileName(), QFile::encodeName(video).toStdString());
  }
}

TEST_F(DropActionTest, DropsWithoutALocalFileOrWithoutACopyAreRefused)
{
  struct RefusedCase
  {
    const char* name;
    QList<QUrl> urls;
    Qt::DropActions offered;
  };
  // The first two cases offer a copy but have no local file; the last two have a local file but
  // offer no copy. Each condition is thus tested with the other one met.
  const RefusedCase cases[] = {
    {"a web address", {QUrl(QStringLiteral("https://example.org/clip.avi"))}, Qt::CopyAction | Qt::MoveAction},
    {"a remote file", {QUrl(QStringLiteral("sftp://host/home/user/clip.avi"))}, Qt::CopyAction},
    {"a local file that can only be moved", {QUrl::fromLocalFile(video)}, Qt::MoveAction},
    {"a local file that can only be linked", {QUrl::fromLocalFile(video)}, Qt::LinkAction},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    form->OpenVideo("");
    QMimeData data;
    data.setUrls(c.urls);
    const QPoint at = Target()->rect().center();
    QDragEnterEvent enter(at, c.offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    // Qt would not deliver a drop after a refused entry. Sending it anyway checks that the drop
    // handler refuses on its own.
    QDropEvent drop(QPointF(at), c.offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_TRUE(form->FileName().empty());
  }
}

} // namespace
