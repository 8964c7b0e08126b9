#include "video/OpenFailure.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TVideoStream OpenVideoStream(const std::string& FileName, TOpenFailure& Failure)
{
  TVideoStream stream = OpenVideoStream(FileName);
  if (stream) {
    Failure = TOpenFailure::None;
    return stream;
  }
  // A file that opens on the second look still failed the first: the service did not read it.
  Failure = WhyOpenFails(FileName);
  if (Failure == TOpenFailure::None)
    Failure = TOpenFailure::NotVideoFile;
  return stream;
}

TVideoStream OpenVideoStream(const std::string& FileName, int32_t Track, TOpenFailure& Failure)
{
  if (Track == 0)
    return OpenVideoStream(FileName, Failure);
  TVideoStream stream = OpenVideoStream(FileName, Track);
  if (stream) {
    Failure = TOpenFailure::None;
    return stream;
  }
  Failure = WhyOpenFails(FileName);
  // The file and its first track open: the track asked for is what it lacks.
  if (Failure == TOpenFailure::None)
    Failure = TOpenFailure::NoVideoStream;
  return stream;
}

TOpenFailure WhyOpenFails(const std::string& FileName)
{
  if (FileName.empty())
    return TOpenFailure::NoSuchFile;
  struct stat facts {};
  if (::stat(FileName.c_str(), &facts) != 0)
    return errno == ENOENT || errno == ENOTDIR ? TOpenFailure::NoSuchFile : TOpenFailure::Unreadable;
  // Folders, pipes and devices are never read: asking a pipe would wait for a writer.
  if (!S_ISREG(facts.st_mode))
    return TOpenFailure::Unreadable;
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return TOpenFailure::Unreadable;
  ::close(fd);

  AVIFileInit();
  PAVIFILE file = nullptr;
  TOpenFailure why = TOpenFailure::None;
  try {
    const HRESULT opened = AVIFileOpenA(&file, FileName.c_str(), OF_READ, nullptr);
    if (opened == AVIERR_FILEOPEN)
      why = TOpenFailure::Unreadable;
    else if (opened != AVIERR_OK)
      why = TOpenFailure::NotVideoFile;
    else {
      PAVISTREAM stream = nullptr;
      if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) != AVIERR_OK)
        why = TOpenFailure::NoVideoStream;
      else
        AVIStreamRelease(stream);
    }
  } catch (...) {
    // A file the service chokes on is one it does not read.
    why = TOpenFailure::NotVideoFile;
  }
  if (file)
    AVIFileRelease(file);
  AVIFileExit();
  return why;
}
