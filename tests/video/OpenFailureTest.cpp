// Why an open failed, as the window tells the user.
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/AviWriter.h"
#include "fixtures/FakeAviService.h"
#include "support/TestMain.h"
#include "video/OpenFailure.h"

namespace {

TEST(OpenFailureTest, EachKindOfFileGivesItsReason)
{
  const QString dir = TestTempDir();
  const std::string video = fixtures::WriteAvi(dir, "clip.avi", fixtures::AviOptions{});
  // Named .avi but holding plain text, so the expected NotVideoFile has to come from the content,
  // not the extension.
  const std::string text = fixtures::WriteBytes(dir, "notes.avi", {'h', 'e', 'l', 'l', 'o', '\n'});
  const std::string empty = fixtures::WriteBytes(dir, "empty.avi", {});
  const std::string folder = QFile::encodeName(dir).toStdString();

  struct Case { std::string name; TOpenFailure why; };
  // A missing folder on the way counts the same as a missing file, and so does an empty name. A
  // folder or a device exists but is no regular file, hence Unreadable, while an empty regular
  // file is NotVideoFile.
  for (const Case& c : {Case{video, TOpenFailure::None},
                        Case{"", TOpenFailure::NoSuchFile},
                        Case{folder + "/missing.avi", TOpenFailure::NoSuchFile},
                        Case{folder + "/missing/clip.avi", TOpenFailure::NoSuchFile},
                        Case{text, TOpenFailure::NotVideoFile},
                        Case{empty, TOpenFailure::NotVideoFile},
                        Case{folder, TOpenFailure::Unreadable},
                        Case{"/dev/null", TOpenFailure::Unreadable}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WhyOpenFails(c.name), c.why);
  }
  // Asking for the reason must leave no use of the file service behind, even for clip.avi, which
  // opens.
  EXPECT_EQ(AVIFileUseCount(), 0);
}

TEST(OpenFailureTest, AFileTheServiceFindsNoStreamInHasNoVideoStream)
{
  // A valid AVI on disk, so NoVideoStream can come from nothing but the fake's answer for this
  // path.
  const std::string path = fixtures::WriteAvi(TestTempDir(), "silent.avi", fixtures::AviOptions{});
  FakeAviService avi;
  FakeAviFile silent;
  silent.hasStream = false;
  avi.files[path] = silent;
  TOpenFailure why = TOpenFailure::None;
  TVideoStream stream = OpenVideoStream(path, why);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(why, TOpenFailure::NoVideoStream);
  EXPECT_EQ(avi.UseCount(), 0);
}

TEST(OpenFailureTest, AFileThisUserMayNotReadIsUnreadable)
{
  // Root passes the permission bits, so mode 0 below would not stop the open.
  if (::geteuid() == 0)
    GTEST_SKIP() << "root reads every file";
  const std::string video = fixtures::WriteAvi(TestTempDir(), "locked.avi", fixtures::AviOptions{});
  ASSERT_EQ(::chmod(video.c_str(), 0), 0);
  TOpenFailure why = TOpenFailure::None;
  TVideoStream stream = OpenVideoStream(video, why);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(why, TOpenFailure::Unreadable);
}

TEST(OpenFailureTest, TheOverloadOpensAsTheOneItStandsBeside)
{
  const QString dir = TestTempDir();
  const std::string video = fixtures::WriteAvi(dir, "clip.avi", fixtures::AviOptions{});
  // Starts at a wrong reason, so a successful open has to write None itself.
  TOpenFailure why = TOpenFailure::NotVideoFile;
  TVideoStream stream = OpenVideoStream(video, why);
  EXPECT_NE(stream, nullptr);
  EXPECT_EQ(why, TOpenFailure::None);
  // The open stream holds one use; the zero at the end shows that closing gave it back and the
  // failed open added none.
  EXPECT_EQ(AVIFileUseCount(), 1);
  CloseVideoStream(stream);

  stream = OpenVideoStream(QFile::encodeName(dir).toStdString() + "/gone.avi", why);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(why, TOpenFailure::NoSuchFile);
  EXPECT_EQ(AVIFileUseCount(), 0);
}

} // namespace
