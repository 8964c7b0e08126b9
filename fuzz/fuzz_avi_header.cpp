// Fuzzes the reading of an AVI file's header list: open, take every stream, fill its record.
// The input reaches the service as a file, the way the window hands it a path.

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInputFile.h"
#include "avifile/AviFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static InputFile file;
  const char* path = file.Hold(data, size);
  if (!path)
    return 0;
  AVIFileInit();
  PAVIFILE avi = nullptr;
  if (AVIFileOpenA(&avi, path, OF_READ, nullptr) == AVIERR_OK && avi) {
    // A few streams of any type, then past the last one.
    for (LONG n = 0; n < 4; ++n) {
      PAVISTREAM stream = nullptr;
      if (AVIFileGetStream(avi, &stream, 0, n) != AVIERR_OK || !stream)
        break;
      AVISTREAMINFOA info{};
      AVIStreamInfoA(stream, &info, sizeof info);
      AVIStreamRelease(stream);
    }
    PAVISTREAM video = nullptr;
    if (AVIFileGetStream(avi, &video, streamtypeVIDEO, 0) == AVIERR_OK && video) {
      AVISTREAMINFOA info{};
      AVIStreamInfoA(video, &info, 16); // a short record is filled only as far as it goes
      AVIStreamRelease(video);
    }
    AVIFileRelease(avi);
  }
  AVIFileExit();
  return 0;
}
