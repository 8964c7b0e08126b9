// The system's list of small file icons and a file's index in it, chosen by the file's type.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <fstream>
#include <sys/stat.h>
#include <vector>

#include "fileinfo/FileManager.h"
#include "platform/shell/ImageList.h"
#include "platform/shell/ShellFileInfo.h"
#include "platform/shell/SysImageList.h"
#include "support/TestMain.h"

namespace {

// Gives the path back, so a case table can create a file and name it in one expression. The stream
// is a temporary: it is flushed and closed before the return.
std::string Write(const std::string& path, const std::string& content)
{
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// The start of an AVI file: the RIFF list and its form type are what the content shows.
std::string AviHeader()
{
  // The length of 16 (4 + 4 + 8) keeps the three zero bytes after 0x24, where a plain C string
  // would end.
  std::string data("RIFF\x24\x00\x00\x00" "AVI LIST", 16);
  data.append(32, '\0');
  return data;
}

std::string PngBytes()
{
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  {
    const QString path = TestTempDir() + QStringLiteral("/p.png");
    image.save(path, "PNG");
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    bytes = file.readAll();
  }
  return bytes.toStdString();
}

// The folder is kept as encoded bytes because the functions under test take byte strings, not
// QString.
struct SysImageListTest : ::testing::Test
{
  std::string dir = QFile::encodeName(TestTempDir()).toStdString();
};

TEST_F(SysImageListTest, KindFollowsTheEntryTheContentAndTheName)
{
  const std::string exe = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
  struct KindCase
  {
    std::string name;
    TFileKind kind;
  };
  // The Write calls run while the table is built, so the files exist before the loop. The file
  // that was never written can only be judged by its name, and the picture without an extension
  // only by its content.
  const KindCase cases[] = {
    {std::string(), TFileKind::None},
    {dir, TFileKind::Folder},
    {Write(dir + "/clip.avi", AviHeader()), TFileKind::Video},
    {dir + "/never-written.avi", TFileKind::Video},
    {Write(dir + "/picture.png", PngBytes()), TFileKind::Image},
    {Write(dir + "/picture-without-extension", PngBytes()), TFileKind::Image},
    {Write(dir + "/notes.txt", "some words\n"), TFileKind::Text},
    {exe, TFileKind::Executable},
    {Write(dir + "/data.bin", std::string("\x00\x01\x02\xff\xfe\x00\x10", 7)), TFileKind::Other},
  };
  for (const KindCase& c : cases)
    EXPECT_EQ(FileKindOf(c.name), c.kind) << c.name;
  // A pipe is not read to find its type (nobody would ever write to it).
  const std::string pipe = dir + "/pipe.avi";
  // Opening a pipe for reading normally waits for a writer, so a look at the content could hang
  // the test. The .avi ending does not make it a video either.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(FileKindOf(pipe), TFileKind::Other);
}

TEST_F(SysImageListTest, VideoAndFolderGetDifferentIndexesAndTheSameFileTheSameOne)
{
  const std::string clip = Write(dir + "/clip.avi", AviHeader());
  const std::string other = Write(dir + "/other.avi", AviHeader());
  EXPECT_NE(GetSysIconIndex(clip), GetSysIconIndex(dir));
  EXPECT_EQ(GetSysIconIndex(clip), GetSysIconIndex(clip));
  // Two files of one kind share an index: it stands for the kind, not for the file.
  EXPECT_EQ(GetSysIconIndex(clip), GetSysIconIndex(other));
  EXPECT_EQ(GetSysIconIndex(clip), SysIconIndexOf(TFileKind::Video));
  EXPECT_EQ(GetSysIconIndex(std::string()), SysIconIndexOf(TFileKind::None));
}

TEST_F(SysImageListTest, EveryIndexHasASmallIconAndTheEmptyNameATransparentOne)
{
  TImageListHandle* list = SysSmallImageList();
  ASSERT_EQ(list->Count(), FileKindCount);
  for (int i = 0; i < list->Count(); ++i) {
    const QImage icon = list->Image(i).toImage();
    ASSERT_EQ(icon.size(), QSize(16, 16)) << i;
    // One pixel that is not fully transparent counts as ink. Every icon must have some, except the
    // one for None, which must have none.
    bool anyInk = false;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        anyInk = anyInk || qAlpha(icon.pixel(x, y)) != 0;
    EXPECT_EQ(anyInk, i != SysIconIndexOf(TFileKind::None)) << i;
  }
  EXPECT_TRUE(list->Image(-1).isNull());
  EXPECT_TRUE(list->Image(FileKindCount).isNull());
  // Different kinds look different.
  EXPECT_NE(list->Image(SysIconIndexOf(TFileKind::Video)).toImage(),
            list->Image(SysIconIndexOf(TFileKind::Folder)).toImage());
}

TEST_F(SysImageListTest, OurOwnIconsStandInForEveryKindAndDifferFromEachOther)
{
  std::vector<QImage> seen;
  for (int i = 0; i < FileKindCount; ++i) {
    const QImage icon = DrawnIcon(static_cast<TFileKind>(i));
    ASSERT_EQ(icon.size(), QSize(16, 16)) << i;
    // Each icon is compared with those before it, so every pair is met once.
    for (const QImage& other : seen)
      EXPECT_NE(icon, other) << i;
    seen.push_back(icon);
  }
  EXPECT_EQ(DrawnIcon(TFileKind::None).pixel(8, 8), 0u);
}

TEST_F(SysImageListTest, ShellCallGivesTheListAndTheIndexForSmallIconsOnly)
{
  const std::string clip = Write(dir + "/clip.avi", AviHeader());
  SHFILEINFOA info {};
  // A value that is no valid index, so the check below shows that the call wrote the field.
  info.iIcon = -5;
  EXPECT_EQ(SHGetFileInfoA(clip.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON),
            SysSmallImageList());
  EXPECT_EQ(info.iIcon, SysIconIndexOf(TFileKind::Video));
  // The same structure still holds the video's index, so reading None afterwards proves it was
  // written again.
  EXPECT_EQ(SHGetFileInfoA("", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON), SysSmallImageList());
  EXPECT_EQ(info.iIcon, SysIconIndexOf(TFileKind::None));
  // Without the small icon flag there is no list to give, and the result is null.
  EXPECT_EQ(SHGetFileInfoA(clip.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX), nullptr);
}

} // namespace
