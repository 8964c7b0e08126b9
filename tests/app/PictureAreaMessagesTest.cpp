// What the picture area says in place of a picture: why a name given at start does not open, and
// that the current row's frame cannot be read.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "app/CheckListBox.h"
#include "app/CommandLine.h"
#include "app/Image.h"
#include "app/OpenFailureMessage.h"
#include "app/Unit1.h"
#include "fixtures/AviWriter.h"
#include "fixtures/FakeAviService.h"
#include "support/ProcessLocale.h"
#include "support/TestMain.h"

namespace {

// The current folder for the life of the object.
struct InFolder
{
  // Set before the constructor's body runs, so it holds the folder from before the change; the
  // destructor goes back there.
  QString before = QDir::currentPath();
  explicit InFolder(const QString& folder) { QDir::setCurrent(folder); }
  ~InFolder() { QDir::setCurrent(before); }
};

TEST(PictureAreaMessages, ANameGivenAtStartIsTakenAsTheBytesItIs)
{
  const QString dir = TestTempDir();
  const InFolder here(dir);
  // Read back from the system instead of taken from dir, so the expected paths are spelled as the
  // current folder is reported, even where dir leads there through a symbolic link.
  const std::string folder = QFile::encodeName(QDir::currentPath()).toStdString();
  struct Case { std::string argument, path; };
  // A relative name is joined to the current folder and an absolute one is left as it is. The
  // trailing slash of "films/" goes, while "/" keeps its only one. An empty argument stays empty
  // and does not become the folder itself.
  for (const Case& c : {Case{"clip.avi", folder + "/clip.avi"},
                        Case{"caf\xe9.avi", folder + "/caf\xe9.avi"}, // Latin-1, not UTF-8
                        Case{"films/", folder + "/films"},
                        Case{"/chemin/absent.mp4", "/chemin/absent.mp4"},
                        Case{"/", "/"},
                        Case{"", ""}}) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(CommandLineFileName(c.argument), c.path);
  }
}

TEST(PictureAreaMessages, TheFileIsTheFirstArgumentOrTheOneAfterADoubleDash)
{
  struct Case { std::vector<const char*> arguments; std::string file; };
  // Entry 0 is the program's own name, so a list of one gives no file. Only the first "--" is a
  // marker: after it, a second "--" is taken as a file name.
  for (const Case& c : {Case{{"Stillcut"}, ""},
                        Case{{"Stillcut", "clip.avi"}, "clip.avi"},
                        Case{{"Stillcut", "clip.avi", "other.avi"}, "clip.avi"},
                        Case{{"Stillcut", "-platform"}, "-platform"}, // a toolkit option's name is a file's
                        Case{{"Stillcut", "-y.mp4"}, "-y.mp4"},
                        Case{{"Stillcut", "--", "-y.mp4"}, "-y.mp4"},
                        Case{{"Stillcut", "--", "--"}, "--"},
                        Case{{"Stillcut", "--"}, ""}}) {
    SCOPED_TRACE(c.arguments.size() > 1 ? c.arguments[1] : "none");
    EXPECT_EQ(FileArgument(static_cast<int>(c.arguments.size()), c.arguments.data()), c.file);
  }
}

TEST(PictureAreaMessages, ANameGivenAtStartOpensOrSaysWhyNot)
{
  const QString dir = TestTempDir();
  const InFolder here(dir);
  fixtures::AviOptions o;
  const std::string clip = fixtures::WriteAvi(dir, "clip.avi", o);
  const std::string latin1 = QFile::encodeName(dir).toStdString() + "/caf\xe9.avi";
  // The byte 0xE9 alone is not valid UTF-8, so the file is written under a plain name first and
  // renamed through the C library, which passes the bytes on unchanged.
  ASSERT_EQ(std::rename(clip.c_str(), latin1.c_str()), 0);
  QDir(dir).mkdir("films");

  TForm1 form;
  struct Case { std::string argument; QString message; };
  ForEachTextLocale([&] {
    // Each message names only the last part of the path. The byte that is not UTF-8 is shown as
    // the replacement character, whose UTF-8 form is EF BF BD, though the file is looked for under
    // its real bytes.
    for (const Case& c : {Case{"/chemin/absent.mp4", "Impossible d'ouvrir « absent.mp4 » : ce fichier n'existe pas"},
                          Case{"films/", "Impossible d'ouvrir « films » : c'est un dossier"},
                          Case{"absent\xe9.avi", "Impossible d'ouvrir « absent\xef\xbf\xbd.avi » : ce fichier n'existe pas"}}) {
      SCOPED_TRACE(c.argument);
      form.OpenVideo(CommandLineFileName(c.argument));
      EXPECT_EQ(form.Stream(), nullptr);
      EXPECT_FALSE(form.PictureMessage1->isHidden());
      EXPECT_EQ(form.PictureMessage1->text(), c.message);
    }
  });

  // The same window has just failed three times, so this also checks that a good open takes the
  // last message away.
  form.OpenVideo(CommandLineFileName("caf\xe9.avi"));
  EXPECT_NE(form.Stream(), nullptr) << "a Latin-1 name of an existing file opens it";
  EXPECT_EQ(form.FileName(), latin1);
  EXPECT_EQ(form.Image1->Picture(), fixtures::ExpectedFrame(o, 0));
  EXPECT_TRUE(form.PictureMessage1->isHidden());
}

