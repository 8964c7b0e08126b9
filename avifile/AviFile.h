#pragma once
// Our AVI file service: the operations of the Windows AVIFile library that the tool relies on,
// with the same names, arguments and results, on FFmpeg and a small reader of the AVI header list.
//
// The calls dispatch to the service in force (SetAviService), which is the FFmpeg one unless a
// test has put a double in its place.

#include <algorithm>
#include <cstdint>
#include <functional>

#include "engine/index/FourCC.h"
#include "engine/picture/PackedBitmap.h"
#include "engine/picture/PictureOptions.h"
#include "engine/picture/StreamPicture.h"

class QImage;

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

// Begins one use of the library; uses are counted.
void AVIFileInit();
// Ends one use; the library shuts when every use has ended.
void AVIFileExit();
// Opens the file for reading (mode OF_READ, handler nullptr): AVIERR_OK and a file handle, or an error.
HRESULT AVIFileOpenA(PAVIFILE* ppfile, const char* szFile, UINT uMode, const void* lpHandler);
// The file's stream of the given type (0: any) and occurrence: AVIERR_OK and a handle, or an error.
HRESULT AVIFileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, DWORD fccType, LONG lParam);
// Drops one reference on the file; streams taken from it keep it alive. Returns references left.
ULONG AVIFileRelease(PAVIFILE pfile);
// Drops one reference on the stream, and with the last one the stream's hold on its file.
ULONG AVIStreamRelease(PAVISTREAM pavi);
// Fills the record (lSize bytes of it at most): AVIERR_OK on success.
HRESULT AVIStreamInfoA(PAVISTREAM pavi, AVISTREAMINFOA* psi, LONG lSize);
// A frame getter in the service's default decoded format (lpbiWanted nullptr), or nullptr when
// the stream is not video or cannot be decoded.
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted);
// The frame at lPos as a packed bitmap (header, then pixels), owned by the getter and valid until
// the next call on it or its close; nullptr for a position outside the stream or a failed decode.
void* AVIStreamGetFrame(PGETFRAME pg, LONG lPos);
// Frees the getter and its frame memory.
HRESULT AVIStreamGetFrameClose(PGETFRAME pg);

// How many uses of the library have begun and not ended.
int AVIFileUseCount();

// What a frame request into a picture came to.
enum class FrameImageResult
{
  Delivered,   // the frame is in the picture (an empty picture when it could not be converted)
  Failed,      // no frame for that position: the picture is unchanged
  Abandoned,   // abandon said true before the frame was decoded: the picture is unchanged
  Unsupported, // the service has no such path: use AVIStreamGetFrame
};

// Our addition to the service: the frame at lPos converted once, straight into image
// (QImage::Format_RGB32, upright, in its memory when it is of that size and shares it with no
// other image); image nullptr only decodes, so that a later request for lPos is served at once.
// abandon, when set, is asked between the chunks a decode reads. May run on any one thread at a
// time per getter while other threads use other handles.
FrameImageResult AVIStreamGetFrameImage(PGETFRAME pg, LONG lPos, QImage* image,
                                        const std::function<bool()>& abandon = {});

// Our addition: when frame lPos starts, in microseconds from the first frame (rounded up), from
// the stream's own time stamps where its frames are not one constant step apart; -1 where the
// stream keeps a constant rate (dwRate / dwScale then says it) or lPos is outside it.
int64_t AVIStreamFrameStart(PAVISTREAM pavi, LONG lPos);

// Our addition: a frame getter like AVIStreamGetFrameOpen's (default format), whose decoder and
// reader of the file are its own, so that it can decode on one thread while the stream's other
// getters decode on another; the stream's index is shared, not built again. nullptr when the
// stream is not video or cannot be decoded.
PGETFRAME AVIStreamGetFrameOpenOwn(PAVISTREAM pavi);

// Our addition: a getter of its own as AVIStreamGetFrameOpenOwn gives, for work that can go
// without: only when its decoder fits what the process's memory budget has left beside the
// decoders and frames in flight already counted, the caches' budget and an export's share of frames
// in flight (see MemoryClaim); nullptr otherwise.
PGETFRAME AVIStreamGetFrameOpenSpare(PAVISTREAM pavi);

