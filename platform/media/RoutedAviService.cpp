/*
 * Picks one of two services from a file's first bytes when it is opened, then forwards each later
 * call to the service that owns the handle passed in. No route is stored: ownership is asked of
 * media_ on every call. The use count is kept here and is not passed on to either service.
 */
#include "platform/media/RoutedAviService.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

bool StartsAsAvi(const std::string& path)
{
  // Opening a named pipe would wait for a writer: only regular files are looked into.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return true;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f)
    return true;
  unsigned char head[12];
  // A file shorter than twelve bytes, even an empty one, lands here and counts as AVI.
  if (std::fread(head, 1, sizeof head, f.get()) != sizeof head)
    return true;
  // Bytes 4 to 7 hold the size and are not compared.
  return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0;
}

IAviService& RoutedAviService::Owner(const void* handle)
{
  // A handle media_ has already freed is no longer its own and falls through to avi_.
  if (media_.Owns(handle))
    return media_;
  return avi_;
}

void RoutedAviService::FileInit() { ++uses_; }

void RoutedAviService::FileExit()
{
  // An unmatched FileExit must not push the count below zero.
  if (uses_ > 0)
    --uses_;
}

int RoutedAviService::UseCount() const { return uses_; }

HRESULT RoutedAviService::FileOpen(PAVIFILE* ppfile, const char* szFile, UINT uMode, const void* lpHandler)
{
  // Null has to be ruled out first, because StartsAsAvi builds a std::string from the pointer.
  if (!szFile || !*szFile || StartsAsAvi(szFile))
    return avi_.FileOpen(ppfile, szFile, uMode, lpHandler);
  return media_.FileOpen(ppfile, szFile, uMode, lpHandler);
}

HRESULT RoutedAviService::FileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, DWORD fccType, LONG lParam)
{
  return Owner(pfile).FileGetStream(pfile, ppavi, fccType, lParam);
}
ULONG RoutedAviService::FileRelease(PAVIFILE pfile) { return Owner(pfile).FileRelease(pfile); }
ULONG RoutedAviService::StreamRelease(PAVISTREAM pavi) { return Owner(pavi).StreamRelease(pavi); }
HRESULT RoutedAviService::StreamInfo(PAVISTREAM pavi, AVISTREAMINFOA* psi, LONG lSize)
{
  return Owner(pavi).StreamInfo(pavi, psi, lSize);
}
PGETFRAME RoutedAviService::GetFrameOpen(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted)
{
  return Owner(pavi).GetFrameOpen(pavi, lpbiWanted);
}
void* RoutedAviService::GetFrame(PGETFRAME pg, LONG lPos) { return Owner(pg).GetFrame(pg, lPos); }
FrameImageResult RoutedAviService::GetFrameImage(PGETFRAME pg, LONG lPos, QImage* image,
                                                const std::function<bool()>& abandon)
{
  return Owner(pg).GetFrameImage(pg, lPos, image, abandon);
}
HRESULT RoutedAviService::GetFrameClose(PGETFRAME pg) { return Owner(pg).GetFrameClose(pg); }
