#pragma once
// Video access for the window: open the first video stream of an AVI file, decode one frame into
// the frame bitmap, close the stream again.

#include <QImage>
#include <functional>
#include <string>

#include "avifile/AviFile.h"

// An open stream handle, or nullptr. A handle that is not empty holds one reference on the stream
// and one use of the AVI library, both given back by CloseVideoStream.
using TVideoStream = PAVISTREAM;

// The file's first video stream, or an empty handle when the file cannot be opened or has none.
TVideoStream OpenVideoStream(const std::string& FileName);

// Video track Track (from 0, in the file's order, cover pictures aside) in place of the first; an
// empty handle also when the file has no such track.
TVideoStream OpenVideoStream(const std::string& FileName, int32_t Track);

// The same; Result is the service's answer to the step that failed (the file's open, else the
// lookup of the video stream), AVIERR_OK when the stream opened.
TVideoStream OpenVideoStream(const std::string& FileName, int32_t Track, HRESULT& Result);

// Releases the stream and its library use and empties the variable; an empty one stays as it is.
void CloseVideoStream(TVideoStream& Stream);

// Decodes frame Index (from 0) into Bitmap, upright, 32 bits per pixel (QImage::Format_RGB32).
// False when nothing was delivered (empty handle, not video, position outside the stream): the
// bitmap is then unchanged. True when delivered, with an empty bitmap if the conversion failed.
bool GetVideoFrame(TVideoStream Stream, QImage& Bitmap, int32_t Index);

// The same with the picture made as Options say (the stored pixels, deinterlaced, 16 bits a
// channel) instead of the default, the picture players show.
bool GetVideoFrame(TVideoStream Stream, QImage& Bitmap, int32_t Index, const TPictureOptions& Options);

// The stream's information record into Info; false when the service cannot fill it (an empty
// handle among others).
bool GetVideoStreamInfo(TVideoStream Stream, AVISTREAMINFOA& Info);

// How the stream's pictures are shown (display size, turn, colours, fields); false for an empty
// handle or a stream that is not video.
bool GetStreamPicture(TVideoStream Stream, TStreamPicture& Picture);

// The frame at Index from an open frame getter into Bitmap, as GetVideoFrame gives it: straight
// from the service where it can, else from its packed bitmap. Abandon is asked between the chunks
// the service reads (Abandoned: the bitmap is unchanged). Delivered or Failed otherwise.
FrameImageResult GetGetterFrame(PGETFRAME Getter, QImage& Bitmap, int32_t Index,
                                const std::function<bool()>& Abandon = {});
