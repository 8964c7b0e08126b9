// Size and date of a directory entry by its name: any kind of entry, its whole size, the local
// time at two-second resolution, -1 and 0 for a name that names nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "fileinfo/FileManager.h"
#include "platform/locale/DateTime.h"
#include "platform/locale/RegionalSettings.h"
#include "support/TestMain.h"

namespace {

// Gives the temporary directory in the file system's own byte encoding, so the same string serves
// the POSIX calls, the streams and the functions under test.
std::string TempDir()
{
  return QFile::encodeName(TestTempDir()).toStdString();
}

void WriteFile(const std::string& path, size_t size)
{
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// Local wall-clock time as the file system's seconds since the epoch.
time_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
  std::tm local {};
  // std::tm counts years from 1900 and months from 0, so 5 March 2004 is stored as 104, 2, 5.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving applies; 0 would put summer
  // dates an hour off in zones that have it.
  local.tm_isdst = -1;
  return mktime(&local);
}

// With flags 0 a symbolic link is followed and its target is stamped; AT_SYMLINK_NOFOLLOW stamps
// the link itself. A failed assertion leaves only this helper, and the calling test goes on.
void SetWriteTime(const std::string& path, time_t when, int flags = 0)
{
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, flags), 0) << path;
}

// Encodes the same parts that LocalTime takes, so a test can compare the two doubles exactly.
double Expected(int year, int month, int day, int hour, int minute, int second)
{
  return EncodeDateTime({year, month, day, hour, minute, second, 0});
}

