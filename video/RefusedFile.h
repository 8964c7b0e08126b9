#pragma once
// What a file that the video service refused holds, where its container says more than "not a
// video file": an MP4 or MOV cut before its index (the movie header, which phones and cameras
// write last) was written, an MP4 or Matroska file holding no frame at all, one holding no video.
// libavformat refuses all of these as invalid data, so the container's own outline is read: the
// top-level boxes of an MP4 and its tracks' handlers, the top-level elements of a Matroska
// segment and its tracks' types. Nothing else of the file is read, and the walk is bounded
// whatever sizes the file claims.

#include <string>

#include "video/OpenFailure.h"

// Incomplete, NoFrames or NoVideoStream where the file's outline shows it, NotVideoFile otherwise
// (also for a file that cannot be read).
TOpenFailure WhyFileHoldsNoVideo(const std::string& FileName);
