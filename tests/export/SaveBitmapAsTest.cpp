// The picture file writer: which names write what, the BMP layout, and replacing files safely.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ProcessSetup.h"
#include "export/SaveBitmapAs.h"
#include "export/WriteError.h"
#include "fixtures/TestPictures.h"
#include "support/TestMain.h"

namespace {

// These tests call SaveBitmapAs with many names, pixel formats and failures, then read the folder
// and the file back to see what was left. Headers and pixels are checked byte by byte with Le16
// and Le32, and other depths also through Qt's own reader. A failed save must keep the old file
// and leave no temporary one; a BMP reports it by raising TWriteError, a JPEG by returning false
// with a message. FileSizeLimit and OrdinaryUser provoke such failures by changing the state of
// the whole process, so each lives in a small block that ends before the results are checked.
std::string Std(const QString& path)
{
  return QFile::encodeName(path).toStdString();
}

// The top byte is made unsigned before the shift, since 0x80 or more shifted by 24 does not fit in
// an int. Nothing checks the range: at + 3 must lie within b.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t Le16(const std::vector<uint8_t>& b, size_t at)
{
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

struct ExtensionCase
{
  const char* name;
  TPictureKind kind;
};

TEST(SaveBitmapAs, ExtensionChoosesTheKindOfFileWithoutRegardToCase)
{
  // Only the text after the last dot of the last path part counts: frame.bmp.png is a PNG, and
  // x.jpg/frame has no extension at all.
  const ExtensionCase cases[] = {
    {"frame.BMP", TPictureKind::Bmp},      {"frame.Bmp", TPictureKind::Bmp},
    {"frame.bmp", TPictureKind::Bmp},      {"frame.JPEG", TPictureKind::Jpeg},
    {"frame.Jpeg", TPictureKind::Jpeg},    {"frame.jpg", TPictureKind::Jpeg},
    {"frame.JPG", TPictureKind::Jpeg},     {"frame.tar.bmp", TPictureKind::Bmp},
    {"frame.jpe", TPictureKind::None},     {"frame.png", TPictureKind::Png},
    {"frame.", TPictureKind::None},        {"frame", TPictureKind::None},
    {"x.jpg/frame", TPictureKind::None},   {"frame.bmp.png", TPictureKind::Png},
    {"frame.PNG", TPictureKind::Png},      {"frame.pn", TPictureKind::None},
    {"frame.bmpx", TPictureKind::None},    {"frame.jp", TPictureKind::None},
  };
  const QImage frame = MakeTestFrame(5, 4);
  for (const ExtensionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = TestTempDir();
    // The folder must exist, so that x.jpg/frame is refused for its name and not for a missing
    // folder.
    QDir().mkpath(folder + "/x.jpg");
    const QString path = folder + "/" + c.name;
    EXPECT_EQ(PictureKindOf(Std(path)), c.kind);
    // An unknown kind is refused with a plain false, without an exception.
    EXPECT_EQ(SaveBitmapAs(Std(path), frame), c.kind != TPictureKind::None);
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    switch (c.kind) {
    case TPictureKind::Bmp:
      ASSERT_GE(bytes.size(), 2u);
      EXPECT_EQ(bytes[0], 'B');
      EXPECT_EQ(bytes[1], 'M');
      break;
    case TPictureKind::Jpeg:
      ASSERT_GE(bytes.size(), 2u);
      EXPECT_EQ(bytes[0], 0xFF);
      EXPECT_EQ(bytes[1], 0xD8);
      break;
    case TPictureKind::Png:
      ASSERT_GE(bytes.size(), 8u);
      EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
      break;
    case TPictureKind::None:
      EXPECT_FALSE(QFile::exists(path));
      break;
    }
    // Nothing else is left in the folder: no temporary file, nothing for the refused names.
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(left.size(), c.kind == TPictureKind::None ? 0 : 1) << left.join(",").toStdString();
  }
}

TEST(SaveBitmapAs, FrameBitmapGivesA32BitBmpWithPixelsAtOffset54)
{
  const int width = 7, height = 5;
  const QImage frame = MakeTestFrame(width, height, 3);
  const QString path = TestTempDir() + "/frame.bmp";
  ASSERT_TRUE(SaveBitmapAs(Std(path), frame));
  const std::vector<uint8_t> b = ReadFileBytes(path);
  const uint32_t rowBytes = width * 4;
  // With 32 bits per pixel a row is a multiple of four bytes already, so there is no padding: 54 +
  // 28 * 5 = 194 bytes.
  ASSERT_EQ(b.size(), 54u + rowBytes * height);

  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(Le32(b, 2), b.size());
  EXPECT_EQ(Le16(b, 6), 0);
  EXPECT_EQ(Le16(b, 8), 0);
  EXPECT_EQ(Le32(b, 10), 54u);
  EXPECT_EQ(Le32(b, 14), 40u);
  EXPECT_EQ(Le32(b, 18), static_cast<uint32_t>(width));
  // A positive height is what marks the rows as stored bottom-up.
  EXPECT_EQ(Le32(b, 22), static_cast<uint32_t>(height));
  EXPECT_EQ(Le16(b, 26), 1);
  EXPECT_EQ(Le16(b, 28), 32);
  EXPECT_EQ(Le32(b, 30), 0u);
  // The image size is filled in, here 140, although uncompressed files may leave it at 0.
  EXPECT_EQ(Le32(b, 34), rowBytes * height);
  EXPECT_EQ(Le32(b, 38), 0u);
  EXPECT_EQ(Le32(b, 42), 0u);
  EXPECT_EQ(Le32(b, 46), 0u);
  EXPECT_EQ(Le32(b, 50), 0u);

  // Rows bottom-up, pixels blue, green, red, then an unused 0.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The row number is turned over to find a pixel: x = 2, y = 1 lies at 54 + (5 - 1 - 1) * 28
      // + 8 = 146.
      const size_t at = 54 + static_cast<size_t>(height - 1 - y) * rowBytes + static_cast<size_t>(x) * 4;
      const QRgb expected = frame.pixel(x, y);
      ASSERT_EQ(b[at], qBlue(expected)) << x << "," << y;
      ASSERT_EQ(b[at + 1], qGreen(expected)) << x << "," << y;
      ASSERT_EQ(b[at + 2], qRed(expected)) << x << "," << y;
      ASSERT_EQ(b[at + 3], 0) << x << "," << y;
    }
}

struct DepthCase
{
  const char* what;
  QImage picture;
  uint16_t bitCount;
  uint32_t compression;
  // Where the pixels start: 54 bytes of headers, plus 4 bytes per palette entry (8 for two, 1024
  // for 256) or 12 for three colour masks.
  uint32_t offset;
  uint32_t coloursUsed;
};

QImage IndexedPicture(int width, int height, QImage::Format format, int colours)
{
  QImage picture(width, height, format);
  QList<QRgb> table;
  // The green value falls by one per entry, so up to 256 entries all differ and a wrong index
  // shows up as a wrong colour.
  for (int i = 0; i < colours; ++i)
    table << qRgb(i * 37 & 0xFF, 255 - i, i * 11 & 0xFF);
  picture.setColorTable(table);
  // On indexed formats setPixel takes an index instead of a colour, and the remainder keeps it
  // inside the table. With 2 colours, x = 4, y = 1 gives 17 % 2 = 1.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.setPixel(x, y, static_cast<uint>((x * 3 + y * 5) % colours));
  return picture;
}

TEST(SaveBitmapAs, OtherDepthsKeepTheirDepthWithTableOrMasksAndPaddedRows)
{
  // Odd widths, so that every depth needs padding at the end of its rows.
  const QImage frame = MakeTestFrame(9, 4, 1);
  // Both 8-bit cases expect a full table of 256 entries, even for the picture with 40 colours.
  // 5-6-5 needs masks (compression 3), whereas 5-5-5 is what a 16-bit file means without them. The
  // 64-bit picture comes down to 32 bits.
  const DepthCase cases[] = {
    {"1 bit", IndexedPicture(13, 3, QImage::Format_Mono, 2), 1, 0, 14 + 40 + 8, 2},
    {"1 bit, least significant first", IndexedPicture(13, 3, QImage::Format_MonoLSB, 2), 1, 0, 14 + 40 + 8, 2},
    {"8 bits indexed", IndexedPicture(9, 4, QImage::Format_Indexed8, 40), 8, 0, 14 + 40 + 1024, 256},
    {"8 bits grey", frame.convertToFormat(QImage::Format_Grayscale8), 8, 0, 14 + 40 + 1024, 256},
    {"16 bits 5-6-5", frame.convertToFormat(QImage::Format_RGB16), 16, 3, 14 + 40 + 12, 0},
    {"16 bits 5-5-5", frame.convertToFormat(QImage::Format_RGB555), 16, 0, 54, 0},
    {"24 bits", frame.convertToFormat(QImage::Format_RGB888), 24, 0, 54, 0},
    {"24 bits stored blue first", frame.convertToFormat(QImage::Format_BGR888), 24, 0, 54, 0},
    {"32 bits with alpha", frame.convertToFormat(QImage::Format_ARGB32), 32, 0, 54, 0},
    {"64 bits", frame.convertToFormat(QImage::Format_RGBX64), 32, 0, 54, 0},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = TestTempDir() + "/picture.bmp";
    ASSERT_TRUE(SaveBitmapAs(Std(path), c.picture));
    const std::vector<uint8_t> b = ReadFileBytes(path);
    ASSERT_GE(b.size(), 54u);
    const uint32_t width = static_cast<uint32_t>(c.picture.width());
    const uint32_t height = static_cast<uint32_t>(c.picture.height());
    // Rows are rounded up to whole groups of 32 bits. Nine pixels of 24 bits are 216 bits: (216 +
    // 31) / 32 * 4 = 28 bytes, of which 27 are used.
    const uint32_t rowBytes = (width * c.bitCount + 31) / 32 * 4;
    EXPECT_EQ(Le32(b, 2), b.size());
    EXPECT_EQ(Le32(b, 10), c.offset);
    EXPECT_EQ(b.size(), c.offset + rowBytes * height);
    EXPECT_EQ(Le16(b, 28), c.bitCount);
    EXPECT_EQ(Le32(b, 30), c.compression);
    EXPECT_EQ(Le32(b, 34), rowBytes * height);
    EXPECT_EQ(Le32(b, 46), c.coloursUsed);
    if (c.compression == 3) {
      EXPECT_EQ(Le32(b, 54), 0xF800u);
      EXPECT_EQ(Le32(b, 58), 0x07E0u);
      EXPECT_EQ(Le32(b, 62), 0x001Fu);
    }
    // Every padding byte is zero.
    const uint32_t used = (width * c.bitCount + 7) / 8;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t i = used; i < rowBytes; ++i)
        ASSERT_EQ(b[c.offset + y * rowBytes + i], 0) << "row " << y;
    // Read back by an independent reader, the colours are those of the picture.
    const QImage back(path);
    ASSERT_FALSE(back.isNull());
    ASSERT_EQ(back.size(), c.picture.size());
    // Readers widen 5- and 6-bit channels in their own ways: allow for the lost low bits.
    const int slack = c.bitCount == 16 ? 7 : 0;
    for (int y = 0; y < back.height(); ++y)
      for (int x = 0; x < back.width(); ++x) {
        // pixel() looks indexed pixels up in the colour table, so one comparison serves every
        // depth. Alpha is not compared.
        const QRgb got = back.pixel(x, y), want = c.picture.pixel(x, y);
        ASSERT_NEAR(qRed(got), qRed(want), slack) << x << "," << y;
        ASSERT_NEAR(qGreen(got), qGreen(want), slack) << x << "," << y;
        ASSERT_NEAR(qBlue(got), qBlue(want), slack) << x << "," << y;
      }
  }
}

