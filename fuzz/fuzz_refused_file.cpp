// Fuzzes the reading of the outline of a file the video service refused (MP4 boxes, Matroska
// elements): whatever sizes and types the bytes claim, the reading stays within them and ends.

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInputFile.h"
#include "video/RefusedFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static InputFile file;
  if (const char* path = file.Hold(data, size))
    WhyFileHoldsNoVideo(path);
  return 0;
}