// Members are destroyed in reverse order, so the window goes before the service it reads from.
struct UnreadableFrameTest : ::testing::Test
{
  FakeAviService avi;
  std::vector<QImage> frames = FakeFrames(32, 24, 5);
  std::unique_ptr<TForm1> form;

  void SetUp() override
  {
    // Ten rows of which the service delivers the first five, as a cut file whose count was
    // taken from its header.
    FakeAviFile cut;
    cut.info = FakeVideoInfo(32, 24, 10);
    cut.frames = frames;
    avi.files["/v/cut.avi"] = cut;
    FakeAviFile none = cut;
    // Still announces ten rows, as it is copied from the cut file, but delivers none of them.
    none.frames.clear();
    avi.files["/v/none.avi"] = none;
    form = std::make_unique<TForm1>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  void Go(int row)
  {
    form->GoToRow(row);
    // The frame may arrive after GoToRow returns, so the checks that follow must wait for it.
    form->WaitForFrame();
  }

  bool SaysUnreadable() const
  {
    // Both parts are needed: a hidden label can still hold the text of an earlier failure.
    return !form->PictureMessage1->isHidden() && form->PictureMessage1->text() == "Cette image ne peut pas être lue";
  }

  // What the area shows just inside its top-left corner, clear of the message's margin.
  QRgb Shown() const
  {
    return form->ScrollBox1->viewport()->grab().toImage().pixel(2, 2);
  }
};

TEST_F(UnreadableFrameTest, ARowWhoseFrameCannotBeReadSaysSoUntilAFrameIsShown)
{
  form->OpenVideo("/v/cut.avi");
  ASSERT_EQ(form->CheckListBox1->Count(), 10);
  // Row 4 is the last one delivered. Its picture is the one that must not linger when the next
  // rows fail.
  Go(4);
  EXPECT_FALSE(SaysUnreadable());
  EXPECT_EQ(Shown(), frames[4].pixel(2, 2));

  // Two failures in a row: the message must also stay up when going from one unreadable row to
  // another.
  for (int row : {7, 9}) {
    SCOPED_TRACE(row);
    Go(row);
    EXPECT_TRUE(SaysUnreadable());
    EXPECT_NE(Shown(), frames[4].pixel(2, 2)) << "another row's frame is not shown as this one's";
    // The bitmap is as any frame not delivered leaves it.
    EXPECT_EQ(form->Image1->Picture(), frames[4]);
  }

  Go(2);
  EXPECT_FALSE(SaysUnreadable());
  EXPECT_TRUE(form->PictureMessage1->isHidden());
  EXPECT_EQ(Shown(), frames[2].pixel(2, 2));
  EXPECT_EQ(form->Image1->Picture(), frames[2]);
}

TEST_F(UnreadableFrameTest, AnOpenWhoseFirstFrameCannotBeReadSaysSoAndTheNextOpenClearsIt)
{
  form->OpenVideo("/v/none.avi");
  // The open itself succeeds: the stream is there and the list is full, and only the picture is
  // missing.
  EXPECT_NE(form->Stream(), nullptr);
  EXPECT_EQ(form->CheckListBox1->Count(), 10);
  EXPECT_TRUE(SaysUnreadable());
  form->OpenVideo("/v/cut.avi");
  EXPECT_FALSE(SaysUnreadable());
  EXPECT_EQ(Shown(), frames[0].pixel(2, 2));
}

} // namespace
