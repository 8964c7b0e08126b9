// Fuzzes opening and decoding: the first video stream's frames at the start, the end and the
// middle, and positions just outside, through the same calls the video layer makes.

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInputFile.h"
#include "avifile/AviFile.h"

namespace {

// Reads the delivered bitmap's header and its first and last pixel bytes, so that a frame whose
// claimed size outruns its memory shows up under the address sanitizer.
void Touch(const void* frame)
{
  if (!frame)
    return;
  const auto* bi = static_cast<const BITMAPINFOHEADER*>(frame);
  volatile uint8_t sink = 0;
  const auto* bytes = static_cast<const uint8_t*>(frame);
  sink = bytes[sizeof(BITMAPINFOHEADER) - 1];
  uint64_t pixels = bi->biSizeImage;
  if (pixels == 0 && bi->biCompression == BI_RGB) {
    uint64_t width = bi->biWidth < 0 ? 0 : static_cast<uint64_t>(bi->biWidth);
    uint64_t height = bi->biHeight < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(bi->biHeight))
                                       : static_cast<uint64_t>(bi->biHeight);
    pixels = (width * bi->biBitCount + 31) / 32 * 4 * height;
  }
  if (pixels > 0)
    sink = bytes[sizeof(BITMAPINFOHEADER) + pixels - 1];
  (void)sink;
}

void DecodeSome(PAVISTREAM stream)
{
  AVISTREAMINFOA info{};
  if (AVIStreamInfoA(stream, &info, sizeof info) != AVIERR_OK)
    return;
  PGETFRAME getter = AVIStreamGetFrameOpen(stream, nullptr);
  if (!getter)
    return;
  // The record's counts are unsigned; positions are signed, as the video layer passes them.
  LONG length = info.dwLength > 0x7fffffffu ? 0x7fffffff : static_cast<LONG>(info.dwLength);
  LONG last = length > 0 ? length - 1 : 0;
  for (LONG pos : {LONG{0}, last, length / 2, LONG{0}, LONG{-1}, length})
    Touch(AVIStreamGetFrame(getter, pos));
  AVIStreamGetFrameClose(getter);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static InputFile file;
  const char* path = file.Hold(data, size);
  if (!path)
    return 0;
  AVIFileInit();
  PAVIFILE avi = nullptr;
  if (AVIFileOpenA(&avi, path, OF_READ, nullptr) == AVIERR_OK && avi) {
    PAVISTREAM stream = nullptr;
    if (AVIFileGetStream(avi, &stream, streamtypeVIDEO, 0) == AVIERR_OK && stream) {
      // The stream must outlive the file handle, as the video layer relies on.
      AVIFileRelease(avi);
      avi = nullptr;
      DecodeSome(stream);
      AVIStreamRelease(stream);
    }
    if (avi)
      AVIFileRelease(avi);
  }
  AVIFileExit();
  return 0;
}
