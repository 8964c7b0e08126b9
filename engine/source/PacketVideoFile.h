#pragma once
// Files of every container libavformat reads other than AVI, for the frame engine: a file is
// opened by its content, never its name; a video stream's frames are indexed by its packets
// (from the container's own sample tables where it has them, else from one pass over the file)
// and found by their presentation time stamps.

#include <memory>
#include <string>

#include "engine/VideoFile.h"

// Opens the file at path, or nullptr with the reason. Files that lead libavformat to other files
// or addresses (playlists, manifests, concat lists) are refused.
std::unique_ptr<VideoFile> OpenPacketFile(const std::string& path, FrameError& error);
