#pragma once
// The types of our AVI file service, as the Windows AVIFile library names them: results, the
// stream information record byte for byte, the opaque handles and the flags of its calls.

#include <cstdint>

#include "engine/index/FourCC.h"
#include "engine/picture/PackedBitmap.h"

using HRESULT = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using UINT = uint32_t;

constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT AVIERR_FILEOPEN = static_cast<HRESULT>(0x80044074u);
constexpr HRESULT AVIERR_NODATA = static_cast<HRESULT>(0x8004406Fu);
constexpr HRESULT AVIERR_BADPARAM = static_cast<HRESULT>(0x80044066u);
constexpr HRESULT AVIERR_BADFORMAT = static_cast<HRESULT>(0x8004406Bu);
constexpr HRESULT AVIERR_MEMORY = static_cast<HRESULT>(0x80044067u);
constexpr HRESULT AVIERR_USERABORT = static_cast<HRESULT>(0x800440C6u);

constexpr UINT OF_READ = 0;

constexpr DWORD MakeFourCC(char a, char b, char c, char d) { return FourCC(a, b, c, d); }
constexpr DWORD streamtypeVIDEO = MakeFourCC('v', 'i', 'd', 's');
constexpr DWORD streamtypeAUDIO = MakeFourCC('a', 'u', 'd', 's');

#pragma pack(push, 1)
struct RECT
{
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The stream information record in its 8-bit-character form, byte for byte.
struct AVISTREAMINFOA
{
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwFlags;
  DWORD dwCaps;
  WORD wPriority;
  WORD wLanguage;
  DWORD dwScale;
  DWORD dwRate;
  DWORD dwStart;
  DWORD dwLength;
  DWORD dwInitialFrames;
  DWORD dwSuggestedBufferSize;
  DWORD dwQuality;
  DWORD dwSampleSize;
  RECT rcFrame;
  DWORD dwEditCount;
  DWORD dwFormatChangeCount;
  char szName[64];
};
static_assert(sizeof(AVISTREAMINFOA) == 140);

#pragma pack(pop)

// Opaque handles; empty is nullptr.
struct AviFileObject;
struct AviStreamObject;
struct AviGetFrameObject;
using PAVIFILE = AviFileObject*;
using PAVISTREAM = AviStreamObject*;
using PGETFRAME = AviGetFrameObject*;

// What a frame request into a picture came to.
enum class FrameImageResult
{
  Delivered,   // the frame is in the picture (an empty picture when it could not be converted)
  Failed,      // no frame for that position: the picture is unchanged
  Abandoned,   // abandon said true before the frame was decoded: the picture is unchanged
  Unsupported, // the service has no such path: use AVIStreamGetFrame
};

// Flags of AVIStreamFindSample: the direction, and what kind of position is looked for.
constexpr LONG FIND_NEXT = 0x0001;
constexpr LONG FIND_PREV = 0x0004;
constexpr LONG FIND_KEY = 0x0010;
constexpr LONG FIND_ANY = 0x0020;
