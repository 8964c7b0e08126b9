#pragma once
// Why a video could not be opened, for the message the window shows in place of the picture.

#include <string>

#include "video/VideoStream.h"

enum class TOpenFailure
{
  None,          // the stream opened
  NoSuchFile,    // the name is empty or names nothing
  Unreadable,    // the name exists but is no file this user may read (a pipe, a device, no right)
  Folder,        // the name is a folder's
  NotVideoFile,  // the content is no video file the service reads
  Incomplete,    // an MP4 or MOV cut short before its index (the movie header) was written
  NoVideoStream, // a video file without a video stream
  NoFrames,      // a video whose stream holds no frame
  OutOfMemory,   // the stream would need more memory than the program may use
};

// The same open as OpenVideoStream(FileName), done once; with an empty handle, Failure says why
// (from what the service answered, then from the file itself), else None. A stream without frames
// opens: whether that is a failure is the caller's to say (NoFrames).
TVideoStream OpenVideoStream(const std::string& FileName, TOpenFailure& Failure);

// The same for video track Track (from 0); NoVideoStream when the file opens but has no such track.
TVideoStream OpenVideoStream(const std::string& FileName, int32_t Track, TOpenFailure& Failure);

// Why FileName does not open now, None when it opens: the open above, its stream closed again.
TOpenFailure WhyOpenFails(const std::string& FileName);
