#pragma once
#include <cstdint>
#include <span>
#include <string>

// A regular file mapped read-only into memory for the life of the object; the readers of
// executables look at a few headers and one resource, so mapping costs less than reading.
class TMappedFile
{
public:
  // Maps the file; Bytes() stays empty when it is not a readable, non-empty regular file.
  explicit TMappedFile(const std::string& path);
  ~TMappedFile();
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  std::span<const uint8_t> Bytes() const { return {FData, FSize}; }

private:
  const uint8_t* FData = nullptr;
  size_t FSize = 0;
};
