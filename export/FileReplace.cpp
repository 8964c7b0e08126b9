#include "export/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include "export/WriteError.h"
#include "platform/paths/Paths.h"

namespace {

// A closed descriptor and a removed temporary file on every way out, unless Keep() was called.
class TTemporaryFile
{
public:
  TTemporaryFile(std::string path, int fd) : FPath(std::move(path)), FFd(fd) {}
  ~TTemporaryFile()
  {
    if (FFd >= 0)
      ::close(FFd);
    if (!FKept)
      ::unlink(FPath.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  int Fd() const { return FFd; }
  const std::string& Path() const { return FPath; }
  // Closes the descriptor; 0 or the errno of a failed close (delayed write errors show here).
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
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // The hidden name keeps the start of the target's name, short enough to stay a valid name.
  std::string stem(1, '.');
  stem.append(ExtractFileName(Target), 0, 200);
  stem += '.';
  const std::string folder = ExtractFilePath(Target);
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::string path = folder + stem;
    for (int i = 0; i < 6; ++i)
      path += letters[random() % (sizeof letters - 1)];
    // Mode 0666 under the umask, as a file created in place would have.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
      return TTemporaryFile(std::move(path), fd);
    error = errno;
  }
  throw TWriteError(Shown, SystemErrorText(error));
}

} // namespace

void ReplaceFileContents(const std::string& FileName, const void* Data, size_t Size)
{
  if (FileName.empty() || FileName.back() == '/')
    throw TWriteError(FileName, SystemErrorText(EISDIR));
  const std::string target = ResolveTarget(FileName);
  struct stat existing {};
  const bool replacing = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  // A file the user may not write keeps its protection: writing it in place would be refused,
  // and the rename must not get round that.
  if (replacing && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    throw TWriteError(FileName, SystemErrorText(errno));
  TTemporaryFile file = CreateTemporaryNextTo(target, FileName);
  if (replacing)
    ::fchmod(file.Fd(), existing.st_mode & 07777);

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
  if (const int error = file.Close())
    throw TWriteError(FileName, SystemErrorText(error));
  if (::rename(file.Path().c_str(), target.c_str()) != 0)
    throw TWriteError(FileName, SystemErrorText(errno));
  file.Keep();
}
