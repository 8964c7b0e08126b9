#pragma once
// Reads of a file's bytes inside the size it had when it was looked at, never past its end: what
// the checks of a container's own structure (MP4 sample tables, Matroska info) read before
// libavformat is trusted with the file.

#include <cstddef>
#include <cstdint>
#include <string>

class BoundedFileReader
{
public:
  BoundedFileReader(const std::string& path, int64_t size);
  ~BoundedFileReader();
  BoundedFileReader(const BoundedFileReader&) = delete;
  BoundedFileReader& operator=(const BoundedFileReader&) = delete;

  bool Ok() const { return fd_ >= 0; }
  int64_t Size() const { return size_; }
  // Up to n bytes from at into out, fewer at the file's end; how many were read.
  size_t ReadSome(int64_t at, void* out, size_t n);
  // Exactly n bytes from at into out; false when they are not all inside the file or a read fails.
  bool Read(int64_t at, void* out, size_t n);

private:
  int fd_;
  int64_t size_;
};