// Our addition: a getter of its own as AVIStreamGetFrameOpenOwn gives, whose pictures are only for
// comparing frames with each other (AVIStreamGetFrameLuma): its decoder skips the codec's loop
// filter, which makes them a little rougher and quicker to make. Never for pictures people see.
PGETFRAME AVIStreamGetFrameOpenRough(PAVISTREAM pavi);

// Our addition: how the stream's pictures are shown (stored and display size, turn, pixel aspect,
// colours, fields), from the stream and its first frame, which it decodes the first time it is
// asked. AVIERR_OK, or AVIERR_BADPARAM for a handle that is not an open video stream.
HRESULT AVIStreamPictureInfo(PAVISTREAM pavi, TStreamPicture* info);

// Our addition: how the getter's frames become pictures from its next request on, in
// AVIStreamGetFrameImage and AVIStreamGetFrame alike; a getter starts with the default options
// (the picture players show). Safe to call from any thread while the getter decodes.
void AVIStreamGetFrameSetOptions(PGETFRAME pg, const TPictureOptions& options);

// Flags of AVIStreamFindSample: the direction, and what kind of position is looked for.
constexpr LONG FIND_NEXT = 0x0001;
constexpr LONG FIND_PREV = 0x0004;
constexpr LONG FIND_KEY = 0x0010;
constexpr LONG FIND_ANY = 0x0020;

// The first position at or after lPos (FIND_NEXT) or at or before it (FIND_PREV) that is a key
// frame (FIND_KEY: a decode can start there) or any frame (FIND_ANY); -1 when there is none or
// the handle is no open stream. Answered from the index, without decoding.
LONG AVIStreamFindSample(PAVISTREAM pavi, LONG lPos, LONG lFlags);
// The key frame after l, -1 for none.
inline LONG AVIStreamNextKeyFrame(PAVISTREAM pavi, LONG l)
{
  return l < INT32_MAX ? AVIStreamFindSample(pavi, l + 1, FIND_NEXT | FIND_KEY) : -1;
}
// The key frame before l, -1 for none.
inline LONG AVIStreamPrevKeyFrame(PAVISTREAM pavi, LONG l)
{
  return l > 0 ? AVIStreamFindSample(pavi, l - 1, FIND_PREV | FIND_KEY) : -1;
}
// The key frame at or before l, -1 for none.
inline LONG AVIStreamNearestKeyFrame(PAVISTREAM pavi, LONG l)
{
  return AVIStreamFindSample(pavi, l, FIND_PREV | FIND_KEY);
}
// Whether l is a key frame.
inline bool AVIStreamIsKeyFrame(PAVISTREAM pavi, LONG l)
{
  return l >= 0 && AVIStreamNearestKeyFrame(pavi, l) == l;
}

// Our addition: frame lPos as a small picture of its brightness alone, for comparing frames:
// width x height bytes into out, row by row from the top, each the mean of the decoded frame's
// luma under its cell (see SmallLuma; no conversion to colour). Delivered, Failed (out unchanged), Abandoned, or
// Unsupported where the service has no such path.
FrameImageResult AVIStreamGetFrameLuma(PGETFRAME pg, LONG lPos, int width, int height, uint8_t* out,
                                       const std::function<bool()>& abandon = {});

// Our addition: frame lPos as AVIStreamGetFrameLuma gives it into luma, and from the same decoded
// frame its colour at colourWidth x colourHeight into colour: its Cb cells, then its Cr cells
// (128 for a grey picture). Where the service has no colour of its own, the colour is all 128.
FrameImageResult AVIStreamGetFrameLumaColour(PGETFRAME pg, LONG lPos, int width, int height, uint8_t* luma,
                                             int colourWidth, int colourHeight, uint8_t* colour,
                                             const std::function<bool()>& abandon = {});

// The operations above as one replaceable service, for tests that need a file no real file can be.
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
  virtual PGETFRAME GetFrameOpenOwn(PAVISTREAM pavi) { return GetFrameOpen(pavi, nullptr); }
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