TEST(SaveBitmapAs, EmptyBitmapGivesAnEmptyFileInEitherFormat)
{
  for (const char* name : {"empty.bmp", "empty.jpg", "empty.jpeg"}) {
    SCOPED_TRACE(name);
    const QString path = TestTempDir() + "/" + name;
    // The old contents show that an empty picture empties an existing file and does not just leave
    // it alone.
    WriteFileBytes(path, {1, 2, 3});
    EXPECT_TRUE(SaveBitmapAs(Std(path), QImage()));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
  }
}

TEST(SaveBitmapAs, MissingFolderGivesFalseForJpegAndRaisesForBmp)
{
  const QString folder = TestTempDir();
  // A regular file where the folder should be fails for every user, root included.
  WriteFileBytes(folder + "/file", {1});
  // The two parents fail differently, one as a missing folder and one as a path through something
  // that is no folder, and the BMP branch checks the reason for each.
  for (const QString& parent : {folder + "/missing", folder + "/file"}) {
    SCOPED_TRACE(parent.toStdString());
    std::string failure;
    EXPECT_FALSE(SaveBitmapAs(Std(parent + "/frame.jpg"), MakeTestFrame(4, 4), &failure));
    EXPECT_NE(failure.find("Impossible d'enregistrer « " + Std(parent) + "/frame.jpg » : "), std::string::npos) << failure;
    try {
      SaveBitmapAs(Std(parent + "/frame.bmp"), MakeTestFrame(4, 4));
      ADD_FAILURE() << "no exception";
    } catch (const TWriteError& error) {
      EXPECT_EQ(error.FileName(), Std(parent + "/frame.bmp"));
      EXPECT_EQ(error.Reason(), parent.endsWith("missing") ? "Aucun fichier ou dossier de ce type" : "N'est pas un dossier");
    }
  }
}

