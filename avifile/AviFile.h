#pragma once
// Our AVI file service: the operations of the Windows AVIFile library that the tool relies on,
// with the same names, arguments and results, on FFmpeg and a small reader of the AVI header list.
//
// The calls dispatch to the service in force (SetAviService), which is the FFmpeg one unless a
// test has put a double in its place.

#include <cstdint>
#include <functional>

#include "avifile/AviService.h"
#include "avifile/AviTypes.h"

class QImage;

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
