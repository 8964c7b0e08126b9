#pragma once
// The fuzz input as a file: the AVI service opens paths, not memory.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

// One in-memory file for the whole run, rewritten with each input; its path is a /proc link.
class InputFile
{
public:
  InputFile() : fd_(memfd_create("avi", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {}
  ~InputFile()
  {
    if (fd_ >= 0)
      close(fd_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The path of a file holding exactly the given bytes, or nullptr when it cannot be written.
  const char* Hold(const uint8_t* data, size_t size)
  {
    if (fd_ < 0 || ftruncate(fd_, 0) != 0)
      return nullptr;
    size_t done = 0;
    while (done < size) {
      ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0)
        return nullptr;
      done += static_cast<size_t>(n);
    }
    return path_.c_str();
  }

private:
  int fd_;
  std::string path_;
};