// Files may grow to Limit bytes while it lives. The program's own set-up makes a larger write fail
// (as a full disk would make it fail) instead of raising the signal that ends the process.
class FileSizeLimit
{
public:
  explicit FileSizeLimit(rlim_t Limit)
  {
    // The old limits are saved before anything changes, because the destructor puts them back.
    getrlimit(RLIMIT_FSIZE, &FSaved);
    PrepareProcess();
    rlimit limit = FSaved;
    // Only the soft limit goes down. An ordinary process may raise it again up to the hard limit,
    // but could not restore a lowered hard limit.
    limit.rlim_cur = Limit;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit()
  {
    setrlimit(RLIMIT_FSIZE, &FSaved);
  }

private:
  rlimit FSaved {};
};

TEST(SaveBitmapAs, FailedWriteLeavesTheExistingFileAndNoPartialFile)
{
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  const QImage frame = MakeTestFrame(64, 64);
  for (const char* name : {"frame.bmp", "frame.jpg"}) {
    SCOPED_TRACE(name);
    const QString folder = TestTempDir();
    const QString path = folder + "/" + name;
    WriteFileBytes(path, old);
    std::string failure;
    bool written = false;
    bool raised = false;
    {
      // The bitmap needs 54 + 64 * 64 * 4 = 16438 bytes, so the limit stops it partway. The block
      // lifts the limit before the checks and the next round's WriteFileBytes.
      FileSizeLimit limit(1000);
      try {
        written = SaveBitmapAs(Std(path), frame, &failure);
      } catch (const TWriteError& error) {
        raised = true;
        failure = error.what();
      }
    }
    EXPECT_EQ(raised, QString(name).endsWith(".bmp"));
    EXPECT_FALSE(written);
    // The message is the same by either route, taken from the exception for the BMP and from the
    // failure argument for the JPEG.
    EXPECT_EQ(failure, "Impossible d'enregistrer « " + Std(path) + " » : Fichier trop volumineux");
    EXPECT_EQ(ReadFileBytes(path), old);
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be
    // noticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList({name}));
  }
}

// The rights of an ordinary user while it lives: root, whom no permission stops, takes those of
// "nobody" (user 65534).
class OrdinaryUser
{
public:
  OrdinaryUser() : FWasRoot(::geteuid() == 0)
  {
    // seteuid changes the effective user only. The real user stays root, which lets the destructor
    // switch back.
    if (FWasRoot)
      FSwitched = ::seteuid(65534) == 0;
  }
  ~OrdinaryUser()
  {
    if (FSwitched)
      EXPECT_EQ(::seteuid(0), 0);
  }
  // False only when root could not give up its rights. The test would then prove nothing, as root
  // may write to any file.
  bool Ready() const { return !FWasRoot || FSwitched; }

private:
  bool FWasRoot;
  bool FSwitched = false;
};

TEST(SaveBitmapAs, AFileTheUserMayNotWriteIsNotReplaced)
{
  // A folder where anyone may create files, holding a file that is not writable.
  const QString folder = TestTempDir();
  const std::string parent = Std(QFileInfo(folder).absolutePath());
  struct stat parentBefore {};
  ASSERT_EQ(::stat(parent.c_str(), &parentBefore), 0);
  // Others may now pass through the parent folder to reach the test folder, but not list it. The
  // mode saved in parentBefore is put back at the end.
  ASSERT_EQ(::chmod(parent.c_str(), 0711), 0);
  // Anyone may create and rename files here, so the system would allow a new file to be moved over
  // the old one. Only the file's own mode speaks against the save.
  ASSERT_EQ(::chmod(Std(folder).c_str(), 0777), 0);
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  for (const char* name : {"frame.bmp", "frame.jpg"}) {
    SCOPED_TRACE(name);
    const QString path = folder + "/" + name;
    WriteFileBytes(path, old);
    // The mode is set after the file is written and before the rights are dropped, since only the
    // owner or root may change it.
    ASSERT_EQ(::chmod(Std(path).c_str(), 0444), 0);
    std::string failure;
    bool written = false;
    bool raised = false;
    {
      // The rights come back at the end of this block, before the file is removed and the parent's
      // mode restored.
      OrdinaryUser user;
      ASSERT_TRUE(user.Ready());
      try {
        written = SaveBitmapAs(Std(path), MakeTestFrame(4, 4), &failure);
      } catch (const TWriteError& error) {
        raised = true;
        failure = error.what();
      }
    }
    EXPECT_EQ(raised, QString(name).endsWith(".bmp"));
    EXPECT_FALSE(written);
    EXPECT_EQ(failure, "Impossible d'enregistrer « " + Std(path) + " » : Permission non accordée");
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList({name}));
    ::unlink(Std(path).c_str());
  }
  ::chmod(parent.c_str(), parentBefore.st_mode & 07777);
}