// The iterator holds a descriptor on the directory it lists and counts that too. The extra one is
// in every result, so only the difference between two counts means anything.
int OpenDescriptors()
{
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// Runs in another current directory and comes back.
struct ScopedCurrentDir
{
  // The old directory is stored by the initializer, before the body changes it.
  explicit ScopedCurrentDir(const std::string& dir) : previous(std::filesystem::current_path())
  {
    std::filesystem::current_path(dir);
  }
  ~ScopedCurrentDir() { std::filesystem::current_path(previous); }
  std::filesystem::path previous;
};

TEST(FileFacts, NameThatNamesNothingGivesMinusOneAndZero)
{
  const std::string dir = TempDir();
  // An empty name, a missing file in a directory that exists, and a path whose directories are
  // missing too.
  for (const std::string& name : {std::string(), dir + "/missing.avi", dir + "/no/such/dir/clip.avi"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GetFileSizeByName(name), -1);
    EXPECT_EQ(GetFileDate(name), 0.0);
  }
}

TEST(FileFacts, FileGivesItsSizeAndItsLocalWriteTime)
{
  const std::string path = TempDir() + "/clip.avi";
  WriteFile(path, 1152);
  // The second is even, so the two-second resolution leaves it unchanged.
  SetWriteTime(path, LocalTime(2004, 3, 5, 14, 7, 8));
  EXPECT_EQ(GetFileSizeByName(path), 1152);
  EXPECT_EQ(GetFileDate(path), Expected(2004, 3, 5, 14, 7, 8));
  const TScopedRegionalSettings settings(FrenchRegionalSettings());
  EXPECT_EQ(DateTimeToText(GetFileDate(path)), "05/03/2004 14:07:08");
}

TEST(FileFacts, OddSecondDropsToTheEvenOneBelow)
{
  const std::string path = TempDir() + "/odd.avi";
  WriteFile(path, 1);
  SetWriteTime(path, LocalTime(2004, 3, 5, 14, 7, 9));
  EXPECT_EQ(GetFileDate(path), Expected(2004, 3, 5, 14, 7, 8));
  // Rounding up instead of down would carry 23:59:59 into the next day.
  SetWriteTime(path, LocalTime(2004, 3, 5, 23, 59, 59));
  EXPECT_EQ(GetFileDate(path), Expected(2004, 3, 5, 23, 59, 58));
}

TEST(FileFacts, HiddenFileAndDirectoryAreFound)
{
  const std::string dir = TempDir();
  WriteFile(dir + "/.hidden", 7);
  SetWriteTime(dir + "/.hidden", LocalTime(2010, 1, 2, 3, 4, 6));
  EXPECT_EQ(GetFileSizeByName(dir + "/.hidden"), 7);
  EXPECT_EQ(GetFileDate(dir + "/.hidden"), Expected(2010, 1, 2, 3, 4, 6));

  const std::string folder = dir + "/folder";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  SetWriteTime(folder, LocalTime(2011, 6, 7, 8, 9, 10));
  // A directory's size depends on the file system, so the expected value comes from stat and not
  // from a constant.
  struct stat entry {};
  ASSERT_EQ(stat(folder.c_str(), &entry), 0);
  EXPECT_EQ(GetFileSizeByName(folder), static_cast<int64_t>(entry.st_size));
  EXPECT_EQ(GetFileDate(folder), Expected(2011, 6, 7, 8, 9, 10));
  EXPECT_EQ(GetFileSizeByName(folder + "/"), static_cast<int64_t>(entry.st_size));
}

// Packed DOS dates run from 1980 to 2107, and these two years lie on either side. The odd second
// still drops, 3 to 2.
TEST(FileFacts, DatesOutsideThePackedFormatsYearsAreKept)
{
  const std::string path = TempDir() + "/old.avi";
  WriteFile(path, 1);
  SetWriteTime(path, LocalTime(1975, 7, 1, 12, 0, 3));
  EXPECT_EQ(GetFileDate(path), Expected(1975, 7, 1, 12, 0, 2));
  SetWriteTime(path, LocalTime(2120, 1, 1, 0, 0, 0));
  EXPECT_EQ(GetFileDate(path), Expected(2120, 1, 1, 0, 0, 0));
}

TEST(FileFacts, RelativeNameIsTakenAgainstTheCurrentDirectory)
{
  const std::string dir = TempDir();
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  WriteFile(dir + "/sub/clip.avi", 300);
  const ScopedCurrentDir cwd(dir);
  EXPECT_EQ(GetFileSizeByName("sub/clip.avi"), 300);
  EXPECT_EQ(GetFileSizeByName("./sub/../sub/clip.avi"), 300);
  EXPECT_NE(GetFileDate("sub/clip.avi"), 0.0);
  // The file exists only under sub, so the bare name must not find it.
  EXPECT_EQ(GetFileSizeByName("clip.avi"), -1);
}

TEST(FileFacts, FilesOf2GiBAndMoreGiveTheirWholeSize)
{
  const std::string dir = TempDir();
  // The sizes sit around the 32-bit limits: 2147483647 is the largest signed value, 4294967295
  // would read as -1 if cut to a signed 32-bit number, and 4294967296 + 10 would shrink to 10.
  for (const long long size : {2147483647LL, 2147483648LL + 4096, 2684354560LL, 4294967295LL, 4294967296LL + 10}) {
    const std::string path = dir + "/sparse" + std::to_string(size);
    {
      const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      // Extending by ftruncate writes no data, so a file system with sparse files needs hardly any
      // disk space for these sizes.
      const int rc = ftruncate(fd, size);
      close(fd);
      if (rc != 0)
        GTEST_SKIP() << "no sparse files here";
    }
    EXPECT_EQ(GetFileSizeByName(path), size);
    std::filesystem::remove(path);
  }
}

TEST(FileFacts, SymbolicLinkGivesItsTargetAndADanglingOneItself)
{
  const std::string dir = TempDir();
  WriteFile(dir + "/target.avi", 4000);
  SetWriteTime(dir + "/target.avi", LocalTime(2004, 3, 5, 14, 7, 8));
  // The link text is relative and is resolved from the link's own directory, not the current one.
  ASSERT_EQ(symlink("target.avi", (dir + "/link.avi").c_str()), 0);
  EXPECT_EQ(GetFileSizeByName(dir + "/link.avi"), 4000);
  EXPECT_EQ(GetFileDate(dir + "/link.avi"), Expected(2004, 3, 5, 14, 7, 8));

  ASSERT_EQ(symlink("gone.avi", (dir + "/dangling.avi").c_str()), 0);
  // Without AT_SYMLINK_NOFOLLOW the call would look for the missing target and fail.
  SetWriteTime(dir + "/dangling.avi", LocalTime(2001, 2, 3, 4, 5, 6), AT_SYMLINK_NOFOLLOW);
  // The size of a link is the length of the path it stores, here the 8 characters of gone.avi.
  EXPECT_EQ(GetFileSizeByName(dir + "/dangling.avi"), static_cast<int64_t>(std::string("gone.avi").size()));
  EXPECT_EQ(GetFileDate(dir + "/dangling.avi"), Expected(2001, 2, 3, 4, 5, 6));
}

TEST(FileFacts, ManyLookupsLeaveNoDescriptorOpen)
{
  const std::string dir = TempDir();
  WriteFile(dir + "/clip.avi", 10);
  // The type database opens its cache once for the life of the process.
  GetSysIconIndex(dir + "/clip.avi");
  // Counted after the first icon lookup, so the descriptor that stays open for good is already in
  // the baseline.
  const int before = OpenDescriptors();
  // With 200 rounds, even a descriptor leaked once in a while shows up in the count; the missing
  // name covers the failing path as well.
  for (int i = 0; i < 200; ++i) {
    GetFileSizeByName(dir + "/clip.avi");
    GetFileDate(dir + "/clip.avi");
    GetSysIconIndex(dir + "/clip.avi");
    GetFileSizeByName(dir + "/missing");
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
