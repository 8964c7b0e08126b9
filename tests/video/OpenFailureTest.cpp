// Why an open failed, as the window tells the user.
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "fixtures/AviWriter.h"
#include "fixtures/FakeAviService.h"
#include "fixtures/MediaFile.h"
#include "fixtures/RefusedFiles.h"
#include "engine/memory/StreamMemory.h"
#include "support/TestMain.h"
#include "video/OpenFailure.h"
#include "video/RefusedFile.h"

namespace {

TEST(OpenFailureTest, EachKindOfFileGivesItsReason)
{
  // The names all end alike on purpose: notes.avi holds six bytes of text and empty.avi none, so a
  // reason drawn from the extension would be wrong for both.
  const QString dir = TestTempDir();
  const std::string video = fixtures::WriteAvi(dir, "clip.avi", fixtures::AviOptions{});
  const std::string text = fixtures::WriteBytes(dir, "notes.avi", {'h', 'e', 'l', 'l', 'o', '\n'});
  const std::string empty = fixtures::WriteBytes(dir, "empty.avi", {});
  const std::string folder = QFile::encodeName(dir).toStdString();

  struct Case { std::string name; TOpenFailure why; };
  // Each wrong name differs from the others in one respect. An empty name and a missing parent
  // folder count as no such file, while a folder and /dev/null both exist and so need reasons of
  // their own.
  for (const Case& c : {Case{video, TOpenFailure::None},
                        Case{"", TOpenFailure::NoSuchFile},
                        Case{folder + "/missing.avi", TOpenFailure::NoSuchFile},
                        Case{folder + "/missing/clip.avi", TOpenFailure::NoSuchFile},
                        Case{text, TOpenFailure::NotVideoFile},
                        Case{empty, TOpenFailure::NotVideoFile},
                        Case{folder, TOpenFailure::Folder},
                        Case{"/dev/null", TOpenFailure::Unreadable}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WhyOpenFails(c.name), c.why);
  }
  // Asking why must leave nothing open, even for the good clip, whose answer is None.
  EXPECT_EQ(AVIFileUseCount(), 0);
}

TEST(OpenFailureTest, AFileTheServiceFindsNoStreamInHasNoVideoStream)
{
  // The file on disk is a real AVI, so the missing stream can come only from the fake service's
  // entry for this path.
  const std::string path = fixtures::WriteAvi(TestTempDir(), "silent.avi", fixtures::AviOptions{});
  FakeAviService avi;
  FakeAviFile silent;
  silent.hasStream = false;
  avi.files[path] = silent;
  TOpenFailure why = TOpenFailure::None;
  TVideoStream stream = OpenVideoStream(path, why);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(why, TOpenFailure::NoVideoStream);
  // The service did find the file, so whatever was opened on the way to the failure has to be
  // released again.
  EXPECT_EQ(avi.UseCount(), 0);
}

TEST(OpenFailureTest, AFileThisUserMayNotReadIsUnreadable)
{
  // Permission bits do not stop root, so the chmod below would refuse nothing.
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
  // Starts as a failure, so that None afterwards proves a successful open writes the reason too.
  TOpenFailure why = TOpenFailure::NotVideoFile;
  TVideoStream stream = OpenVideoStream(video, why);
  EXPECT_NE(stream, nullptr);
  EXPECT_EQ(why, TOpenFailure::None);
  EXPECT_EQ(AVIFileUseCount(), 1);
  CloseVideoStream(stream);

  // Here why still holds None from the open above, so the failure has to overwrite it.
  stream = OpenVideoStream(QFile::encodeName(dir).toStdString() + "/gone.avi", why);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(why, TOpenFailure::NoSuchFile);
  EXPECT_EQ(AVIFileUseCount(), 0);
}

TEST(OpenFailureTest, FilesThatHoldNoFrameOrLostTheirIndexSaySo)
{
  const std::vector<fixtures::RefusedFile> files = fixtures::WriteRefusedFiles(TestTempDir());
  std::set<TOpenFailure> kinds;
  for (const fixtures::RefusedFile& file : files) {
    SCOPED_TRACE(file.path);
    TOpenFailure why = TOpenFailure::None;
    TVideoStream stream = OpenVideoStream(file.path, why);
    // A stream of no frame opens: the caller says that it shows nothing.
    if (file.why == TOpenFailure::NoFrames && stream) {
      AVISTREAMINFOA info {};
      ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
      EXPECT_EQ(info.dwLength, 0u);
      EXPECT_EQ(why, TOpenFailure::None);
    } else {
      EXPECT_EQ(stream, nullptr);
      EXPECT_EQ(why, file.why);
    }
    // Runs for refused files too, where stream is null.
    CloseVideoStream(stream);
    // Collects the reasons the fixtures stand for, not those the open gave, so the check after the
    // loop shows which kinds of file were really made.
    kinds.insert(file.why);
  }
  EXPECT_EQ(AVIFileUseCount(), 0);
  MediaFileOptions mp4;
  // Without an FFmpeg that can write the default file, these fixtures may be absent, so their
  // presence is not demanded.
  if (MediaFileAvailable(mp4)) {
    EXPECT_TRUE(kinds.count(TOpenFailure::Incomplete)) << "no cut MP4 was made";
    EXPECT_GE(std::count_if(files.begin(), files.end(), [](const auto& f) { return f.why == TOpenFailure::NoFrames; }), 4)
        << "the AVI, MP4, Matroska and bare movie header of no frame";
  }
}

TEST(OpenFailureTest, AStreamTooLargeForTheMemoryIsRefusedForLackOfMemory)
{
  const std::string video = fixtures::WriteAvi(TestTempDir(), "clip.avi", fixtures::AviOptions{});
  // The call hands back the budget it replaces. It is put back before the second check, and the
  // check between is an EXPECT, so a failure there cannot leave later opens starved.
  const int64_t budget = SetStreamMemoryBudget(1);
  EXPECT_EQ(WhyOpenFails(video), TOpenFailure::OutOfMemory);
  SetStreamMemoryBudget(budget);
  // The same file opens once the budget is back: the refusal is not remembered.
  EXPECT_EQ(WhyOpenFails(video), TOpenFailure::None);
}

TEST(OpenFailureTest, AnMp4OrMatroskaOutlineCutAnywhereGivesAReasonAndNothingWorse)
{
  // Every prefix of the headers of files of no frame, and a movie header's whose claims run past
  // the file: each is read within its bytes, whatever it claims.
  const QString dir = TestTempDir();
  std::vector<QByteArray> heads;
  for (const char* container : {"mp4", "matroska"}) {
    MediaFileOptions empty;
    empty.frames = 0;
    empty.container = container;
    const std::string path = QFile::encodeName(dir).toStdString() + "/head";
    // A container this FFmpeg cannot write is left out; the handmade heads below are cut all the
    // same.
    if (MediaFileAvailable(empty) && WriteMediaFile(path, empty)) {
      QFile file(QString::fromStdString(path));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      // The bytes are kept in memory because the next container is written to the same path.
      heads.push_back(file.readAll());
    }
  }
  // Boxes that claim to hold more than the file, one inside the other.
  heads.push_back(QByteArray::fromHex("00000010667479706d703432000000006fffffff6d6f6f76ffffffff7472616b"));
  heads.push_back(QByteArray::fromHex("1a45dfa38118538067ffffffffffffff1654ae6b01ffffffffffffffae8f"));
  // Both ends count: length 0 is an empty file and head.size() the whole head, so a head of 32
  // bytes gives 33 files.
  for (const QByteArray& head : heads)
    for (qsizetype length = 0; length <= head.size(); ++length) {
      const std::string path = fixtures::WriteBytes(dir, "cut.bin", std::vector<uint8_t>(head.begin(), head.begin() + length));
      const TOpenFailure why = WhyFileHoldsNoVideo(path);
      // The reason may change with the place of the cut, so any of these four will do, but None or
      // a reason such as Unreadable fails. The length printed tells which prefix it was.
      EXPECT_TRUE(why == TOpenFailure::NotVideoFile || why == TOpenFailure::Incomplete || why == TOpenFailure::NoFrames ||
                  why == TOpenFailure::NoVideoStream)
          << length;
    }
}

} // namespace
