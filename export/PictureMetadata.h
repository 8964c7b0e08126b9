#pragma once
// Where a still came from, written into the picture file itself: the video, the row, the time
// and the program, as PNG text chunks and a JPEG comment that any viewer shows.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "video/CaptureFacts.h"

struct TPictureMetadata
{
  std::string Video;  // the video's file name, its folder left out
  int32_t Row = 0;    // the row (from 0); written as the list numbers it; -1 for a file of the whole
                      // video (a contact sheet), which names no frame
  int64_t Time = -1;  // when the frame starts, in microseconds; -1 when unknown (left out)
  TCaptureFacts Capture; // when, where and with what the video was shot: the EXIF's date and place
};

// "Stillcut 1.3.0.0": the program's name and the build the About window shows.
std::string ProgramNameAndVersion();

// Text as UTF-8: bytes that are not (a file named in Latin-1) become U+FFFD each.
std::string ValidUtf8(const std::string& Text);

// The metadata as key and value, in the order they are written: "Software", "Video", "Frame"
// (the row as the list numbers it, left out for none) and "Time" (FrameTimeText, left out when unknown). Values are
// UTF-8.
std::vector<std::pair<std::string, std::string>> MetadataTexts(const TPictureMetadata& Metadata);

// The same as lines "Key: value", one a line, for a JPEG comment.
std::string MetadataComment(const TPictureMetadata& Metadata);

// The same on one line, "Video: clip.mov; Frame: 42; Time: 00:00:01.640", for a picture's
// description (the program has a field of its own there).
std::string MetadataDescription(const TPictureMetadata& Metadata);
