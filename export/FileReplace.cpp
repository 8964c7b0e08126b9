#include "export/FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "export/WriteError.h"
#include "platform/paths/Paths.h"

const char* const FileAppearedReason = "un autre fichier de ce nom est apparu pendant l'écriture : il n'est pas remplacé";

namespace {

// What follows a temporary's hidden name, then six random letters: no file of anyone else's is
// named so, which lets a later run tell the temporaries it may remove.
constexpr char TemporaryMark[] = ".stillcut-";
constexpr size_t TemporaryMarkSize = sizeof TemporaryMark - 1;
constexpr size_t RandomLetters = 6;
const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::function<int(const std::string&)> WriteFault;

// A closed descriptor and a removed temporary file on every way out, unless Keep() was called.
// Once Lock() is called it holds an exclusive lock on the file to its end, so that no other run
// takes it for one left behind.
class TTemporaryFile
{
public:
  TTemporaryFile(std::string path, int fd) : FPath(std::move(path)), FFd(fd) {}
  ~TTemporaryFile()
  {
    // Removed while still locked: an unlocked temporary is one nobody writes.
    if (!FKept)
      ::unlink(FPath.c_str());
    if (FFd >= 0)
      ::close(FFd);
    if (FLock >= 0)
      ::close(FLock);
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  int Fd() const { return FFd; }
  const std::string& Path() const { return FPath; }
  // Locks the file through a second descriptor of its own, so that Close can report what close()
  // reports while the lock stays until the file has its name. 0 or the errno.
  int Lock()
  {
    const int lock = ::fcntl(FFd, F_DUPFD_CLOEXEC, 0);
    if (lock < 0)
      return errno;
    FLock = lock;
    if (::flock(FLock, LOCK_EX | LOCK_NB) != 0)
      return errno;
    return 0;
  }
  // Closes the writing descriptor; 0 or the errno of a failed close (delayed write errors show here).
  int Close()
  {
    const int rc = ::close(FFd);
    FFd = -1;
    return rc == 0 ? 0 : errno;
  }
  void Keep() { FKept = true; }

private:
  std::string FPath;
  int FFd;
  int FLock = -1;
  bool FKept = false;
};

// The file that a write to Path really replaces: a symbolic link keeps pointing where it did.
std::string ResolveTarget(const std::string& Path)
{
  struct stat st {};
  if (::lstat(Path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(Path.c_str(), nullptr)) {
      std::string resolved(real);
      std::free(real);
      return resolved;
    }
  }
  return Path;
}

TTemporaryFile CreateTemporaryNextTo(const std::string& Target, const std::string& Shown)
{
  // One generator a thread: the export writes files from several threads at once.
  thread_local std::mt19937 random {std::random_device {}()};
  // The hidden name keeps the start of the target's name, short enough to stay a valid name.
  std::string stem(1, '.');
  stem.append(ExtractFileName(Target), 0, 200);
  stem += TemporaryMark;
  const std::string folder = ExtractFilePath(Target);
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::string path = folder + stem;
    for (size_t i = 0; i < RandomLetters; ++i)
      path += Letters[random() % (sizeof Letters - 1)];
    // Mode 0666 under the umask, as a file created in place would have.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
      return TTemporaryFile(std::move(path), fd);
    error = errno;
  }
  throw TWriteError(Shown, SystemErrorText(error));
}

bool IsTemporaryName(const char* Name)
{
  const size_t size = std::strlen(Name);
  // "." and at least one byte of the target's name before the mark.
  if (size < 2 + TemporaryMarkSize + RandomLetters || Name[0] != '.')
    return false;
  const char* mark = Name + size - RandomLetters - TemporaryMarkSize;
  if (std::memcmp(mark, TemporaryMark, TemporaryMarkSize) != 0)
    return false;
  for (const char* c = mark + TemporaryMarkSize; *c; ++c)
    if (!std::memchr(Letters, *c, sizeof Letters - 1))
      return false;
  return true;
}

bool Earlier(const timespec& A, const timespec& B)
{
  return A.tv_sec < B.tv_sec || (A.tv_sec == B.tv_sec && A.tv_nsec < B.tv_nsec);
}

// The exports of one process (a batch's --jobs, the window's) write into one folder at once, and
// each one's cleanup runs while the others write: a temporary is created and locked under this
// lock, and the cleanup looks at each temporary under it, so that none of ours is ever seen in the
// moment between its creation and its lock, when it would pass for a left-over.
std::mutex TemporaryBirth;

} // namespace

