/*
 * Forwards the AVIFile functions to one replaceable service object. Each call looks the service up
 * afresh: the one last given to SetAviService, or the default while that is null. Handles are
 * passed through unwrapped, so they must go back to the service that made them; changing the
 * service while some are open would hand them to another.
 */
#include "platform/avifile/AviFile.h"

// Placeholder service until the FFmpeg one lands: it opens nothing.
namespace {

class NoAviService final : public IAviService
{
public:
  void FileInit() override { ++uses; }
  // An exit without a matching init leaves the count at zero.
  void FileExit() override { if (uses > 0) --uses; }
  HRESULT FileOpen(PAVIFILE* ppfile, const char*, UINT, const void*) override
  {
    // Clears the caller's handle, so that testing it instead of the result also shows the failure.
    if (ppfile) *ppfile = nullptr;
    return AVIERR_FILEOPEN;
  }
  HRESULT FileGetStream(PAVIFILE, PAVISTREAM* ppavi, DWORD, LONG) override
  {
    if (ppavi) *ppavi = nullptr;
    return AVIERR_NODATA;
  }
  ULONG FileRelease(PAVIFILE) override { return 0; }
  ULONG StreamRelease(PAVISTREAM) override { return 0; }
  HRESULT StreamInfo(PAVISTREAM, AVISTREAMINFOA*, LONG) override { return AVIERR_NODATA; }
  PGETFRAME GetFrameOpen(PAVISTREAM, const BITMAPINFOHEADER*) override { return nullptr; }
  void* GetFrame(PGETFRAME, LONG) override { return nullptr; }
  HRESULT GetFrameClose(PGETFRAME) override { return AVIERR_OK; }
  int UseCount() const override { return uses; }

private:
  int uses = 0;
};

// Not owned: nothing here deletes it, so a service must outlive its time as the current one.
IAviService* current = nullptr;

IAviService& Service() { return current ? *current : DefaultAviService(); }

} // namespace

IAviService& DefaultAviService()
{
  static NoAviService service;
  return service;
}

IAviService* SetAviService(IAviService* service)
{
  // Taken before the change and never null: with no service set it is the default, which can be
  // passed back later to restore it.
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
