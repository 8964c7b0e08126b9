// Writing the frames of many rows: file names, row lists, the files and what they hold, failures.
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "export/ExportFrames.h"
#include "export/ExportNames.h"
#include "export/FileReplace.h"
#include "export/PngWriter.h"
#include "export/SaveBitmapAs.h"
#include "fixtures/CodecAvi.h"
#include "fixtures/FakeAviService.h"
#include "fixtures/MediaFile.h"
#include "fixtures/ProcessIo.h"
#include "fixtures/TestPictures.h"
#include "platform/paths/Paths.h"
#include "support/TestMain.h"
#include "video/KeyFrames.h"
#include "video/VideoStream.h"

namespace {

// Goes through the file system's encoding, so that the std::string paths given to the export hold
// the same bytes as the names Qt's file classes use.
std::string Std(const QString& s)
{
  return QFile::encodeName(s).toStdString();
}

// An 8-frame video whose frames all differ, in a folder of its own.
std::string MakeClip(const QString& folder, CodecAviCodec codec = CodecAviCodec::RawBgr24)
{
  CodecAviOptions o;
  o.codec = codec;
  o.frames = 8;
  o.width = 64;
  o.height = 48;
  const std::string path = Std(folder + "/clip.avi");
  // EXPECT, not ASSERT: GoogleTest's fatal checks return without a value, which a function
  // returning a string cannot do. The path is thus returned even when writing failed.
  EXPECT_TRUE(WriteCodecAvi(path, o));
  return path;
}

// Reads one frame, counted from 0, through a stream opened and closed for it alone. The tests
// compare exported files with this picture, so it must not come from the export itself.
QImage Frame(const std::string& video, int32_t row)
{
  TVideoStream stream = OpenVideoStream(video);
  QImage frame;
  EXPECT_TRUE(GetVideoFrame(stream, frame, row));
  CloseVideoStream(stream);
  return frame;
}

// Hidden files are included so that a temporary file left under a dotted name shows up. Folders
// are left out, which matters where a test puts a folder in the place of a picture, and a folder
// that does not exist gives an empty list.
QStringList Files(const QString& folder)
{
  return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(ExportFrames, FileNamesCarryTheRowNumberAsTheListShowsItOnSixDigitsAtLeast)
{
  struct Case { const char* video; int32_t row; TPictureKind kind; const char* name; };
  // Rows count from 0 and names from 1, so row 41 gives 000042. Six digits are a minimum: row
  // 999999 gives the seven digits 1000000. The last row tried, 2147483646, is the largest whose
  // number still fits an int32_t. Just the last extension is dropped, so "film.x.avi" keeps
  // "film.x", and a dot in the folder's name plays no part.
  const Case cases[] = {
    {"/v/clip.avi", 41, TPictureKind::Png, "clip-000042.png"},
    {"/v/clip.avi", 0, TPictureKind::Jpeg, "clip-000001.jpg"},
    {"clip.AVI", 999998, TPictureKind::Bmp, "clip-999999.bmp"},
    {"/a.b/film.x.avi", 999999, TPictureKind::Jpeg, "film.x-1000000.jpg"},
    {"/v/sans extension", 2147483646, TPictureKind::Png, "sans extension-2147483647.png"},
    {"/v/été.avi", 9, TPictureKind::Jpeg, "été-000010.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExportFileName(c.video, c.row, c.kind), c.name);
  }
  TExportRequest request;
  request.VideoFileName = "/v/clip.avi";
  request.Kind = TPictureKind::Bmp;
  request.Folder = "/out";
  EXPECT_EQ(ExportFilePath(request, 4), "/out/clip-000005.bmp");
  // A slash already at the end of the folder must not be doubled.
  request.Folder = "/out/";
  EXPECT_EQ(ExportFilePath(request, 4), "/out/clip-000005.bmp");
}

TEST(ExportFrames, WritesEachChosenRowWithTheSaveCommandsWriterAndNothingElse)
{
  const QString work = TestTempDir();
  const std::string video = MakeClip(work);
  for (TPictureKind kind : {TPictureKind::Jpeg, TPictureKind::Bmp, TPictureKind::Png}) {
    const std::string extension = PictureKindExtension(kind);
    SCOPED_TRACE(extension);
    TExportRequest request;
    request.VideoFileName = video;
    request.Rows = {1, 2, 6};
    request.Folder = Std(work + "/out" + QString::fromStdString(extension) + "/a/b"); // made when missing
    request.Kind = kind;
    std::vector<int32_t> seen;
    // The callback gets the files done and the total, and returning true lets the export go on.
    const TExportResult result = ExportFrames(request, [&seen](int32_t done, int32_t total) {
      EXPECT_EQ(total, 3);
      seen.push_back(done);
      return true;
    });
    EXPECT_EQ(result.Failure, "");
    EXPECT_EQ(result.Written, 3);
    EXPECT_FALSE(result.Cancelled);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 3);
    // Sorted allows equal neighbours, so the progress may repeat or skip a count, but it must not
    // go back and must end at 3.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    const QString folder = QFile::decodeName(QByteArray::fromStdString(request.Folder));
    const QString ext = QString::fromStdString(extension);
    // Rows 1, 2 and 6 become 2, 3 and 7 in the names. Comparing the whole listing also catches
    // extra files and temporary ones.
    EXPECT_EQ(Files(folder), QStringList({"clip-000002" + ext, "clip-000003" + ext, "clip-000007" + ext}));
    for (int32_t row : request.Rows) {
      // The same bytes as "Sauver" writes for the frame of that row.
      const QImage frame = Frame(video, row);
      const QString saved = work + "/saved" + ext;
      // No kind is passed here, so the save command has to take it from the path's extension. The
      // reference file lies outside the export's folder and is overwritten for each row.
      ASSERT_TRUE(SaveBitmapAs(Std(saved), frame));
      EXPECT_EQ(ReadFileBytes(QString::fromStdString(ExportFilePath(request, row))), ReadFileBytes(saved)) << row;
    }
  }
}

TEST(ExportFrames, PngHoldsExactlyTheFramesPixels)
{
  const QString work = TestTempDir();
  // A lossy codec, so that the frames hold every kind of pixel value, and odd sizes.
  for (QSize size : {QSize(64, 48), QSize(1, 1), QSize(3, 7), QSize(333, 17)}) {
    const QImage frame = MakeTestFrame(size.width(), size.height(), size.width());
    std::vector<uint8_t> png;
    std::string failure;
    ASSERT_TRUE(EncodePng(frame, png, failure)) << failure;
    QImage back;
    ASSERT_TRUE(back.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
    back.setColorSpace(QColorSpace()); // the file says sRGB; the frame in memory names no colour space
    EXPECT_EQ(back.format(), QImage::Format_RGB32) << "24-bit RGB without alpha";
    EXPECT_EQ(back, frame) << size.width() << "x" << size.height();
  }
  const std::string video = MakeClip(work, CodecAviCodec::Mpeg4);
  TExportRequest request {video, {0, 3, 7}, Std(work + "/png"), TPictureKind::Png};
  ASSERT_EQ(ExportFrames(request).Failure, "");
  for (int32_t row : request.Rows)
    EXPECT_EQ(ReadPixels(QString::fromStdString(ExportFilePath(request, row))).convertToFormat(QImage::Format_RGB32),
              Frame(video, row));
  std::vector<uint8_t> none;
  std::string failure;
  EXPECT_TRUE(EncodePng(QImage(), none, failure));
  EXPECT_TRUE(none.empty());
}

TEST(ExportFrames, TheRequestsOptionsReachTheGetterAndPng16FetchesAndWritesSixteenBits)
{
  struct OptionsCase
  {
    TPictureKind kind;
    TPictureOptions options;
    const char* getterGets; // stored pixels, deinterlace, deep colour
    int pngDepth;           // 0: not a PNG
  };
  const OptionsCase cases[] = {
    {TPictureKind::Png16, {}, "0 0 1", 16},
    {TPictureKind::Png16, {.StoredPixels = true, .Deinterlace = true}, "1 1 1", 16},
    {TPictureKind::Png, {.Deinterlace = true}, "0 1 0", 8},
    // DeepColour follows the kind alone: a JPEG is made of the 8-bit picture.
    {TPictureKind::Jpeg, {.StoredPixels = true, .DeepColour = true}, "1 0 0", 0},
  };
  for (const OptionsCase& c : cases) {
    SCOPED_TRACE(c.getterGets);
    FakeAviService avi;
    FakeAviFile file;
    file.info = FakeVideoInfo(6, 4, 3);
    file.frames = FakeFrames(6, 4, 3);
    file.deliverImages = true;
    avi.files["/v/clip.avi"] = file;
    TExportRequest request {"/v/clip.avi", {0, 2}, Std(TestTempDir()), c.kind};
    request.Options = c.options;
    ASSERT_EQ(ExportFrames(request).Failure, "");
    EXPECT_EQ(avi.log.filter("options"), QStringList {QStringLiteral("options /v/clip.avi ") + c.getterGets});
    EXPECT_EQ(ExportFileName(request.VideoFileName, 2, c.kind), c.kind == TPictureKind::Jpeg ? "clip-000003.jpg" : "clip-000003.png");
    if (c.pngDepth == 0)
      continue;
    const std::vector<uint8_t> png = ReadFileBytes(QString::fromStdString(ExportFilePath(request, 2)));
    ASSERT_GT(png.size(), 25u);
    EXPECT_EQ(png[24], c.pngDepth);
    EXPECT_EQ(ReadPixels(QString::fromStdString(ExportFilePath(request, 2))).convertToFormat(QImage::Format_RGB32),
              file.frames[2]);
  }
}

TEST(ExportFrames, AWriteFailureStopsTheExportNamesTheFileAndKeepsTheFilesBeforeIt)
{
  const QString work = TestTempDir();
  const std::string video = MakeClip(work);
  // Eight rows leave four after the one that fails, so that an export that did not stop would be
  // seen to go on.
  TExportRequest request {video, {0, 1, 2, 3, 4, 5, 6, 7}, Std(work + "/out"), TPictureKind::Jpeg};
  // A folder in the place of the fourth file: the rename onto it fails.
  ASSERT_TRUE(QDir().mkpath(work + "/out/clip-000004.jpg"));
  const TExportResult result = ExportFrames(request);
  // Row 3 is the file clip-000004.jpg. The reason is the system's for renaming a file onto a
  // folder (EISDIR), in French.
  EXPECT_EQ(result.Failure, "Impossible d'enregistrer « " + ExportFilePath(request, 3) + " » : Est un dossier");
  EXPECT_FALSE(result.Cancelled);
  for (int32_t row : {0, 1, 2})
    EXPECT_FALSE(QImage(QString::fromStdString(ExportFilePath(request, row))).isNull()) << row;
  // The count is compared with the folder instead of with 3, because a later row may already have
  // been written when the failure is noticed. The folder standing in for the fourth file is not
  // listed, so it does not upset the count.
  const QStringList left = Files(work + "/out");
  EXPECT_EQ(result.Written, left.size());
  for (const QString& name : left)
    EXPECT_FALSE(name.startsWith('.')) << "temporary file left: " << name.toStdString();
}

TEST(ExportFrames, AnUnreadableVideoOrACancelWritesNothing)
{
  const QString work = TestTempDir();
  WriteFileBytes(work + "/text.avi", {'n', 'o', 't', ' ', 'a', 'v', 'i'});
  TExportRequest request {Std(work + "/text.avi"), {0}, Std(work + "/out"), TPictureKind::Png};
  TExportResult result = ExportFrames(request);
  EXPECT_EQ(result.Failure, "Impossible d'ouvrir « " + request.VideoFileName +
                                " » : ce n'est pas un fichier vidéo que Stillcut sait lire");
  EXPECT_EQ(result.Written, 0);
  // This holds whether or not the folder was made, since a missing one also lists as empty.
  EXPECT_TRUE(Files(work + "/out").isEmpty());

  request.VideoFileName = MakeClip(work);
  request.Rows = {0, 1, 2, 3};
  // Refusing at the very first call must leave no file, so that call has to come before any
  // picture is written. A cancel is reported by its own flag, and Failure stays empty.
  result = ExportFrames(request, [](int32_t, int32_t) { return false; });
  EXPECT_TRUE(result.Cancelled);
  EXPECT_EQ(result.Failure, "");
  EXPECT_EQ(result.Written, 0);
  EXPECT_TRUE(Files(work + "/out").isEmpty());

  // A row past the end of the stream is a frame that cannot be read; the rows before it are written.
  request.Rows = {0, 1, 50};
  // The clip has rows 0 to 7. Row 50 is named as image 51 in the message, counted from 1 like the
  // file names.
  result = ExportFrames(request);
  EXPECT_EQ(result.Failure, "Impossible de lire l'image 51 de « " + request.VideoFileName + " »");
  EXPECT_EQ(Files(work + "/out"), QStringList({"clip-000001.png", "clip-000002.png"}));
}

// A stop asked while a far frame decodes (from the key frame 39 frames before it) gives that
// frame up there: the export ends cancelled without waiting for the decode, writes nothing and
// says no failure. The rows before it are written.
TEST(ExportFrames, AStopAskedWhileAFarFrameDecodesGivesItUp)
{
  MediaFileOptions o;
  o.frames = 40;
  o.gopSize = 40;
  if (!MediaFileAvailable(o))
    GTEST_SKIP() << "this FFmpeg cannot write H.264 in MP4";
  const QString work = TestTempDir();
  const std::string video = Std(work + "/far.mp4");
  ASSERT_TRUE(WriteMediaFile(video, o));
  TExportRequest request {video, {0, 39}, Std(work + "/out"), TPictureKind::Png};
  int asked = 0;
  int progress = 0;
  int askedBeforeFarFrame = -1;
  const TExportResult result = ExportFrames(
      request,
      [&](int32_t, int32_t) {
        // Asked before each frame is taken: the second time, before the far one. The first
        // frame's encoder is let finish first, as it does on an idle machine: what a stop does to
        // frames still waiting for an encoder is not this test's matter.
        if (++progress == 2) {
          for (int wait = 0; wait < 10000 && !QFile::exists(work + "/out/far-000001.png"); ++wait)
            QThread::msleep(1);
          askedBeforeFarFrame = asked;
        }
        return true;
      },
      [&] {
        ++asked;
        // Once the decode of the far frame has read a few chunks.
        return askedBeforeFarFrame >= 0 && asked > askedBeforeFarFrame + 3;
      });
  EXPECT_TRUE(result.Cancelled);
  EXPECT_EQ(result.Failure, "");
  EXPECT_EQ(asked, askedBeforeFarFrame + 4) << "the decode went on after the stop";
  EXPECT_EQ(Files(work + "/out"), QStringList({"far-000001.png"}));
}

TEST(ExportFrames, ExistingFilesAreListedInTheRequestsOrder)
{
  const QString work = TestTempDir();
  // No video exists at this path: the answer must come from the names the request would give,
  // without opening anything.
  TExportRequest request {"/v/clip.avi", {0, 4, 9}, Std(work), TPictureKind::Jpeg};
  EXPECT_TRUE(ExistingExportFiles(request).empty());
  WriteFileBytes(work + "/clip-000010.jpg", {1});
  WriteFileBytes(work + "/clip-000001.jpg", {1});
  // It has the number of row 4 but another kind's extension, so a JPEG export would not overwrite
  // it and it must not be listed. The two others are created in reverse order, to show that the
  // result follows the request's rows.
  WriteFileBytes(work + "/clip-000005.png", {1});
  EXPECT_EQ(ExistingExportFiles(request),
            std::vector<std::string>({ExportFilePath(request, 0), ExportFilePath(request, 9)}));
}

TEST(ExportFrames, TheFolderIsMadeFromTheBytesOfItsNameOrTheReasonSaysWhyNot)
{
  const QString work = TestTempDir();
  const std::string video = MakeClip(work);
  const std::string root = Std(work);

  // A name in Latin-1, not valid UTF-8: that very folder, and no other beside it.
  TExportRequest request {video, {0, 1}, root + "/\xe9t\xe9/pr\xeas", TPictureKind::Bmp};
  TExportResult result = ExportFrames(request);
  EXPECT_EQ(result.Failure, "");
  EXPECT_EQ(result.Written, 2);
  // The folders are listed as raw bytes, because a QString cannot carry these names: bytes that
  // are not valid UTF-8 are replaced when decoded and do not come back when encoded. A second
  // folder under a converted name would show here as a third entry.
  EXPECT_EQ(FolderEntryNames(root), std::vector<std::string>({"clip.avi", "\xe9t\xe9"}));
  // A hexadecimal escape takes in every hex digit that follows it. It ends here because "s" is not
  // one; a name going on with a letter from a to f would need the literal split.
  EXPECT_EQ(FolderEntryNames(root + "/\xe9t\xe9"), std::vector<std::string>({"pr\xeas"}));
  EXPECT_EQ(FolderEntryNames(request.Folder), std::vector<std::string>({"clip-000001.bmp", "clip-000002.bmp"}));

  struct Case { std::string folder; const char* reason; };
  // The video is a plain file, tried as the parent, as an ancestor further up and as the folder
  // itself. For the last one mkdir reports that the name exists, yet the user must be told that it
  // is not a folder.
  std::vector<Case> cases = {
    {video + "/images", "N'est pas un dossier"},
    {video + "/a/b", "N'est pas un dossier"},
    {video, "N'est pas un dossier"},
  };
  const std::string locked = root + "/locked";
  // Mode 0500 lets the owner list and enter the folder but not create in it, so the listing after
  // the loop still works.
  ASSERT_EQ(::mkdir(locked.c_str(), 0500), 0);
  if (::geteuid() != 0) // root writes every folder
    cases.push_back({locked + "/images", "Permission non accordée"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    request.Folder = c.folder;
    result = ExportFrames(request);
    EXPECT_EQ(result.Failure, "Impossible de créer le dossier « " + c.folder + " » : " + c.reason);
    EXPECT_EQ(result.Written, 0);
  }
  EXPECT_TRUE(FolderEntryNames(locked).empty());
  // The run's folder is removed by a service that cannot name the Latin-1 one.
  RemoveTree(root + "/\xe9t\xe9");
}

TEST(ExportFrames, TheResultNamesTheLastFileWrittenAndTheRowsWithoutAFileBelowIt)
{
  const QString work = TestTempDir();
  CodecAviOptions o;
  o.codec = CodecAviCodec::Mpeg4;
  o.frames = 40;
  o.width = 64;
  o.height = 48;
  const std::string video = Std(work + "/clip.avi");
  ASSERT_TRUE(WriteCodecAvi(video, o));
  std::vector<int32_t> rows;
  for (int32_t row = 0; row < 40; row += 2)
    rows.push_back(row);

  // What the result says must be what the folder holds: every row up to the last one written
  // has its file but the missing ones, and nothing beyond it, no temporary file.
  auto check = [&](const TExportRequest& request, const TExportResult& result) {
    QStringList expected;
    for (int32_t row : request.Rows) {
      if (result.LastRow < 0 || row > result.LastRow)
        break;
      if (std::find(result.MissingRows.begin(), result.MissingRows.end(), row) == result.MissingRows.end())
        expected << QString::fromStdString(ExportFileName(request.VideoFileName, row, request.Kind));
    }
    expected.sort();
    const QString folder = QFile::decodeName(QByteArray::fromStdString(request.Folder));
    EXPECT_EQ(Files(folder), expected);
    EXPECT_EQ(result.Written, expected.size());
    EXPECT_TRUE(std::is_sorted(result.MissingRows.begin(), result.MissingRows.end()));
  };

  TExportRequest request {video, rows, Std(work + "/all"), TPictureKind::Png};
  TExportResult result = ExportFrames(request);
  EXPECT_EQ(result.Failure, "");
  EXPECT_EQ(result.LastRow, 38);
  EXPECT_TRUE(result.MissingRows.empty());
  check(request, result);

  // A stop drops the frames no encoder has begun and finishes the others: no hole.
  for (int stopAt : {1, 2, 5, 11}) {
    SCOPED_TRACE(stopAt);
    request.Folder = Std(work + "/stop" + QString::number(stopAt));
    int calls = 0;
    result = ExportFrames(request, [&](int32_t, int32_t) { return ++calls < stopAt; });
    EXPECT_TRUE(result.Cancelled);
    EXPECT_TRUE(result.MissingRows.empty()) << result.MissingRows.front();
    check(request, result);
  }

  // A failure leaves no hole: the files that encoders ahead of it wrote are removed.
  request.Folder = Std(work + "/failed");
  ASSERT_TRUE(QDir().mkpath(work + "/failed/clip-000007.png"));
  result = ExportFrames(request);
  EXPECT_NE(result.Failure, "");
  ASSERT_TRUE(QDir().rmdir(work + "/failed/clip-000007.png"));
  check(request, result);
  EXPECT_EQ(result.LastRow, 4);
  EXPECT_TRUE(result.MissingRows.empty());
}

namespace {

// A Matroska file, which has no full index: opening it reads it from end to end once.
std::string ScannedVideo(const QString& Dir)
{
  const MediaFileOptions o = RawMatroskaOptions(300);
  const std::string path = (Dir + "/scanned.mkv").toStdString();
  // An empty path tells the caller that the file could not be made, and the test is then skipped
  // instead of failing.
  return MediaFileAvailable(o) && WriteMediaFile(path, o) ? path : std::string();
}

} // namespace

TEST(ExportFrames, AnExportFromAnOpenStreamReadsNeitherItsIndexNorTheFileAgain)
{
  const QString dir = TestTempDir();
  const std::string video = ScannedVideo(dir);
  if (video.empty())
    GTEST_SKIP() << "this FFmpeg cannot write raw video in Matroska";
  const int64_t size = QFileInfo(QString::fromStdString(video)).size();
  TVideoStream stream = OpenVideoStream(video);
  ASSERT_NE(stream, nullptr);
  QImage shown;
  // Reading a frame before the measurements puts the stream in use, as it is behind a window, and
  // keeps the cost of opening it and of its first read out of the counts.
  ASSERT_TRUE(GetVideoFrame(stream, shown, 0));

  // The window's way: its stream, a decoder of the export's own; and the command line's: the
  // stream it opened for the record.
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "beside the window" : "the command line's stream");
    TExportRequest request;
    request.VideoFileName = video;
    request.Folder = (dir + (shared ? "/window" : "/cli")).toStdString();
    request.Kind = TPictureKind::Bmp;
    // One row near the start and one far from it: reading straight through from the first to the
    // second would go over most of the file and exceed the limit below.
    request.Rows = {1, 280};
    // The stream is lent, not given: the same one serves both rounds and is closed by the test
    // after them, so the export must leave it open and usable in both modes.
    request.Stream = stream;
    request.StreamShared = shared;
    // The counter covers the whole process, so the difference is taken closely around the export.
    // A negative value means that there is no count, and the limit is then not checked.
    const int64_t before = BytesReadByThisProcess();
    const TExportResult result = ExportFrames(request);
    const int64_t read = BytesReadByThisProcess() - before;
    ASSERT_TRUE(result.Failure.empty()) << result.Failure;
    EXPECT_EQ(result.Written, 2);
    // Two groups of pictures and the container's headers, not the file again.
    if (before >= 0)
      EXPECT_LT(read, size / 2) << read << " bytes read for a file of " << size;
  }
  CloseVideoStream(stream);
  // With the test's own stream closed, anything above zero would be something an export opened,
  // such as its own decoder in the shared round, and did not release.
  EXPECT_EQ(AVIFileUseCount(), 0);
}

namespace {

// The write seam off again whatever way a test ends.
struct TFaultGuard
{
  ~TFaultGuard() { SetWriteFault({}); }
};

} // namespace

TEST(ExportFrames, AFullDiskLeavesExactlyTheFilesBeforeTheFirstFailureAndNamesIt)
{
  const TFaultGuard guard;
  const QString work = TestTempDir();
  const std::string video = MakeClip(work);
  TExportRequest request {video, {0, 1, 2, 3, 4, 5, 6, 7}, Std(work + "/out"), TPictureKind::Png};
  request.Manifest = Std(work + "/out/liste.csv");
  // The disk is full for the third file; files written in parallel get through after it, as
  // smaller files or space freed by a removed temporary do, and a later one fails too.
  SetWriteFault([&](const std::string& FileName) {
    const QString name = QString::fromStdString(ExtractFileName(FileName));
    if (name == "clip-000003.png") {
      for (int wait = 0; wait < 5000 && !QFile::exists(work + "/out/clip-000006.png"); ++wait)
        QThread::msleep(1);
      return ENOSPC;
    }
    return name == "clip-000007.png" ? ENOSPC : 0;
  });
  const TExportResult result = ExportFrames(request);
  EXPECT_EQ(result.Failure,
            "Impossible d'enregistrer « " + ExportFilePath(request, 2) + " » : Aucun espace disponible sur le périphérique");
  EXPECT_EQ(Files(work + "/out"), QStringList({"clip-000001.png", "clip-000002.png", "liste.csv"}));
  EXPECT_EQ(result.Written, 2);
  EXPECT_EQ(result.LastRow, 1);
  EXPECT_TRUE(result.MissingRows.empty());
  const std::vector<uint8_t> manifest = ReadFileBytes(work + "/out/liste.csv");
  const QStringList lines = QString::fromUtf8(reinterpret_cast<const char*>(manifest.data()),
                                              static_cast<qsizetype>(manifest.size()))
                                .split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[1].startsWith("clip-000001.png,1,"));
  EXPECT_TRUE(lines[2].startsWith("clip-000002.png,2,"));
}

TEST(ExportFrames, AFileThatAppearsDuringTheExportIsReplacedOnlyWhenTheRequestSaysSo)
{
  const TFaultGuard guard;
  const QString work = TestTempDir();
  const std::string video = MakeClip(work);
  const std::vector<uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replace" : "keep");
    const QString folder = work + (replace ? "/replace" : "/keep");
    TExportRequest request {video, {0, 1, 2, 3, 4, 5, 6, 7}, Std(folder), TPictureKind::Png};
    request.Replace = replace;
    // Another program makes the fourth file while the export writes it.
    SetWriteFault([&](const std::string& FileName) {
      if (ExtractFileName(FileName) == "clip-000004.png")
        WriteFileBytes(folder + "/clip-000004.png", theirs);
      return 0;
    });
    const TExportResult result = ExportFrames(request);
    if (replace) {
      EXPECT_EQ(result.Failure, "");
      EXPECT_EQ(Files(folder).size(), 8);
      EXPECT_EQ(ReadPixels(folder + "/clip-000004.png").convertToFormat(QImage::Format_RGB32), Frame(video, 3));
      continue;
    }
    EXPECT_EQ(result.Failure, "Impossible d'enregistrer « " + ExportFilePath(request, 3) + " » : " + FileAppearedReason);
    EXPECT_EQ(ReadFileBytes(folder + "/clip-000004.png"), theirs);
    EXPECT_EQ(Files(folder), QStringList({"clip-000001.png", "clip-000002.png", "clip-000003.png", "clip-000004.png"}));
    EXPECT_EQ(result.Written, 3);
  }
}

