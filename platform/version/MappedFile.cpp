/*
 * Maps a regular file and closes its descriptor at once, since the mapping stays valid without it;
 * a failure leaves the object empty.
 */
#include "platform/version/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

TMappedFile::TMappedFile(const std::string& path)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const auto size = static_cast<size_t>(st.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // Failure is reported as MAP_FAILED, not null; FData then stays null and the destructor unmaps
    // nothing.
    if (data != MAP_FAILED) {
      FData = static_cast<const uint8_t*>(data);
      FSize = size;
    }
  }
  ::close(fd);
}

TMappedFile::~TMappedFile()
{
  if (FData)
    ::munmap(const_cast<uint8_t*>(FData), FSize);
}
