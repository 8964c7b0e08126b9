#pragma once
// The operations of our AVI file service as one replaceable object: the AVIFile names dispatch to
// the service in force, which is the one on the frame engine unless a test has put a double in
// its place.

#include <algorithm>
#include <cstdint>
#include <functional>

#include "avifile/AviTypes.h"
#include "engine/picture/PictureOptions.h"
#include "engine/picture/StreamPicture.h"

class QImage;

// The operations of AviFile.h as one replaceable service, for tests that need a file no real file
// can be.
class IAviService
{
public:
  virtual ~IAviService() = default;
  virtual void FileInit() = 0;
  virtual void FileExit() = 0;
  virtual HRESULT FileOpen(PAVIFILE* ppfile, const char* szFile, UINT uMode, const void* lpHandler) = 0;
  virtual HRESULT FileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, DWORD fccType, LONG lParam) = 0;
  virtual ULONG FileRelease(PAVIFILE pfile) = 0;
  virtual ULONG StreamRelease(PAVISTREAM pavi) = 0;
  virtual HRESULT StreamInfo(PAVISTREAM pavi, AVISTREAMINFOA* psi, LONG lSize) = 0;
  virtual PGETFRAME GetFrameOpen(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted) = 0;
  virtual void* GetFrame(PGETFRAME pg, LONG lPos) = 0;
  virtual HRESULT GetFrameClose(PGETFRAME pg) = 0;
  virtual int UseCount() const = 0;
  virtual FrameImageResult GetFrameImage(PGETFRAME, LONG, QImage*, const std::function<bool()>&)
  {
    return FrameImageResult::Unsupported;
  }
  virtual int64_t FrameStart(PAVISTREAM, LONG) { return -1; }
  // A getter of its own; a service without such getters gives one like GetFrameOpen's.
  virtual PGETFRAME GetFrameOpenOwn(PAVISTREAM pavi);
  virtual PGETFRAME GetFrameOpenRough(PAVISTREAM pavi) { return GetFrameOpenOwn(pavi); }
  virtual PGETFRAME GetFrameOpenSpare(PAVISTREAM pavi) { return GetFrameOpenOwn(pavi); }
  virtual HRESULT PictureInfo(PAVISTREAM, TStreamPicture*) { return AVIERR_BADPARAM; }
  virtual void GetFrameSetOptions(PGETFRAME, const TPictureOptions&) {}
  virtual LONG FindSample(PAVISTREAM, LONG, LONG) { return -1; }
  virtual FrameImageResult GetFrameLuma(PGETFRAME, LONG, int, int, uint8_t*, const std::function<bool()>&)
  {
    return FrameImageResult::Unsupported;
  }
  virtual FrameImageResult GetFrameLumaColour(PGETFRAME pg, LONG lPos, int width, int height, uint8_t* luma,
                                              int colourWidth, int colourHeight, uint8_t* colour,
                                              const std::function<bool()>& abandon)
  {
    if (!colour || colourWidth <= 0 || colourHeight <= 0)
      return FrameImageResult::Failed;
    const FrameImageResult result = GetFrameLuma(pg, lPos, width, height, luma, abandon);
    if (result == FrameImageResult::Delivered)
      std::fill(colour, colour + 2 * static_cast<size_t>(colourWidth) * static_cast<size_t>(colourHeight),
                uint8_t {128});
    return result;
  }
};

// The service on the frame engine, the one in force by default: every container it reads.
IAviService& DefaultAviService();
// Puts a service in force (nullptr: the default again); returns the one it replaces.
IAviService* SetAviService(IAviService* service);
