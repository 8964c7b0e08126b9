#include "video/VideoStream.h"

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
  (void)Bitmap;
  (void)Index;
  if (!Stream)
    return false;
  return false;
}
