#pragma once
// The service in force by default: a file whose content is a RIFF AVI file goes to the AVI
// service, exactly as it always has; every other file goes to the service for libavformat's
// other containers. Handles are routed back to the service that handed them out.

#include <string>

#include "platform/avifile/AviFile.h"
#include "platform/avifile/FfmpegAviService.h"
#include "platform/media/FfmpegMediaService.h"

class RoutedAviService final : public IAviService
{
public:
  void FileInit() override;
  void FileExit() override;
  HRESULT FileOpen(PAVIFILE* ppfile, const char* szFile, UINT uMode, const void* lpHandler) override;
  HRESULT FileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, DWORD fccType, LONG lParam) override;
  ULONG FileRelease(PAVIFILE pfile) override;
  ULONG StreamRelease(PAVISTREAM pavi) override;
  HRESULT StreamInfo(PAVISTREAM pavi, AVISTREAMINFOA* psi, LONG lSize) override;
  PGETFRAME GetFrameOpen(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted) override;
  void* GetFrame(PGETFRAME pg, LONG lPos) override;
  FrameImageResult GetFrameImage(PGETFRAME pg, LONG lPos, QImage* image,
                                 const std::function<bool()>& abandon) override;
  HRESULT GetFrameClose(PGETFRAME pg) override;
  int UseCount() const override;

private:
  IAviService& Owner(const void* handle);

  FfmpegAviService avi_;
  FfmpegMediaService media_;
  int uses_ = 0;
};

// Whether the file at path begins as a RIFF AVI file does ("RIFF", a size, "AVI "). A file that
// cannot be read counts as AVI, so that it fails the way it always has.
bool StartsAsAvi(const std::string& path);
