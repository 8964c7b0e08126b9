#include "video/OpenFailure.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "video/RefusedFile.h"

namespace {

// Why the service refused FileName with Result: what the name is first (the service sees no
// difference between a folder and a missing file), then what the service said, then what the
// file's own structure shows.
TOpenFailure WhyRefused(const std::string& FileName, HRESULT Result)
{
  if (FileName.empty())
    return TOpenFailure::NoSuchFile;
  struct stat facts {};
  if (::stat(FileName.c_str(), &facts) != 0)
    return errno == ENOENT || errno == ENOTDIR ? TOpenFailure::NoSuchFile : TOpenFailure::Unreadable;
  if (S_ISDIR(facts.st_mode))
    return TOpenFailure::Folder;
  // Pipes and devices are never read: asking a pipe would wait for a writer.
  if (!S_ISREG(facts.st_mode))
    return TOpenFailure::Unreadable;
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return TOpenFailure::Unreadable;
  ::close(fd);
  switch (Result) {
  case AVIERR_FILEOPEN:
    return TOpenFailure::Unreadable;
  case AVIERR_NODATA:
    return TOpenFailure::NoVideoStream;
  case AVIERR_MEMORY:
    return TOpenFailure::OutOfMemory;
  case AVIERR_USERABORT:
    return TOpenFailure::NotVideoFile; // stopped by the user, who needs no reason
  default:
    return WhyFileHoldsNoVideo(FileName);
  }
}

} // namespace

TVideoStream OpenVideoStream(const std::string& FileName, TOpenFailure& Failure)
{
  return OpenVideoStream(FileName, 0, Failure);
}

TVideoStream OpenVideoStream(const std::string& FileName, int32_t Track, TOpenFailure& Failure)
{
  HRESULT result = AVIERR_OK;
  TVideoStream stream = OpenVideoStream(FileName, Track, result);
  Failure = stream ? TOpenFailure::None : WhyRefused(FileName, result);
  return stream;
}

TOpenFailure WhyOpenFails(const std::string& FileName)
{
  TOpenFailure why = TOpenFailure::None;
  TVideoStream stream = nullptr;
  try {
    stream = OpenVideoStream(FileName, why);
  } catch (...) {
    // A file the service chokes on is one it does not read.
    return TOpenFailure::NotVideoFile;
  }
  CloseVideoStream(stream);
  return why;
}
