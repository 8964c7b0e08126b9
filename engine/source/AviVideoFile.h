#pragma once
// AVI files for the frame engine: the stream records as the file's own stream headers give them,
// and the frame index of a video stream from its chunks (drops that repeat the frame before,
// palette changes), read through libavformat's demuxer and our reader of the header list.

#include <memory>
#include <string>

#include "engine/VideoFile.h"

// Opens the AVI file at path, or nullptr with the reason.
std::unique_ptr<VideoFile> OpenAviFile(const std::string& path, FrameError& error);

// Whether the file at path begins as a RIFF AVI file does ("RIFF", a size, "AVI "). A file that
// cannot be read counts as AVI, so that it fails the way it always has.
bool StartsAsAvi(const std::string& path);
