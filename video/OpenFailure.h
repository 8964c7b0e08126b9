#pragma once
// Why a video could not be opened, for the message the window shows in place of the picture.

#include <string>

#include "video/VideoStream.h"

enum class TOpenFailure
{
  None,          // the stream opened
  NoSuchFile,    // the name is empty or names nothing
  Unreadable,    // the name exists but is no file this user may read
  NotVideoFile,  // the content is no video file the service reads
  NoVideoStream, // a video file without a video stream
};

// The same open as OpenVideoStream(FileName); with an empty handle, Failure says why, else None.
TVideoStream OpenVideoStream(const std::string& FileName, TOpenFailure& Failure);

// The same for video track Track (from 0); NoVideoStream when the file opens but has no such track.
TVideoStream OpenVideoStream(const std::string& FileName, int32_t Track, TOpenFailure& Failure);

// Why FileName does not open now: from the file's existence and readability, then from what the
// AVI service answers. None when it opens.
TOpenFailure WhyOpenFails(const std::string& FileName);
