/*
 * Forwards each free function to one process-wide service object, looked up afresh at every call.
 * The lookup ignores the handle passed in, so a handle must go back to the service that made it:
 * swap services only while no files, streams or getters are open. The pointer has no lock, so no
 * other thread may be calling during a swap.
 */
#include "avifile/AviFile.h"

#include "avifile/FfmpegAviService.h"

namespace {

// Not owned: whoever sets a service keeps it alive until it is replaced. Null selects the default.
IAviService* current = nullptr;

IAviService& Service() { return current ? *current : DefaultAviService(); }

} // namespace

IAviService& DefaultAviService()
{
  static FfmpegAviService service;
  return service;
}

// The base Rough and Spare openers call this too, so a service overriding only GetFrameOpen
// answers all four.
PGETFRAME IAviService::GetFrameOpenOwn(PAVISTREAM pavi)
{
  return GetFrameOpen(pavi, nullptr);
}

IAviService* SetAviService(IAviService* service)
{
  // Read before the change and never null: with nothing set, this is the default service, built
  // here if needed. Setting A then B returns the default, then A; passing those back in reverse
  // order undoes both.
  IAviService* previous = &Service();
  current = service;
  return previous;
}

void AVIFileInit() { Service().FileInit(); }
void AVIFileExit() { Service().FileExit(); }
HRESULT AVIFileOpenA(PAVIFILE* f, const char* n, UINT m, const void* h) { return Service().FileOpen(f, n, m, h); }
HRESULT AVIFileGetStream(PAVIFILE f, PAVISTREAM* s, DWORD t, LONG l) { return Service().FileGetStream(f, s, t, l); }
ULONG AVIFileRelease(PAVIFILE f) { return Service().FileRelease(f); }
ULONG AVIStreamRelease(PAVISTREAM s) { return Service().StreamRelease(s); }
HRESULT AVIStreamInfoA(PAVISTREAM s, AVISTREAMINFOA* i, LONG n) { return Service().StreamInfo(s, i, n); }
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM s, const BITMAPINFOHEADER* w) { return Service().GetFrameOpen(s, w); }
void* AVIStreamGetFrame(PGETFRAME g, LONG p) { return Service().GetFrame(g, p); }
HRESULT AVIStreamGetFrameClose(PGETFRAME g) { return Service().GetFrameClose(g); }
int AVIFileUseCount() { return Service().UseCount(); }
FrameImageResult AVIStreamGetFrameImage(PGETFRAME g, LONG p, QImage* i, const std::function<bool()>& a)
{
  return Service().GetFrameImage(g, p, i, a);
}
int64_t AVIStreamFrameStart(PAVISTREAM s, LONG p) { return Service().FrameStart(s, p); }
PGETFRAME AVIStreamGetFrameOpenOwn(PAVISTREAM s) { return Service().GetFrameOpenOwn(s); }
PGETFRAME AVIStreamGetFrameOpenRough(PAVISTREAM s) { return Service().GetFrameOpenRough(s); }
PGETFRAME AVIStreamGetFrameOpenSpare(PAVISTREAM s) { return Service().GetFrameOpenSpare(s); }
HRESULT AVIStreamPictureInfo(PAVISTREAM s, TStreamPicture* i) { return Service().PictureInfo(s, i); }
void AVIStreamGetFrameSetOptions(PGETFRAME g, const TPictureOptions& o) { Service().GetFrameSetOptions(g, o); }
LONG AVIStreamFindSample(PAVISTREAM s, LONG p, LONG f) { return Service().FindSample(s, p, f); }
FrameImageResult AVIStreamGetFrameLuma(PGETFRAME g, LONG p, int w, int h, uint8_t* o, const std::function<bool()>& a)
{
  return Service().GetFrameLuma(g, p, w, h, o, a);
}
FrameImageResult AVIStreamGetFrameLumaColour(PGETFRAME g, LONG p, int w, int h, uint8_t* o, int cw, int ch,
                                             uint8_t* c, const std::function<bool()>& a)
{
  return Service().GetFrameLumaColour(g, p, w, h, o, cw, ch, c, a);
}
