/*
 * Serves positioned reads from one descriptor, clamped to the size given at construction; Read
 * turns a short count from ReadSome into failure.
 */
#include "engine/index/BoundedFileReader.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

// O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
BoundedFileReader::BoundedFileReader(const std::string& path, int64_t size)
  : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)), size_(size)
{
}

BoundedFileReader::~BoundedFileReader()
{
  if (fd_ >= 0)
    ::close(fd_);
}

size_t BoundedFileReader::ReadSome(int64_t at, void* out, size_t n)
{
  if (fd_ < 0 || at < 0 || at >= size_)
    return 0;
  // With size_ 100, at 90 and n 20, n becomes 10.
  n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), size_ - at));
  auto* p = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < n) {
    // pread may return fewer bytes than asked, hence the loop.
    const ssize_t got = ::pread(fd_, p + done, n - done, at + static_cast<int64_t>(done));
    if (got <= 0)
      break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool BoundedFileReader::Read(int64_t at, void* out, size_t n)
{
  // Subtracting avoids the overflow that at + n could cause.
  if (at < 0 || at > size_ || static_cast<uint64_t>(size_ - at) < n)
    return false;
  return ReadSome(at, out, n) == n;
}