TEST(ExportFrames, TheManifestsKeyFramesAreTheListsKeyFrames)
{
  // Intra refresh: after the first picture no IDR picture comes, yet the file marks a start
  // point every group, where a decode can begin. The list marks those rows; so must the manifest.
  MediaFileOptions options;
  options.frames = 36;
  options.gopSize = 12;
  options.maxBFrames = 0;
  options.encoderOptions = "intra-refresh=1";
  if (!MediaFileAvailable(options))
    GTEST_SKIP() << "no H.264 encoder";
  const QString work = TestTempDir();
  const std::string video = Std(work + "/refresh.mp4");
  ASSERT_TRUE(WriteMediaFile(video, options));
  TVideoStream stream = OpenVideoStream(video);
  ASSERT_NE(stream, nullptr);
  const std::vector<int32_t> keys = GetKeyFrames(stream);
  ASSERT_GT(keys.size(), 1u) << "the file marks no start point after the first picture";

  TExportRequest request;
  request.VideoFileName = video;
  request.Folder = Std(work + "/out");
  request.Kind = TPictureKind::Bmp;
  for (int32_t row = 0; row < 36; ++row)
    request.Rows.push_back(row);
  request.Stream = stream;
  request.Manifest = Std(work + "/out/liste.csv");
  const TExportResult result = ExportFrames(request);
  ASSERT_TRUE(result.Failure.empty()) << result.Failure;

  QFile manifest(work + "/out/liste.csv");
  ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(manifest.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 37);
  std::vector<int32_t> marked;
  for (int k = 1; k < lines.size(); ++k) {
    const QStringList cells = lines[k].split(',');
    ASSERT_GE(cells.size(), 5);
    if (cells[4] == QStringLiteral("1"))
      marked.push_back(cells[1].toInt() - 1);
  }
  EXPECT_EQ(marked, keys);
  CloseVideoStream(stream);
}