TEST(SaveBitmapAs, EncoderErrorGivesFalseAndLeavesTheExistingFile)
{
  const QString folder = TestTempDir();
  const QString path = folder + "/wide.jpg";
  WriteFileBytes(path, {'o', 'l', 'd'});
  // Wider than any JPEG can be: libjpeg stops with a fatal error.
  const QImage wide(70000, 1, QImage::Format_RGB32);
  std::string failure;
  EXPECT_FALSE(SaveBitmapAs(Std(path), wide, &failure));
  EXPECT_NE(failure.find("erreur du codeur JPEG"), std::string::npos) << failure;
  EXPECT_EQ(ReadFileBytes(path), std::vector<uint8_t>({'o', 'l', 'd'}));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList({"wide.jpg"}));
  // The writer is still usable afterwards.
  EXPECT_TRUE(SaveBitmapAs(Std(path), MakeTestFrame(3, 3)));
}

TEST(SaveBitmapAs, ReplacingKeepsTheFilesPermissionsAndWritesThroughALink)
{
  const QString folder = TestTempDir();
  const QString path = folder + "/frame.bmp";
  WriteFileBytes(path, {1});
  // An unusual mode, so that a new file with default rights would not pass by chance.
  ASSERT_EQ(::chmod(Std(path).c_str(), 0640), 0);
  ASSERT_TRUE(QFile::link(path, folder + "/link.bmp"));
  ASSERT_TRUE(SaveBitmapAs(Std(folder + "/link.bmp"), MakeTestFrame(2, 2)));
  // Had the new file been moved onto the link's own name, the link would be gone and its target
  // would still hold one byte.
  EXPECT_TRUE(QFileInfo(folder + "/link.bmp").isSymLink());
  EXPECT_EQ(ReadFileBytes(path).size(), 54u + 2 * 2 * 4);
  struct stat st {};
  ASSERT_EQ(::stat(Std(path).c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

} // namespace
