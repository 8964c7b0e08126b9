#include "video/VideoStream.h"

#include <cstring>

#include "video/DeviceBitmap.h"

namespace {

// Closes a frame getter on every way out of a request, also when the service raises.
class GetterCloser
{
public:
  explicit GetterCloser(PGETFRAME getter) : FGetter(getter) {}
  ~GetterCloser() { AVIStreamGetFrameClose(FGetter); }
  GetterCloser(const GetterCloser&) = delete;
  GetterCloser& operator=(const GetterCloser&) = delete;

private:
  PGETFRAME FGetter;
};

} // namespace

TVideoStream OpenVideoStream(const std::string& FileName)
{
  return OpenVideoStream(FileName, 0);
}

TVideoStream OpenVideoStream(const std::string& FileName, int32_t Track)
{
  HRESULT result = AVIERR_OK;
  return OpenVideoStream(FileName, Track, result);
}

TVideoStream OpenVideoStream(const std::string& FileName, int32_t Track, HRESULT& Result)
{
  AVIFileInit();
  PAVIFILE file = nullptr;
  try {
    Result = AVIFileOpenA(&file, FileName.c_str(), OF_READ, nullptr);
    if (Result != AVIERR_OK) {
      AVIFileExit();
      return nullptr;
    }
    PAVISTREAM stream = nullptr;
    // The first stream of a file may be its sound: the pictures are in its first video stream.
    Result = AVIFileGetStream(file, &stream, streamtypeVIDEO, Track);
    if (Result != AVIERR_OK) {
      AVIFileRelease(file);
      AVIFileExit();
      return nullptr;
    }
    AVIFileRelease(file);
    return stream;
  } catch (...) {
    // An error raised by the service must not keep the file or the library use it began.
    if (file)
      AVIFileRelease(file);
    AVIFileExit();
    throw;
  }
}

void CloseVideoStream(TVideoStream& Stream)
{
  if (!Stream)
    return;
  AVIStreamRelease(Stream);
  AVIFileExit();
  Stream = nullptr;
}

FrameImageResult GetGetterFrame(PGETFRAME Getter, QImage& Bitmap, int32_t Index,
                                const std::function<bool()>& Abandon)
{
  if (!Getter)
    return FrameImageResult::Failed;
  // The service's own path converts once, straight into the bitmap.
  const FrameImageResult result = AVIStreamGetFrameImage(Getter, Index, &Bitmap, Abandon);
  if (result != FrameImageResult::Unsupported)
    return result;
  const void* frame = AVIStreamGetFrame(Getter, Index);
  if (!frame)
    return FrameImageResult::Failed;
  BITMAPINFOHEADER header;
  std::memcpy(&header, frame, sizeof header);
  // The pixels are taken right behind the 40-byte header, whatever the header says follows it.
  // The new picture takes the place of the old one, in its memory when no one else holds that.
  Bitmap = CreateDeviceBitmap(header, static_cast<const uint8_t*>(frame) + sizeof(BITMAPINFOHEADER),
                              std::move(Bitmap));
  return FrameImageResult::Delivered;
}

bool GetVideoFrame(TVideoStream Stream, QImage& Bitmap, int32_t Index)
{
  return GetVideoFrame(Stream, Bitmap, Index, TPictureOptions{});
}

bool GetVideoFrame(TVideoStream Stream, QImage& Bitmap, int32_t Index, const TPictureOptions& Options)
{
  if (!Stream)
    return false;
  PGETFRAME getter = AVIStreamGetFrameOpen(Stream, nullptr);
  if (!getter)
    return false;
  GetterCloser closer(getter);
  if (!(Options == TPictureOptions{}))
    AVIStreamGetFrameSetOptions(getter, Options);
  return GetGetterFrame(getter, Bitmap, Index) == FrameImageResult::Delivered;
}

bool GetVideoStreamInfo(TVideoStream Stream, AVISTREAMINFOA& Info)
{
  return AVIStreamInfoA(Stream, &Info, sizeof Info) == AVIERR_OK;
}

bool GetStreamPicture(TVideoStream Stream, TStreamPicture& Picture)
{
  return Stream && AVIStreamPictureInfo(Stream, &Picture) == AVIERR_OK;
}
