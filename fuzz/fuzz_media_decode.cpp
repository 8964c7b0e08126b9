// Fuzzes the service with files of containers other than AVI: open by content, the video stream's record,
// its packet table, and frames at the start, the end, the middle, backwards and just outside.

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInputFile.h"
#include "avifile/FfmpegAviService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static InputFile file;
  static FfmpegAviService service;
  const char* path = file.Hold(data, size);
  if (!path)
    return 0;
  PAVIFILE media = nullptr;
  if (service.FileOpen(&media, path, OF_READ, nullptr) != AVIERR_OK || !media)
    return 0;
  PAVISTREAM stream = nullptr;
  if (service.FileGetStream(media, &stream, streamtypeVIDEO, 0) == AVIERR_OK && stream) {
    service.FileRelease(media); // the stream keeps its file
    media = nullptr;
    AVISTREAMINFOA info{};
    service.StreamInfo(stream, &info, sizeof info);
    if (PGETFRAME getter = service.GetFrameOpen(stream, nullptr)) {
      const LONG length = info.dwLength > 0x7fffffffu ? 0x7fffffff : static_cast<LONG>(info.dwLength);
      const LONG last = length > 0 ? length - 1 : 0;
      for (LONG pos : {LONG{0}, LONG{1}, last, length / 2, last, LONG{0}, LONG{-1}, length}) {
        if (const void* frame = service.GetFrame(getter, pos)) {
          // The header and the last pixel byte: a size that outruns the memory shows here.
          const auto* bi = static_cast<const BITMAPINFOHEADER*>(frame);
          const uint64_t height = bi->biHeight < 0 ? 0 - static_cast<uint64_t>(int64_t{bi->biHeight})
                                                   : static_cast<uint64_t>(bi->biHeight);
          const uint64_t bytes = static_cast<uint64_t>(bi->biWidth) * 4 * height;
          volatile uint8_t sink = static_cast<const uint8_t*>(frame)[sizeof(BITMAPINFOHEADER) + bytes - 1];
          (void)sink;
        }
      }
      service.GetFrameClose(getter);
    }
    service.StreamRelease(stream);
  }
  if (media)
    service.FileRelease(media);
  return 0;
}
