#include "video/VideoStream.h"

#include <cstring>

#include "video/DeviceBitmap.h"

TVideoStream OpenVideoStream(const std::string& FileName)
{
  AVIFileInit();
  PAVIFILE file = nullptr;
  if (AVIFileOpenA(&file, FileName.c_str(), OF_READ, nullptr) != AVIERR_OK) {
    AVIFileExit();
    return nullptr;
  }
  PAVISTREAM stream = nullptr;
  if (AVIFileGetStream(file, &stream, 0, 0) != AVIERR_OK) {
    AVIFileRelease(file);
    AVIFileExit();
    return nullptr;
  }
  AVIFileRelease(file);
  return stream;
}

void CloseVideoStream(TVideoStream& Stream)
{
  if (!Stream)
    return;
  AVIStreamRelease(Stream);
  AVIFileExit();
  Stream = nullptr;
}

bool GetVideoFrame(TVideoStream Stream, QImage& Bitmap, int32_t Index)
{
  if (!Stream)
    return false;
  PGETFRAME getter = AVIStreamGetFrameOpen(Stream, nullptr);
  if (!getter)
    return false;
  const void* frame = AVIStreamGetFrame(getter, Index);
  if (!frame) {
    AVIStreamGetFrameClose(getter);
    return false;
  }
  BITMAPINFOHEADER header;
  std::memcpy(&header, frame, sizeof header);
  // The pixels are taken right behind the 40-byte header, whatever the header says follows it.
  Bitmap = CreateDeviceBitmap(header, static_cast<const uint8_t*>(frame) + sizeof(BITMAPINFOHEADER));
  AVIStreamGetFrameClose(getter);
  return true;
}