int RenameWithoutReplacing(const std::string& From, const std::string& To, TNoReplaceRename First)
{
  // EINVAL and the "not supported" errors are what a filesystem without the operation gives.
  const auto lacking = [](int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP; };
  if (First == TNoReplaceRename::Rename) {
    if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0)
      return 0;
    if (!lacking(errno))
      return errno;
    First = TNoReplaceRename::Link;
  }
  if (First == TNoReplaceRename::Link) {
    if (::link(From.c_str(), To.c_str()) == 0) {
      // The file has its name; a temporary name that stays is removed by a later run.
      ::unlink(From.c_str());
      return 0;
    }
    if (!lacking(errno) && errno != EPERM)
      return errno;
  }
  // Without either, the name is taken first, empty, for this file alone; the rename then
  // replaces only that.
  const int placeholder = ::open(To.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (placeholder < 0)
    return errno;
  struct stat facts {};
  const bool known = ::fstat(placeholder, &facts) == 0;
  ::close(placeholder);
  if (::rename(From.c_str(), To.c_str()) != 0) {
    const int error = errno;
    if (known)
      RemoveWrittenFile(To, TFileIdentity {facts.st_dev, facts.st_ino});
    return error;
  }
  return 0;
}

void ReplaceFileContents(const std::string& FileName, const void* Data, size_t Size, bool MayReplace,
                         TFileIdentity* Written)
{
  if (FileName.empty() || FileName.back() == '/')
    throw TWriteError(FileName, SystemErrorText(EISDIR));
  const std::string target = ResolveTarget(FileName);
  struct stat existing {};
  const bool replacing = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  if (replacing && !MayReplace)
    throw TWriteError(FileName, FileAppearedReason);
  // A file the user may not write keeps its protection: writing it in place would be refused,
  // and the rename must not get round that.
  if (replacing && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    throw TWriteError(FileName, SystemErrorText(errno));
  std::unique_lock birth(TemporaryBirth);
  TTemporaryFile file = CreateTemporaryNextTo(target, FileName);
  const int lockError = file.Lock();
  birth.unlock();
  // A filesystem without locks still takes the file; a later run's cleanup, which removes nothing
  // it cannot lock, then never takes it for a left-over.
  if (lockError != 0 && lockError != ENOLCK && lockError != EOPNOTSUPP && lockError != EINVAL)
    throw TWriteError(FileName, SystemErrorText(lockError));
  if (replacing)
    ::fchmod(file.Fd(), existing.st_mode & 07777);

  if (WriteFault)
    if (const int error = WriteFault(FileName))
      throw TWriteError(FileName, SystemErrorText(error));
  // One write; the loop only resumes a write the system cut short.
  const auto* bytes = static_cast<const char*>(Data);
  size_t left = Size;
  while (left > 0) {
    const ssize_t n = ::write(file.Fd(), bytes, left);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw TWriteError(FileName, SystemErrorText(errno));
    }
    bytes += n;
    left -= static_cast<size_t>(n);
  }
  // The data must be on disk before the name points at it, or a crash could leave an empty file
  // where the old one was.
  if (::fsync(file.Fd()) != 0 && errno != EINVAL)
    throw TWriteError(FileName, SystemErrorText(errno));
  struct stat facts {};
  if (Written && ::fstat(file.Fd(), &facts) == 0)
    *Written = TFileIdentity {facts.st_dev, facts.st_ino};
  if (const int error = file.Close())
    throw TWriteError(FileName, SystemErrorText(error));
  if (MayReplace) {
    if (::rename(file.Path().c_str(), target.c_str()) != 0)
      throw TWriteError(FileName, SystemErrorText(errno));
  } else if (const int error = RenameWithoutReplacing(file.Path(), target)) {
    struct stat there {};
    if (error != EEXIST)
      throw TWriteError(FileName, SystemErrorText(error));
    // A folder in the way is said as a rename onto it says it.
    if (::lstat(target.c_str(), &there) == 0 && S_ISDIR(there.st_mode))
      throw TWriteError(FileName, SystemErrorText(EISDIR));
    throw TWriteError(FileName, FileAppearedReason);
  }
  file.Keep();
}

bool RemoveWrittenFile(const std::string& FileName, const TFileIdentity& Identity)
{
  const std::string target = ResolveTarget(FileName);
  struct stat facts {};
  if (::lstat(target.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) ||
      !(TFileIdentity {facts.st_dev, facts.st_ino} == Identity))
    return false;
  return ::unlink(target.c_str()) == 0;
}

timespec FileClockNow()
{
  // The kernel stamps files from its coarse clock, which may lag the precise one by a tick.
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

int RemoveStaleTemporaries(const std::string& Folder, const timespec& Before)
{
  const int folder = ::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0)
    return 0;
  DIR* entries = ::fdopendir(folder);
  if (!entries) {
    ::close(folder);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = ::readdir(entries)) {
    if (!IsTemporaryName(entry->d_name))
      continue;
    const std::lock_guard birth(TemporaryBirth);
    // Opened without following a link and without waiting on a device or a pipe; locked without
    // waiting: a lock taken means that no process has the file open to write it.
    int fd = ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
      fd = ::openat(folder, entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      continue;
    struct stat facts {};
    struct stat named {};
    if (::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_uid == ::geteuid() &&
        Earlier(facts.st_mtim, Before) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == facts.st_dev &&
        named.st_ino == facts.st_ino && ::unlinkat(folder, entry->d_name, 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(entries);
  return removed;
}

void SetWriteFault(std::function<int(const std::string& FileName)> Fault)
{
  WriteFault = std::move(Fault);
}
